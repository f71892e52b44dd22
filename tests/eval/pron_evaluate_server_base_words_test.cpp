// Reference-word services and scoring wrappers of the engine base, over the scripted
// fakes, the real tokeniser and the real word-substitution table.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "eval/error_code.h"
#include "eval/modes/pron_evaluate_word_substitution.h"
#include "eval/pron_evaluate_mono_letter_mapper.h"
#include "eval/pron_evaluate_server_base.h"
#include "tests/support/eval_base_rig.h"
#include "tests/support/log_capture.h"
#include "text/reference_txt_processor.h"

using namespace yk_asr_pronunciation_evaluate;
using yk_test::base_rig;
using yk_test::make_word;

namespace {

// GBK characters of the scenarios.
const std::string kNi = "\xC4\xE3";     // ni3
const std::string kHao = "\xBA\xC3";    // hao3
const std::string kHao4 = "\xBA\xC5";   // hao4, the sound-alike of hao4
const std::string kShi = "\xCA\xC7";    // shi4

// The code is one global, not part of a rig, so a test that checks it after an expected failure
// zeroes it first; otherwise a code left by an earlier call could satisfy the check.
void clear_code() { yk_asr_pronunciation_evaluate_error_code_201708271822 = 0; }

// Flattens one pronunciation to its phone names in order, so a test can compare it with a plain
// list such as {"h", "ao4"}.
std::vector<std::string> names(const pron_t& p) {
  std::vector<std::string> out;
  for (const phone_t& ph : p.phones) out.push_back(ph.name);
  return out;
}

// Tokeniser and substitution tables are process-wide; every test here loads the same.
class ServerBaseWords : public ::testing::Test {
 protected:
  // Both loaders must return 1 here, since the tests below lean on these tables: the syllables
  // ni3, hao3, hao4 and shi4 are known to the tokeniser, while zz9 is absent and serves as the
  // invalid syllable.
  static void SetUpTestSuite() {
    ASSERT_EQ(yk_asr_txt_pron_eval::reference_txt_processor::init_str("hello hh ax l ow\nworld\n", "", ",\n", "",
                                                                     "ni3 n i3 x\nhao3 h ao3 x\nhao4 h ao4 x\nshi4 sh i4 x\n"),
              1);
    // The object is only a loader: its entries go into a static map that outlives this local
    // variable. The map turns a written syllable into a character with that sound, for example
    // hao4 into kHao4.
    pron_evaluate_word_substitution table;
    ASSERT_EQ(table.init("ni3 " + kNi + "\nhao4 " + kHao4 + "\nshi4 " + kShi + "\n"), 1);
  }
  // The map is static, so without this its entries would still be there for other suites run in
  // the same process.
  static void TearDownTestSuite() { pron_evaluate_word_substitution::ch_syll2word_substition.clear(); }

