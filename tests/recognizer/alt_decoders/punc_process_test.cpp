/*
 * Checks how punctuation from a tagger is written into a recognised word chain, with a scripted
 * tagger in place of a real model. A rig builds the chain, hands its config to the processor, and
 * reads the chain back after process() has changed it in place. The fake tagger records its input
 * and returns a preset reply, so the reply must be set before process() runs. Test text is written
 * in UTF-8, while the chain and the tagger work in GBK. The last tests call the character helpers
 * directly, without a model.
 */
#include "recognizer/alt_decoders/punc_process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "recognizer/alt_decoders/punc_tagger.h"
#include "tests/support/lattice_chain.h"

namespace {

std::string gbk(const std::string& utf8) {
  std::string out;
  base_tools::utf8_to_gbk(utf8, out);
  return out;
}

class FakeTagger : public DX_SR::PuncTagger {
 public:
  int clear() override {
    ++clears;
    return 0;
  }
  // The returned pointer refers to reply's own buffer, so it holds until reply is changed or
  // destroyed.
  const char* parse(const char* input) override {
    inputs.emplace_back(input);
    return reply.c_str();
  }
  std::string reply;
  std::vector<std::string> inputs;
  int clears = 0;
};

class FakeModel : public DX_SR::PuncTaggerModel {
 public:
  // The tagger is a member of the model: the pointer must not be deleted, and the model has to
  // outlive its users.
  DX_SR::PuncTagger* create_tagger() override { return give ? &tagger : nullptr; }
  FakeTagger tagger;
  bool give = true;
};

struct Word {
  std::string text;  // UTF-8
  int frame;
  int special = 0;
};

struct Rig {
  // config points at this rig's own model, so a copied rig would still use the model of the first
  // one.
  Rig() { config.punc_model = &model; }
  // A chain: artificial start, then the words.
  void path(const std::vector<Word>& words) {
    DX_SR::ILattice::State* last = nullptr;
    auto* head = new DX_SR::ILattice::State();
    head->is_special = 1;
    yk_test::append_to_chain(lattice, last, head);
    for (const Word& w : words) {
      auto* s = new DX_SR::ILattice::State();
      std::strncpy(s->word, gbk(w.text).c_str(), sizeof(s->word) - 1);
      s->frame = w.frame;
      s->is_special = w.special;
      yk_test::append_to_chain(lattice, last, s);
    }
  }
  // Needs a path built first, because start and its first arc are followed unchecked. The
  // artificial head is left out of the result.
  std::vector<std::string> words() const {
    std::vector<std::string> out;
    for (auto* s = lattice.start->out_arcs->to; s != nullptr; s = s->out_arcs ? s->out_arcs->to : nullptr) {
      std::string utf8;
      base_tools::gbk_to_utf8(s->word, utf8);
      out.push_back(utf8 + (s->is_special ? "*" : ""));
    }
    return out;
  }
  FakeModel model;
  DX_SR::DecoderConfigFactory::Decoder_config config;
  DX_SR::ILattice lattice;
};

// A silence's length is its frame minus the end frame of the word before: 21 - 10 = 11 takes the
// mark, 20 - 10 = 10 does not. The closing state takes the "!" although it is one frame long (41 -
// 40). A result of -1 does not mean an untouched chain: "unmatched rest" has both marks placed and
// still returns -1.
TEST(PuncProcess, MarksLandOnLongSilencesOnly) {
  struct Case {
    const char* name;
    int sil_frame;          // the words end at frames 10 and 40
    std::string reply;      // UTF-8
    int result;
    std::vector<std::string> words;  // '*' marks a state without word
  };
  const std::vector<Case> cases = {
      {"long silence", 21, "你好,世界!", 0, {"<s>*", "你好", ",", "世界", "!"}},
      {"11 frames", 21, "你好?世界", -1, {"<s>*", "你好", "?", "世界", "</s>*"}},
      {"10 frames", 20, "你好,世界", -1, {"<s>*", "你好", "sil*", "世界", "</s>*"}},
      {"other character", 30, "你好x世界!", 0, {"<s>*", "你好", "sil*", "世界", "!"}},
      {"crlf stripped", 30, "你好,世界!\r\n", 0, {"<s>*", "你好", ",", "世界", "!"}},
      {"unmatched rest", 30, "你好,世界!吗", -1, {"<s>*", "你好", ",", "世界", "!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.path({{"<s>", 0, 1}, {"你好", 10}, {"sil", c.sil_frame, 1}, {"世界", 40}, {"</s>", 41, 1}});
    rig.model.tagger.reply = gbk(c.reply);
    DX_SR::PuncProcess punc(&rig.config);
    EXPECT_EQ(punc.process(&rig.lattice, false), c.result);
    EXPECT_EQ(rig.words(), c.words);
    ASSERT_EQ(rig.model.tagger.inputs.size(), 1u);
    // Silences and sentence borders are left out of the tagger's input, which has one character
    // per line.
    EXPECT_EQ(rig.model.tagger.inputs[0], gbk("你\n好\n世\n界\n"));
    EXPECT_EQ(rig.model.tagger.clears, 1);
  }
}

TEST(PuncProcess, WalkEndingOnSilenceOrAfterLastState) {
  Rig rig;
  rig.path({{"ab", 10}, {"sil", 15, 1}, {"cd", 30}, {"sil", 45, 1}});
  // Here the silence lasts 15 - 10 = 5 frames; dropping its mark still counts as success.
  rig.model.tagger.reply = "ab,cd";  // the first silence is too short for the mark
  DX_SR::PuncProcess punc(&rig.config);
  EXPECT_EQ(punc.process(&rig.lattice, false), 0);
  EXPECT_EQ(rig.words(), (std::vector<std::string>{"ab", "sil*", "cd", "sil*"}));
}

// The tagger sees single characters, so it can put a mark between two characters of one word. No
// state exists there to carry it, and matching goes on after it.
TEST(PuncProcess, MarkInsideWordIsDropped) {
  Rig rig;
  rig.path({{"abc", 10}, {"中文", 20}});
  rig.model.tagger.reply = gbk("ab,c中!文");
  DX_SR::PuncProcess punc(&rig.config);
  EXPECT_EQ(punc.process(&rig.lattice, false), 0);
  EXPECT_EQ(rig.words(), (std::vector<std::string>{"abc", "中文"}));
  EXPECT_EQ(rig.model.tagger.inputs[0], gbk("a\nb\nc\n中\n文\n"));
}

TEST(PuncProcess, RefusesEmptyPathsWithoutCallingTagger) {
  Rig rig;
  DX_SR::PuncProcess punc(&rig.config);
  EXPECT_EQ(punc.process(static_cast<DX_SR::ILattice*>(nullptr), false), -1);
  EXPECT_EQ(punc.process(&rig.lattice, false), -1);  // no start state
  rig.path({{"<s>", 0, 1}, {"sil", 30, 1}, {"", 40}});
  EXPECT_EQ(punc.process(&rig.lattice, false), -1);
  EXPECT_TRUE(rig.model.tagger.inputs.empty());
  rig.model.tagger.reply = "";
  Rig other;
  other.path({{"ab", 10}});
  DX_SR::PuncProcess punc2(&other.config);
  EXPECT_EQ(punc2.process(&other.lattice, false), -1);  // empty tagger result
}

TEST(PuncProcess, ModelWithoutTaggerThrows) {
  Rig rig;
  rig.model.give = false;
  try {
    DX_SR::PuncProcess punc(&rig.config);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "error create tagger ");
  }
  // A config without a model is accepted by the constructor; addpunct then yields an empty string
  // instead of throwing.
  DX_SR::DecoderConfigFactory::Decoder_config no_model;
  DX_SR::PuncProcess punc(&no_model);
  std::string text = "ab";
  EXPECT_EQ(punc.addpunct(text), "");
}

TEST(PuncProcess, CharacterHelpers) {
  EXPECT_EQ(DX_SR::PuncProcess::is_gbk_char("\xC4\xE3"), 1);
  EXPECT_EQ(DX_SR::PuncProcess::is_gbk_char("\xC4"), 0);
  EXPECT_EQ(DX_SR::PuncProcess::is_gbk_char("a\xC4"), 0);
  EXPECT_EQ(DX_SR::PuncProcess::same_str_len("abcd", "abx"), 2);
  EXPECT_EQ(DX_SR::PuncProcess::same_str_len("ab", "abc"), 2);
  DX_SR::DecoderConfigFactory::Decoder_config config;
  DX_SR::PuncProcess punc(&config);
  for (const char* mark : {",", "?", "!"}) EXPECT_EQ(punc.is_puncuation(mark, 1), 1) << mark;
  EXPECT_EQ(punc.is_puncuation(".", 1), 0);
  // The full-width comma takes two bytes in GBK and does not count as a mark, unlike the ASCII
  // one.
  const std::string comma = gbk("，");
  EXPECT_EQ(punc.is_puncuation(comma.c_str(), 2), 0);
  // Output is cut before its length reaches size - 4.
  char out[10];
  std::string text = "abcdef";
  // Each character costs two bytes with its newline, so a, b and c fill 6 = 10 - 4 and the rest is
  // dropped. The return value is the length without the terminator.
  EXPECT_EQ(punc.crf_str_pro(out, sizeof(out), text), 6);
  EXPECT_STREQ(out, "a\nb\nc\n");
  std::string one = "\xC4";  // a lead byte at the end is a character of its own
  EXPECT_EQ(punc.crf_str_pro(out, sizeof(out), one), 2);
  EXPECT_STREQ(out, "\xC4\n");
}

}  // namespace