  // A Chinese rig whose dictionaries know the scenario's characters and syllables.
  static void chinese_dicts(base_rig& rig) {
    // The two maps disagree on purpose. Looked up as a character, kHao gives h ao3, while the
    // written syllable hao4 gives h ao4. That difference is what makes a user's hao4 on kHao need
    // a sound-alike, whereas ni3 on kNi already agrees.
    rig.fakes.w2p.dict = {{kNi, {"n i3"}}, {kHao, {"h ao3"}}, {kHao4, {"h ao4"}}, {kShi, {"sh i4"}}};
    rig.fakes.w2p.pinyin = {{"ni3", {"n i3"}}, {"hao4", {"h ao4"}}, {"shi4", {"sh i4"}}};
  }
};

TEST_F(ServerBaseWords, TextProcessingModeTable) {
  // Ids 0 to 8 are the listed modes, with 1, 2 and 3 sharing the sentence mode. The values just
  // outside that range, 9 and -1, also give the sentence mode instead of an error.
  const std::pair<int, pron_eval_mode> cases[] = {
      {0, PRON_EVAL_MODE_WORD},     {1, PRON_EVAL_MODE_SENTENCE},       {2, PRON_EVAL_MODE_SENTENCE},
      {3, PRON_EVAL_MODE_SENTENCE}, {4, PRON_EVAL_MODE_PARAGRAPH},      {5, PRON_EVAL_MODE_FREE_TALK},
      {6, PRON_EVAL_MODE_DIALOGUE}, {7, PRON_EVAL_MODE_MULTI_SENTENCE}, {8, PRON_EVAL_MODE_PINYIN},
      {9, PRON_EVAL_MODE_SENTENCE}, {-1, PRON_EVAL_MODE_SENTENCE}};
  for (const auto& [id, mode] : cases) EXPECT_EQ(pron_evaluate_server_base::text_processing_mode(id), mode) << id;
}

TEST_F(ServerBaseWords, EnglishReferenceIsLowerCased) {
  base_rig rig;
  ASSERT_TRUE(rig.open());
  const std::string text = "HeLLo World";
  // The old entry must be gone afterwards, which shows that the output is replaced and not
  // appended to.
  std::vector<std::string> texts = {"stale"};
  EXPECT_EQ(rig.base->preprocess_reference_text(text.data(), text.size(), texts, 3), 1);
  EXPECT_EQ(texts, (std::vector<std::string>{"hello", "world"}));
  // Null text of length 0 is a valid empty reference: the call succeeds and still empties the
  // output, here through the overload that fills word_t.
  std::vector<word_t> words(1);
  EXPECT_EQ(rig.base->preprocess_reference_text(nullptr, 0, words, 3), 1);
  EXPECT_TRUE(words.empty());
}

// Only ASCII letters are lowered: a GBK character whose second byte is an upper-case
// letter's code keeps its bytes.
TEST_F(ServerBaseWords, EnglishLowerCasingKeepsGbkCharacters) {
  base_rig rig;
  ASSERT_TRUE(rig.open());
  // The second bytes 0x41 and 0x5A are the codes of A and Z, the two ends of the upper-case range.
  // Lowering byte by byte would turn them into 0x61 and 0x7A and so make different characters,
  // while HeLLo beside them must still be lowered.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"HeLLo \xA8\x41 World", {"hello", "\xA8\x41", "world"}},
      {"HeLLo \xA9\x5A World", {"hello", "\xA9\x5A", "world"}},
  };
  for (const auto& [text, words] : cases) {
    std::vector<std::string> got;
    EXPECT_EQ(rig.base->preprocess_reference_text(text.data(), text.size(), got, 3), 1) << text;
    EXPECT_EQ(got, words) << text;
  }
}

// Typeset texts: a right single quote (GBK A1 AF) or a full-width apostrophe (A3 A7)
// inside a word is its apostrophe, while around a word it stays a quotation mark; an en
// dash (A8 43) is a hyphen, not a character the reference grammar refuses.
TEST_F(ServerBaseWords, EnglishTypesetQuotesAndDashes) {
  base_rig rig;
  ASSERT_TRUE(rig.open());
  // The mark counts as an apostrophe only with a letter or digit on both sides: 90's keeps it, the
  // dogs' loses it, and two marks in a row between a and b split the words because neither has a
  // letter on both sides. The dash parts words, so ill and disposed come out separately. Some
  // literals are cut in two because b and d are hex digits and would otherwise be read as part of
  // the preceding escape.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"He wasn\xA1\xAFt here", {"he", "wasn't", "here"}},
      {"don\xA3\xA7t go", {"don't", "go"}},
      {"\xA3\xA7go\xA3\xA7 on", {"go", "on"}},
      {"it\xA1\xAFS 90\xA1\xAFs", {"it's", "90's"}},
      {"\xA1\xAEHello\xA1\xAF world", {"hello", "world"}},
      {"the dogs\xA1\xAF bowls", {"the", "dogs", "bowls"}},
      {"a\xA1\xAF\xA1\xAF" "b", {"a", "b"}},
      {"one \xA8\x43 two", {"one", "two"}},
      {"ill\xA8\x43" "disposed", {"ill", "disposed"}},
      {"end\xA1\xAF", {"end"}},
  };
  for (const auto& [text, words] : cases) {
    std::vector<std::string> got;
    EXPECT_EQ(rig.base->preprocess_reference_text(text.data(), text.size(), got, 3), 1) << text;
    EXPECT_EQ(got, words) << text;
  }
}

TEST_F(ServerBaseWords, ReferenceRefusalsForceTheirCodes) {
  struct Case {
    const char* name;
    int lang;
    std::string text;
    int code;
    const char* message;
  };
  // Two kinds of refusal are kept apart by code. In the first two the text does not convert to
  // tokens (the Chinese one lists two syllables after kNi, with kHao cut off by a space) and gives
  // 100109. In the last the block is well formed, but zz9 is in none of the loaded tables, which
  // gives 100112.
  const Case cases[] = {
      {"english grammar", 0, "a | b", 100109, "preprocess_reference_text convert str to english token failed"},
      {"chinese grammar", 1, kHao + " " + kNi + "{::pron{ni3,hao3}}", 100109,
       "preprocess_reference_text convert str to chinese token failed"},
      {"unknown user syllable", 1, kNi + "{::pron{zz9}}", 100112,
       "preprocess_reference_text detect invalid chinese user define pron"},
  };
  for (const Case& c : cases) {
    base_rig rig(c.lang);
    ASSERT_TRUE(rig.open());
    yk_asr_pronunciation_evaluate_error_code_201708271822 = 300000;  // forced codes replace what is there
    log_capture log;
    std::vector<std::string> texts;
    EXPECT_EQ(rig.base->preprocess_reference_text(c.text.data(), c.text.size(), texts, 3), 0) << c.name;
    EXPECT_EQ(get_error_code(), c.code) << c.name;
    EXPECT_TRUE(log.contains(c.message)) << c.name << "\n" << log.all();
    // A refused text hands back no words, so a caller does not see a partly converted reference.
    EXPECT_TRUE(texts.empty());
  }
}

TEST_F(ServerBaseWords, CommandBlockParameters) {
  base_rig rig;
  ASSERT_TRUE(rig.open());
  // The seeded entry shows that the call adds to the caller's map: text without a command block
  // succeeds and leaves the map with this one entry.
  std::map<std::string, std::string> params = {{"kept", "1"}};
  const std::string plain = "hello world";
  EXPECT_EQ(rig.base->preprocess_reference_text_read_params(plain.data(), plain.size(), params), 1);
  EXPECT_EQ(params.size(), 1u);
  // The block's key and value, parted by the equals sign, become a map entry. The text after the
  // block does not hinder the reading.
  const std::string cmd = "{::cmd{f_p2l=true}} hello";
  EXPECT_EQ(rig.base->preprocess_reference_text_read_params(cmd.data(), cmd.size(), params), 1);
  EXPECT_EQ(params["f_p2l"], "true");
  // Without an equals sign the entry has no value, and the whole read fails instead of storing an
  // empty one.
  const std::string bad = "{::cmd{f_p2l}} hello";
  clear_code();
  log_capture log;
  EXPECT_EQ(rig.base->preprocess_reference_text_read_params(bad.data(), bad.size(), params), 0);
  EXPECT_EQ(get_error_code(), 100109);
  EXPECT_TRUE(log.contains("preprocess_reference_text_read_params read params from reference text failed"));
}

TEST_F(ServerBaseWords, PronunciationResults) {
  base_rig rig;
  rig.fakes.w2p.dict = {{"hi", {"h ay"}}};
  ASSERT_TRUE(rig.open());
  // Only hi is in the scripted dictionary. The lookup marks each word by its type, 100 for the one
  // found and 1033 for the one missing, so a missing word does not fail the call as a whole.
  std::vector<word_t> words = {make_word("hi", {}, -1), make_word("zzz", {}, -1)};
  EXPECT_EQ(rig.base->process_w2p(words), 1);  // 200508: some out of vocabulary
  EXPECT_EQ(words[0].type, 100);
  EXPECT_EQ(words[1].type, 1033);
  // Any code the test scripts here other than the tolerated 200508 has to surface: 200501 turns
  // the same call on the same words into a failure, with the code in the log.
  rig.fakes.w2p.failure = 200501;
  log_capture log;
  EXPECT_EQ(rig.base->process_w2p(words), 0);
  EXPECT_TRUE(log.contains("w2p error! error code = 200501")) << log.all();
  // The overload with the extra integer is refused with a message of its own, which tells this
  // failure apart from the scripted one above.
  EXPECT_EQ(rig.base->process_w2p(words, 3), 0);
  EXPECT_TRUE(log.contains("w2p error! function not support")) << log.all();
}

// The Chinese user-defined-word flow of one evaluation: a character whose written pinyin
// the dictionary has keeps its text; one whose pinyin differs is replaced by a
// sound-alike word for recognition and shown as written again in the result.
TEST_F(ServerBaseWords, ChineseUserDefinedWordFlow) {
  base_rig rig(1);
  chinese_dicts(rig);
  ASSERT_TRUE(rig.open());
  // Three cases in one text: kNi with the reading it already has, kHao with hao4 in place of its
  // own hao3, and kShi with no written reading.
  const std::string text = kNi + "{::pron{ni3}}" + kHao + "{::pron{hao4}}" + kShi;
  std::vector<word_t> words;
  ASSERT_EQ(rig.base->preprocess_reference_text(text.data(), text.size(), words, 3), 1);
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].type, 104);
  EXPECT_EQ(words[1].type, 104);

  // The steps below depend on each other: this call splits the reference into working words and
  // saved words, process_w2p gives the working words phones, assign_user_define_word joins the two
  // lists, and restore_user_define_word needs the saved list at the end to bring back the user's
  // text.
  std::vector<word_t> saved;
  bool substituted = false;
  ASSERT_EQ(rig.base->process_user_define_word(words, saved, substituted), 1);
  EXPECT_TRUE(substituted);
  // Working words: the kept character, the sound-alike, the plain one.
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].word, kNi);
  EXPECT_EQ(words[1].word, kHao4);
  EXPECT_EQ(words[2].word, kShi);
  // Both user words lose their type and written syllable, so that process_w2p looks them up by
  // text like plain words. The loop stops at 2 because kShi was plain from the start.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(words[i].type, -1) << i;
    EXPECT_TRUE(words[i].prons.empty()) << i;
  }
  // Saved words: the user's text with the converted pronunciation.
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[1].word, kHao);
  EXPECT_EQ(saved[1].type, 104);
  ASSERT_EQ(saved[1].prons.size(), 1u);
  // These phones come from the syllable hao4 through the pinyin map. A lookup of the character
  // kHao would have given h ao3.
  EXPECT_EQ(names(saved[1].prons[0]), (std::vector<std::string>{"h", "ao4"}));
  EXPECT_EQ(saved[1].prons[0].type, 104);

  // The sound-alike pays off here: an ordinary dictionary lookup of kHao4 yields the h ao4 the
  // user wrote, with no special handling.
  ASSERT_EQ(rig.base->process_w2p(words), 1);
  EXPECT_EQ(names(words[1].prons.at(0)), (std::vector<std::string>{"h", "ao4"}));

  // The joined list takes its text from the working words, so position 1 holds kHao4, and its type
  // and phones from the saved user words.
  std::vector<word_t> aligned;
  ASSERT_EQ(rig.base->assign_user_define_word(saved, words, aligned), 1);
  ASSERT_EQ(aligned.size(), 3u);
  EXPECT_EQ(aligned[0].type, 104);
  EXPECT_EQ(names(aligned[0].prons.at(0)), (std::vector<std::string>{"n", "i3"}));
  EXPECT_EQ(aligned[1].word, kHao4);
  EXPECT_EQ(aligned[1].type, 104);
  EXPECT_EQ(names(aligned[1].prons.at(0)), (std::vector<std::string>{"h", "ao4"}));
  // The plain word keeps the type it was saved with, although process_w2p has already run on the
  // working list.
  EXPECT_EQ(aligned[2].type, -1);
  // The call also changes its second argument: the user type 104, reset to -1 before the lookup,
  // is back on the working word.
  EXPECT_EQ(words[1].type, 104);

  // The recogniser reports the sound-alike word; an inserted word keeps its place.
  YKASR_PronEvalRes result;
  // The inserted word shifts the later positions by one, so kHao4 at result index 2 belongs to
  // saved index 1. Matching by plain index would pair it with kShi, so inserted words must be
  // skipped when counting.
  for (const auto& [w, tag] : std::vector<std::pair<std::string, YK_ASR_PronEval_WordTag>>{
           {kNi, WT_MATCH}, {"extra", WT_INSERT}, {kHao4, WT_MATCH}, {kShi, WT_MATCH}}) {
    YK_ASR_PronEval_Word rw;
    rw.word = w;
    rw.tag = tag;
    result.words.push_back(rw);
  }
  ASSERT_EQ(rig.base->restore_user_define_word(result, saved), 1);
  std::vector<std::string> shown;
  for (const auto& rw : result.words) shown.push_back(rw.word);
  EXPECT_EQ(shown, (std::vector<std::string>{kNi, "extra", kHao, kShi}));
}

TEST_F(ServerBaseWords, UserWordEdgeCases) {
  base_rig rig(1);
  chinese_dicts(rig);
  ASSERT_TRUE(rig.open());
  // An ASCII user word is left as it is; no user word leaves saved untouched.
  std::vector<word_t> ascii = {make_word("ab", {"ni3"}, 104)};
  std::vector<word_t> saved = {make_word("untouched", {})};
  bool substituted = false;
  EXPECT_EQ(rig.base->process_user_define_word(ascii, saved, substituted), 1);
  EXPECT_EQ(ascii[0].type, 104);
  EXPECT_FALSE(substituted);
  std::vector<word_t> plain = {make_word(kShi, {}, -1)};
  // The previous call was free to fill this list, so it is set again before checking that a list
  // without user words leaves it alone.
  saved = {make_word("untouched", {})};
  EXPECT_EQ(rig.base->process_user_define_word(plain, saved, substituted), 1);
  EXPECT_EQ(saved[0].word, "untouched");
  // A written syllable the pinyin dictionary lacks fails the step.
  std::vector<word_t> unknown = {make_word(kNi, {"zz9"}, 104)};
  log_capture log;
  EXPECT_EQ(rig.base->process_user_define_word(unknown, saved, substituted), 0);
  EXPECT_TRUE(log.contains("process_user_define_word failed, process w2p error!")) << log.all();
  // A user word without a written syllable is invalid, not read past its end.
  std::vector<word_t> empty = {make_word(kNi, {}, 104)};
  EXPECT_EQ(rig.base->check_user_deine_pron(empty), 0);
  EXPECT_EQ(rig.base->process_user_define_word(empty, saved, substituted), 0);
  // Group form: every group, each with its saved copy.
  std::vector<std::vector<word_t>> groups = {{make_word(kShi, {}, -1)}, {make_word(kHao, {"hao4"}, 104)}};
  std::vector<std::vector<word_t>> saved_groups;
  // One flag covers all the groups: it must end up true although only the second group holds a
  // replaced word.
  substituted = false;
  EXPECT_EQ(rig.base->process_user_define_word(groups, saved_groups, substituted), 1);
  EXPECT_TRUE(substituted);
  ASSERT_EQ(saved_groups.size(), 2u);
  EXPECT_EQ(groups[1][0].word, kHao4);
  EXPECT_EQ(saved_groups[1][0].word, kHao);
  YKASR_PronEvalRes result;
  result.words.resize(1);
  result.words[0].word = kHao4;
  // The index picks the saved group to restore from. With two groups, 5 is out of range and
  // returns 0; index 1 then still finds kHao4 in place and restores kHao.
  EXPECT_EQ(rig.base->restore_user_define_word(result, saved_groups, 5), 0);
  EXPECT_EQ(rig.base->restore_user_define_word(result, saved_groups, 1), 1);
  EXPECT_EQ(result.words[0].word, kHao);
}

TEST_F(ServerBaseWords, EnglishUserWordsAreLeftAlone) {
  base_rig rig;
  ASSERT_TRUE(rig.open());
  std::vector<word_t> words = {make_word("hi", {"hh iy"}, 104)};
  std::vector<word_t> saved;
  // In English both calls succeed without touching anything: the saved list stays empty, since no
  // word is swapped for a sound-alike and there is nothing to restore.
  bool substituted = false;
  EXPECT_EQ(rig.base->check_user_deine_pron(words), 1);
  EXPECT_EQ(rig.base->process_user_define_word(words, saved, substituted), 1);
  EXPECT_TRUE(saved.empty());
  // The output still has one entry for each word, but without the phones hh iy, although the same
  // list is passed as both the user words and the working words.
  std::vector<word_t> out;
  EXPECT_EQ(rig.base->assign_user_define_word(words, words, out), 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].word, "hi");
  EXPECT_TRUE(out[0].prons.empty());
}

TEST_F(ServerBaseWords, UserPronunciationsGoToMatchingWordsOnly) {
  base_rig rig;
  rig.fakes.w2p.dict = {{"a", {"ey"}}, {"b", {"b iy"}}, {"c", {"s iy"}}};
  ASSERT_TRUE(rig.open());
  std::vector<word_t> words = {make_word("a", {}, -1), make_word("b", {}, -1), make_word("c", {}, -1)};
  // "x" stands against "b" as a substitution and "a" is no user word: only "c" takes
  // its user pronunciation.
  const std::vector<word_t> user = {make_word("a", {"aa"}, -1), make_word("x", {"k s"}, 104),
                                    make_word("c", {"k"}, 104)};
  // This overload looks up the words and then applies the user list. Position alone is not enough:
  // b faces a user word of type 104 but keeps its dictionary result of type 100 because the texts
  // differ. For c the user's k replaces the dictionary's s iy.
  EXPECT_EQ(rig.base->process_w2p(words, user), 1);
  EXPECT_EQ(words[0].type, 100);
  EXPECT_EQ(names(words[0].prons.at(0)), (std::vector<std::string>{"ey"}));
  EXPECT_EQ(words[1].type, 100);
  EXPECT_EQ(words[2].type, 104);
  EXPECT_EQ(names(words[2].prons.at(0)), (std::vector<std::string>{"k"}));
}

// ---------------------------------------------------------------------------------
// Recognised Chinese phrases

word_t recognised(const std::string& text, const std::vector<std::string>& phones) {
  word_t w;
  w.word = text;
  // Any type other than -1 will do; the split tests expect -1 afterwards, which shows that the
  // type is reset and not copied.
  w.type = 5;
  w.prons.emplace_back();
  // Phones follow each other without gaps, and phone i lasts 5 + i frames: 0-5, 5-11, 11-18,
  // 18-26. The unequal lengths and the scores 0.5, 1.5, 2.5 and so on let a test tell exactly
  // which phone it got.
  int frame = 0;
  for (std::size_t i = 0; i < phones.size(); ++i) {
    phone_t p;
    p.name = phones[i];
    p.begin_frame = frame;
    frame += 5 + static_cast<int>(i);
    p.end_frame = frame;
    p.score = static_cast<float>(i) + 0.5f;
    w.prons[0].phones.push_back(p);
  }
  return w;
}

TEST_F(ServerBaseWords, PhraseSplitTable) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> split;  // scripted characters
    // False leaves the phrase unknown to the fake splitter, which then refuses. That differs from
    // a scripted but empty split, where the splitter succeeds and returns no characters.
    bool scripted;
    // Matters for an empty split: strict fails the whole call, otherwise the phrase is dropped and
    // the words after it are kept.
    bool strict;
    int result;
    // Each output word: text, its phones' begin frames.
    std::vector<std::pair<std::string, std::vector<int>>> words;
    const char* message;
  };
  // The phrase's phones n i3 h ao3 span frames 0-5, 5-11, 11-18, 18-26.
  const Case cases[] = {
      {"two characters of two phones", {{kNi, "n i3"}, {kHao, "h ao3"}}, true, true, 1,
       {{kNi, {0, 5}}, {kHao, {11, 18}}, {kShi, {26, 31}}}, ""},
      {"counts that do not add up fail", {{kNi, "n i3"}, {kHao, "h"}}, true, true, 0, {},
       "process_chinese_phrase_to_word failed, sub words mono nums 3 != phrase mono nums: 4"},
      {"too many phones fail", {{kNi, "n i3 x"}, {kHao, "h ao3"}}, true, true, 0, {},
       "process_chinese_phrase_to_word failed, sub words mono nums 5 != phrase mono nums: 4"},
      {"a character without phones fails", {{kNi, ""}, {kHao, "h ao3"}}, true, true, 0, {},
       "process_chinese_phrase_to_word failed, sub words: "},
      {"empty split dropped when not strict", {}, true, false, 1, {{kShi, {26, 31}}}, ""},
      {"empty split fails when strict", {}, true, true, 0, {},
       "process_chinese_phrase_to_word failed, sub words mono nums 0 != phrase mono nums: 4"},
      {"splitter refuses", {}, false, true, 0, {},
       "process_chinese_phrase_to_word failed,call chinese_phrase_spliter.process failed"},
  };
  for (const Case& c : cases) {
    base_rig rig(1);
    ASSERT_TRUE(rig.open());
    if (c.scripted) rig.fakes.w2p.splits[kNi + kHao] = c.split;
    rig.fakes.w2p.splits[kShi] = {{kShi, "sh i4"}};
    word_t shi = recognised(kShi, {"sh", "i4"});
    // Moves the begin frames 0 and 5 to 26 and 31, so that this word starts where the phrase ends.
    // The table compares begin frames only.
    for (auto& p : shi.prons[0].phones) p.begin_frame += 26;
    std::vector<word_t> words = {recognised(kNi + kHao, {"n", "i3", "h", "ao3"}), shi};
    // A failing split must leave the caller's list as it was, with no characters already swapped
    // in, so each failing case is compared with this copy.
    const std::vector<word_t> before = words;
    log_capture log;
    // Phones are handed out in order by count: with two characters of two phones, kNi takes the
    // phones at 0 and 5 and kHao those at 11 and 18. The counts therefore have to add up to the
    // phrase's own; 2 + 1 = 3 against 4 is refused.
    EXPECT_EQ(rig.base->process_chinese_phrase_to_word(words, c.strict), c.result) << c.name;
    if (c.result == 0) {
      EXPECT_TRUE(log.contains(c.message)) << c.name << "\n" << log.all();
      ASSERT_EQ(words.size(), before.size()) << c.name;
      for (std::size_t i = 0; i < words.size(); ++i) EXPECT_EQ(words[i].to_string(), before[i].to_string()) << c.name;
      continue;
    }
    std::vector<std::pair<std::string, std::vector<int>>> got;
    for (const word_t& w : words) {
      std::vector<int> begins;
      for (const phone_t& p : w.prons.at(0).phones) begins.push_back(p.begin_frame);
      got.emplace_back(w.word, begins);
      EXPECT_EQ(w.type, -1);
      EXPECT_EQ(w.key, "");
    }
    EXPECT_EQ(got, c.words) << c.name;
  }
}

TEST_F(ServerBaseWords, SplitKeepsRecognisedPhoneNamesScoresAndFrames) {
  base_rig rig(1);
  ASSERT_TRUE(rig.open());
  rig.fakes.w2p.splits[kNi + kHao] = {{kNi, "x y"}, {kHao, "z w"}};  // names of its own
  std::vector<word_t> words = {recognised(kNi + kHao, {"n", "i3", "h", "ao3"})};
  ASSERT_EQ(rig.base->process_chinese_phrase_to_word(words, true), 1);
  ASSERT_EQ(words.size(), 2u);
  // The split's names only supply the counts 2 and 2. The phone itself is the recognised one at
  // index 2, hence the name h, frames 11 to 18 and score 2 + 0.5.
  const phone_t& third = words[1].prons[0].phones[0];
  EXPECT_EQ(third.name, "h");
  EXPECT_EQ(third.begin_frame, 11);
  EXPECT_EQ(third.end_frame, 18);
  EXPECT_EQ(third.score, 2.5f);
}

TEST_F(ServerBaseWords, PhraseWithSeveralPronunciationsFails) {
  base_rig rig(1);
  ASSERT_TRUE(rig.open());
  word_t two = recognised(kNi, {"n", "i3"});
  // The split shares out the phones of one recognised pronunciation, so a second one, even an
  // identical copy, makes the word unusable and the call fails.
  two.prons.push_back(two.prons[0]);
  std::vector<word_t> words = {two};
  log_capture log;
  EXPECT_EQ(rig.base->process_chinese_phrase_to_word(words, true), 0);
  EXPECT_TRUE(log.contains("process_chinese_phrase_to_word faild,input chinese phrase pron size : 2 != 1"));
  // English never splits.
  base_rig english;
  ASSERT_TRUE(english.open());
  EXPECT_EQ(english.base->process_chinese_phrase_to_word(words, true), 1);
  EXPECT_EQ(words.size(), 1u);
}

TEST_F(ServerBaseWords, ChineseLatticeWordsAreSplitIntoCharacters) {
  base_rig rig(1);
  ASSERT_TRUE(rig.open());
  // The entry with the phrase's text is the word label, and the phone entries lie around it. One
  // phone follows the label and must still be counted in, or the phrase would have three phones
  // against the four of the split.
  rig.fakes.channels.paths.push_back({{"sil-n+i3", 4, 1.0f, 1},
                                      {"n-i3+h", 9, 2.0f, 1},
                                      {"h-ao3+sil", 15, 3.0f, 1},
                                      {kNi + kHao, 15, 3.0f, 0},
                                      {"ao3-x+sil", 20, 4.0f, 1}});
  // The label sits before the last phone: n i3 h x.
  rig.fakes.w2p.splits[kNi + kHao] = {{kNi, "n i3"}, {kHao, "h x"}};
  std::vector<word_t> words;
  ASSERT_EQ(rig.base->get_asr_decode_result(rig.channel(0), words, true), 1);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].word, kNi);
  EXPECT_EQ(words[1].word, kHao);
  // The second character starts at the path's third phone, and that phone begins at 9, the frame
  // given with the second entry.
  EXPECT_EQ(words[1].prons[0].phones[0].begin_frame, 9);
}

// ---------------------------------------------------------------------------------
// Comparisons and joining

TEST_F(ServerBaseWords, WordPronEqualTable) {
  base_rig rig;
  ASSERT_TRUE(rig.open());
  struct Case {
    word_t a, b;
    bool equal;
  };
  // One shared pronunciation is enough, as with q and z beside a common x y. Phone order and
  // length count, the word text does not, and an empty pronunciation does not match even another
  // empty one.
  const Case cases[] = {
      {make_word("a", {""}), make_word("a", {""}), false},
      {make_word("a", {}), make_word("a", {"x"}), false},
      {make_word("a", {"x y"}), make_word("b", {"x y"}), true},
      {make_word("a", {"x y"}), make_word("a", {"x"}), false},
      {make_word("a", {"q", "x y"}), make_word("a", {"z", "x y"}), true},
      {make_word("a", {"x y"}), make_word("a", {"y x"}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rig.base->word_pron_equal(c.a, c.b), c.equal) << c.a.to_string() << " / " << c.b.to_string();
    // The stricter comparison adds the text: a and b with the same x y have equal pronunciations
    // but are not equal words.
    EXPECT_EQ(rig.base->word_equal(c.a, c.b), c.equal && c.a.word == c.b.word);
  }
}

TEST_F(ServerBaseWords, CombineWords) {
  base_rig rig;
  ASSERT_TRUE(rig.open());
  // The words join into one whose pronunciations are all the combinations, 2 * 1 * 2 = 4, with the
  // last word's choice changing fastest.
  std::vector<word_t> words = {make_word("a", {"x", "y"}), make_word("b", {"z"}), make_word("c", {"u", "v"})};
  EXPECT_EQ(rig.base->process_combine_word(words), 1);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].word, "abc");
  EXPECT_EQ(words[0].prons_string(), "-x-z-u -x-z-v -y-z-u -y-z-v");
  std::vector<word_t> none;
  EXPECT_EQ(rig.base->process_combine_word(none), 1);
  // Combinations are capped like reference networks.
  rig.param.dyn_net_max_dyn_net_pron_num = 3;
  std::vector<word_t> many = {make_word("a", {"x", "y"}), make_word("b", {"z", "w"})};
  clear_code();
  EXPECT_EQ(rig.base->process_combine_word(many), 0);
  EXPECT_EQ(get_error_code(), 100111);
  EXPECT_EQ(many.size(), 2u);
}

// ---------------------------------------------------------------------------------
// Scoring wrappers

YKASR_PronEvalRes stressed_result() {
  // Both stress flags start as true, so a test can see them being cleared. The word go with phones
  // g and ow also fits the letter map and conversion tests.
  YKASR_PronEvalRes res;
  YK_ASR_PronEval_Word w;
  w.word = "go";
  for (const char* name : {"g", "ow"}) {
    YK_ASR_PronEval_Phone p;
    p.phone = name;
    p.stress = true;
    p.stress_detected = true;
    w.phones.push_back(p);
  }
  res.words.push_back(w);
  return res;
}

TEST_F(ServerBaseWords, StressProcessClearsFlagsWhenItCannotDetect) {
  for (int lang : {0, 1}) {
    base_rig rig(lang);
    ASSERT_TRUE(rig.open());
    rig.aligner->decode_result = 1;  // English detection fails
    YKASR_PronEvalRes res = stressed_result();
    const char audio[4] = {};
    // Stress is an extra on top of the score: when it cannot be detected the call still returns 1,
    // and the flags are cleared so that stale values are not reported as detected.
    EXPECT_EQ(rig.base->stress_process(res, audio, 4, 0), 1) << lang;
    for (const auto& p : res.words[0].phones) {
      EXPECT_FALSE(p.stress) << lang;
      EXPECT_FALSE(p.stress_detected) << lang;
    }
  }
}

TEST_F(ServerBaseWords, EnglishMonoConvertWithoutIpaChangesNothing) {
  base_rig rig;
  ASSERT_TRUE(rig.open());
  YKASR_PronEvalRes res = stressed_result();
  // The full copy lets the comparison cover the stress flags as well as the phone names.
  const YKASR_PronEvalRes before = res;
  EXPECT_EQ(rig.base->mono_convert(res), 1);
  EXPECT_EQ(res, before);
  std::vector<word_t> words = {make_word("go", {"g ow"})};
  EXPECT_EQ(rig.base->mono_convert(words), 1);
  EXPECT_EQ(rig.base->mono_convert2syll(words), 1);
  EXPECT_EQ(words[0].prons_string(), "-g-ow");
}

TEST_F(ServerBaseWords, PhoneLetterMapRunsOnlyForExactTrue) {
  pron_evaluate_mono_letter_mapper loader;
  // An entry holds the word, its phones and its letters, the last two cut at the # sign and paired
  // by position: g with g, ow with o. The loader fills a static map that the rigs below read.
  ASSERT_TRUE(loader.init("go g#ow g#o\n"));
  struct Case {
    const char* value;  // nullptr: key missing
    bool mapped;
  };
  const Case cases[] = {{"true", true}, {"TRUE", false}, {"True", false}, {"1", false}, {nullptr, false}};
  for (const Case& c : cases) {
    base_rig rig;
    ASSERT_TRUE(rig.open());
    std::map<std::string, std::string> params;
    // The null case leaves the key out altogether, which must act like a value other than true.
    if (c.value != nullptr) params["f_p2l"] = c.value;
    YKASR_PronEvalRes res = stressed_result();
    // Returns 1 whether or not it maps, so the test has to look at the letter itself: phone 1, ow,
    // gets o only for the exact lower-case true.
    EXPECT_EQ(rig.base->process_phone_letter_map(res, params, false), 1);
    EXPECT_EQ(res.words[0].phones[1].rletter, c.mapped ? "o" : "") << (c.value ? c.value : "(missing)");
  }
  // The map is static, so it is emptied here to keep its entry from reaching later tests.
  pron_evaluate_mono_letter_mapper::phone_letter_map_dict.clear();
}

}  // namespace
