// The multi-sentence mode through the exports over the real engine base and scripted
// fakes. Accuracies as in the sentence mode's tests: conf 1.0 per frame -> 72.09,
// 2.0 -> 85.34, 0.5 -> 52.05 (weight 2.1333 of the default coefficient).
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "base/logger.h"
#include "tests/support/log_capture.h"
#include "tests/support/pinyin_rig.h"
#include "tests/support/sentence_rig.h"

namespace {

using yk_test::head_of;
using yk_test::path_of;
using yk_test::say;
using yk_test::sentence_rig;
using yk_test::words_of;

int code() { return MINGW_YK_VOICE_ASR_PronEval_ErrorCode(); }

constexpr int kMulti = 7;

TEST(MultiSentenceMode, ChoosesTheCandidateAndReportsItsPosition) {
  struct Case {
    const char* name;
    const char* reference;
    bool merge;
    std::vector<yk_test::best_path> paths;
    std::size_t decodes;
    std::string head;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"speech matches only the second candidate",
       "cat#hello big world",
       true,
       {path_of({say("hello"), say("big", 0.5f), say("world")})},
       1,
       "acc=66.63 flu=1.00 comp=1.00 score=66.63 sid=1 rid=1",
       {"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]",
        "big/big_1 0 400-700 52.05 [b:52.05 ih:52.05 g:52.05 ]",
        "world/world_2 0 700-1100 72.09 [w:72.09 er:72.09 l:72.09 d:72.09 ]"}},
      {"the third of three candidates",
       "hello world | the cat | hello big world",
       true,
       {path_of({say("hello"), say("big"), say("world")})},
       1,
       "acc=72.09 flu=1.00 comp=1.00 score=72.09 sid=2 rid=2",
       {"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]",
        "big/big_1 0 400-700 72.09 [b:72.09 ih:72.09 g:72.09 ]",
        "world/world_2 0 700-1100 72.09 [w:72.09 er:72.09 l:72.09 d:72.09 ]"}},
      {"a substitution confirmed by two forced alignments",
       "cat | hello big world",
       true,
       {path_of({say("hello"), say("bag"), say("world")}), path_of({say("hello"), say("big"), say("world")}),
        path_of({say("hello", 2.0f), say("big"), say("world", 2.0f)})},
       3,
       "acc=81.73 flu=1.00 comp=1.00 score=81.73 sid=1 rid=1",
       {"hello/hello_0 0 0-400 85.34 [hh:85.34 ax:85.34 l:85.34 ow:85.34 ]",
        "big/big_1 0 400-700 72.09 [b:72.09 ih:72.09 g:72.09 ]",
        "world/world_2 0 700-1100 85.34 [w:85.34 er:85.34 l:85.34 d:85.34 ]"}},
      {"merging off: always the simple evaluation",
       "cat | hello big world",
       false,
       {path_of({say("hello"), say("bag"), say("world")})},
       1,
       "acc=72.09 flu=1.00 comp=0.67 score=64.08 sid=1 rid=1",
       {"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]", "big/big_1 3 400-700 -1.00 []",
        "world/world_2 0 700-1100 72.09 [w:72.09 er:72.09 l:72.09 d:72.09 ]"}},
      {"a spelling the comparer calls the same stays as recognised",
       "cat | hello colour",
       true,
       {path_of({say("hello"), say("color")})},
       1,
       "acc=72.09 flu=1.00 comp=1.00 score=72.09 sid=1 rid=1",
       {"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]",
        "color/colour_1 0 400-800 72.09 [k:72.09 ah:72.09 l:72.09 er:72.09 ]"}},
      {"equal matches: the higher mean similarity per position",
       "hello world big | hello world",
       true,
       {path_of({say("hello"), say("world")})},
       1,
       "acc=72.09 flu=1.00 comp=1.00 score=72.09 sid=1 rid=1",
       {"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]",
        "world/world_1 0 400-800 72.09 [w:72.09 er:72.09 l:72.09 d:72.09 ]"}},
      {"equal matches and similarity: the first",
       "hello world | hello world",
       true,
       {path_of({say("hello"), say("world")})},
       1,
       "acc=72.09 flu=1.00 comp=1.00 score=72.09 sid=0 rid=0",
       {"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]",
        "world/world_1 0 400-800 72.09 [w:72.09 er:72.09 l:72.09 d:72.09 ]"}},
  };
  for (const Case& c : cases) {
    sentence_rig s;
    ASSERT_TRUE(s.initialised);
    std::vector<std::string> reported{"not cleared"};
    ASSERT_NE(s.session(kMulti, c.reference, c.merge, &reported), nullptr) << c.name << " code " << code();
    EXPECT_TRUE(reported.empty()) << c.name;
    EXPECT_TRUE(s.rig.fakes.calls("child rnn net[").empty()) << c.name;
    for (const auto& p : c.paths) s.rig.fakes.channels.paths.push_back(p);
    s.rig.fakes.journal.clear();
    EXPECT_EQ(s.process(sentence_rig::audio(1200)), 0) << c.name;
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << c.name << " code " << code();
    EXPECT_EQ(s.decodes(), c.decodes) << c.name;
    const auto doc = s.result();
    EXPECT_EQ(head_of(doc), c.head) << c.name;
    EXPECT_EQ(words_of(doc), c.words) << c.name;
    EXPECT_EQ(s.result(), doc) << c.name;
  }
}

// The log names what decided the choice, candidate by candidate: matched words and the
// aligner's total over the aligned positions ("hello big world" against "hello world":
// two matches and a deletion, 2 / 3; "hello world": 2 / 2).
TEST(MultiSentenceMode, LogsEachCandidatesMatchesAndSimilarity) {
  auto* logger = yk_corvath_logger::logger::instance();
  const int level = logger->get_logger_leve();
  logger->set_logger_leve(yk_corvath_logger::LOG_LEVEL_DEBUG);
  {
    sentence_rig s;
    ASSERT_NE(s.session(kMulti, "hello big world|hello world"), nullptr) << code();
    s.rig.fakes.channels.paths = {path_of({say("hello"), say("world")})};
    log_capture log;
    ASSERT_EQ(s.process(sentence_rig::audio(1200)), 0);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << code();
    std::vector<std::string> lines;
    for (const std::string& text : log.at(yk_corvath_logger::LOG_LEVEL_DEBUG)) {
      const std::size_t at = text.find("matched words: ");
      if (at != std::string::npos) lines.push_back(text.substr(at));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"matched words: 2 similarity: 0.6667",
                                               "matched words: 2 similarity: 1.0000"}))
        << log.all();
    EXPECT_EQ(s.result()["sentence_id"], 1);
  }
  logger->set_logger_leve(level);
}

// A reference set while speech is under way starts the recognition again: the channel
// holds the audio from that moment (1200 ms, 120 frames, into the session), so a word at
// frames 0-30 of the new recognition lies at 1200-1500 ms.
TEST(MultiSentenceMode, ReferenceSetDuringSpeechCountsFromTheRestart) {
  sentence_rig s;
  ASSERT_NE(s.session(kMulti, "cat|hello world"), nullptr) << code();
  EXPECT_EQ(s.process(sentence_rig::audio(1200, 1)), 0);
  ASSERT_EQ(s.set_reference("hello world|cat"), 0) << code();
  s.rig.fakes.channels.paths = {path_of({say("cat")})};
  EXPECT_EQ(s.process(sentence_rig::audio(1200, 2)), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << code();
  const auto doc = s.result();
  EXPECT_EQ(doc["sentence_id"], 1);
  EXPECT_EQ(words_of(doc), std::vector<std::string>{"cat/cat_0 0 1200-1500 72.09 [k:72.09 ae:72.09 t:72.09 ]"});
}

// `n` candidate sentences of two words, separated by "|".
std::string candidates(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += std::string(i == 0 ? "" : "|") + "hello world";
  return text;
}

TEST(MultiSentenceMode, ReferenceTable) {
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += "hello ";
  struct Case {
    const char* name;
    std::string reference;
    int rc;
    int code;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"no usable candidate", " # | , ", 1, 100003, {}},
      {"a candidate over the word limit", "hello world|" + sixteen, 1, 100015, {}},
      {"no pronunciation look-up at set-up: an unknown word passes", "hello world|hello zzz", 0, 0, {}},
      {"a grapheme-to-phoneme word is not reported", "hello blorp|cat", 0, 0, {}},
      {"200 candidates, the documented limit", candidates(200), 0, 0, {}},
      {"201 candidates", candidates(201), 1, 100015, {}},
      {"pieces without words do not count", candidates(200) + "| , #,", 0, 0, {}},
  };
  for (const Case& c : cases) {
    sentence_rig s;
    s.rig.fakes.w2p.g2p = {"blorp"};
    void* h = s.rig.open();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, kMulti, nullptr), 0);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_BeginSession(h), 0);
    const char* out = nullptr;
    std::uint64_t len = 0;
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, c.reference.data(), c.reference.size(), &out, &len),
              c.rc)
        << c.name;
    EXPECT_EQ(code(), c.code) << c.name;
  }
}

TEST(MultiSentenceMode, AdaptationGrammarHoldsEveryCandidate) {
  sentence_rig s;
  ASSERT_NE(s.session(kMulti, "hello world#the cat"), nullptr);
  EXPECT_EQ(s.rig.fakes.calls("mixed rnn gram[hello world \n\rthe cat \n\r]").size(), 1u);
}

TEST(MultiSentenceMode, SessionWithoutSpeechGivesTheEmptyResult) {
  sentence_rig s;
  s.rig.fakes.vad.speech_block = 100;
  ASSERT_NE(s.session(kMulti, "hello world|cat"), nullptr);
  EXPECT_EQ(s.process(sentence_rig::audio(1000)), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0);
  EXPECT_EQ(code(), 100017);
  EXPECT_EQ(head_of(s.result()), "acc=0.00 flu=-1.00 comp=0.00 score=0.00 sid=-1 rid=-1");
}

// With substitution and deletion weights a reading without a single matched word still
// has a completion (2 substitutions x 0.5 + 1 deletion x 0.5 over 3 words = 0.5), but no
// accuracy: its score is 0, not negative.
TEST(MultiSentenceMode, WeightedCompletionWithoutMatchedWordsScoresZero) {
  sentence_rig s(false);
  s.rig.kit.keys["sentence_mode.completion.coef_sdi"] = "0.5-0.5-0";
  ASSERT_EQ(s.rig.init(), 0);
  ASSERT_NE(s.session(kMulti, "cat|hello big world", false), nullptr) << code();
  s.rig.fakes.channels.paths = {path_of({say("dog"), say("the")})};
  ASSERT_EQ(s.process(sentence_rig::audio(1200)), 0);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << code();
  const auto doc = s.result();
  EXPECT_EQ(head_of(doc), "acc=-1.00 flu=-1.00 comp=0.50 score=0.00 sid=1 rid=1");
  std::multiset<int> tags;
  for (const auto& w : doc["words"]) tags.insert(w["tag"].get<int>());
  EXPECT_EQ(tags, (std::multiset<int>{WT_DELETE, WT_SUBSTITUTE, WT_SUBSTITUTE}));
}

// A result word's reference key names the token of the candidate as the host wrote it:
// its text and its index among the candidate's tokens, punctuation counted ("Hello, big
// 2 world": hello 0, "," 1, big 2, 2 3, world 4), as the sentence mode names them. The
// spoken form of a number keeps the number's key.
TEST(MultiSentenceMode, ReferenceKeysNameTheTokensOfTheGivenText) {
  struct key_case {
    const char* reference;
    std::vector<std::string> words;
  };
  const key_case cases[] = {
      {"Hello, world!",
       {"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]", "*/* 1 400-700 -1.00 []",
        "world/world_2 0 700-1100 72.09 [w:72.09 er:72.09 l:72.09 d:72.09 ]"}},
      {"the cat | Hello, big 2 world",
       {"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]",
        "big/big_2 0 400-700 72.09 [b:72.09 ih:72.09 g:72.09 ]", "two/2_3 2 0-0 -1.00 []",
        "world/world_4 0 700-1100 72.09 [w:72.09 er:72.09 l:72.09 d:72.09 ]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    sentence_rig s;
    ASSERT_TRUE(s.initialised);
    s.rig.fakes.w2p.dict["two"] = {"t uw"};
    ASSERT_NE(s.session(kMulti, c.reference, false), nullptr) << code();
    s.rig.fakes.channels.paths = {path_of({say("hello"), say("big"), say("world")})};
    ASSERT_EQ(s.process(sentence_rig::audio(1200)), 0);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << code();
    EXPECT_EQ(words_of(s.result()), c.words);
  }
}

TEST(MultiSentenceMode, FailedChunkDecodeKeepsTheBaseCode) {
  sentence_rig s;
  ASSERT_NE(s.session(kMulti, "hello world|cat"), nullptr);
  EXPECT_EQ(s.process(sentence_rig::audio(1000)), 0);
  s.rig.fakes.channels.rc["decode"] = 3;
  EXPECT_EQ(s.process(sentence_rig::audio(100, 2)), 1);
  EXPECT_EQ(code(), 200003);
  s.rig.fakes.channels.rc.erase("decode");
  s.rig.fakes.channels.rc["add_data"] = 3;
  EXPECT_EQ(s.process(sentence_rig::audio(100, 3)), 1);
  EXPECT_EQ(code(), 200002);
}

// A candidate whose character has the byte of '|' as its trail byte (GBK 0x96 0x7C, the
// traditional character for "east") stays whole: the grammar holds two candidates of
// three and two characters, not the pieces cut at that byte.
TEST(MultiSentenceMode, SeparatorBytesInsideDoubleByteCharactersDoNotSplit) {
  const std::string you = "\xC4\xE3", east = "\x96\x7C", good = "\xBA\xC3";
  yk_test::pinyin_rig s({}, {{east, {"ta1"}}});
  ASSERT_TRUE(s.initialised);
  void* h = s.rig.open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, kMulti, nullptr), 0);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_BeginSession(h), 0);
  s.rig.fakes.journal.clear();
  ASSERT_EQ(yk_test::set_reference_on(h, you + east + good + "|" + you + good, nullptr), 0) << code();
  EXPECT_EQ(s.rig.fakes.calls("mixed rnn gram[" + you + " " + east + " " + good + " \n\r" + you + " " + good +
                              " \n\r]").size(),
            1u);
}

}  // namespace

namespace {

// A session whose latest reference was rejected, or that never got one, has nothing to
// choose from: EndSession fails with 100003, neither the earlier reference's candidates
// nor those parsed from the rejected text before its refusal are scored, and the result
// stays empty.
TEST(MultiSentenceMode, RejectedReferenceIsNotEvaluated) {
  const std::string too_long = "the cat#hello hello hello hello hello hello hello hello hello hello hello hello "
                               "hello hello hello hello";
  const char* const seconds[] = {",#|", too_long.c_str(), nullptr};  // nullptr: no reference at all
  const int codes[] = {100003, 100015, 0};
  for (std::size_t i = 0; i < std::size(seconds); ++i) {
    const std::string name = seconds[i] == nullptr ? "none" : seconds[i];
    sentence_rig s;
    ASSERT_TRUE(s.initialised);
    if (seconds[i] == nullptr) {
      ASSERT_NE(s.begin_session(kMulti), nullptr);
    } else {
      ASSERT_NE(s.session(kMulti, "hello world#big dog"), nullptr);
      EXPECT_EQ(s.set_reference(seconds[i]), 1) << name;
      EXPECT_EQ(code(), codes[i]) << name;
    }
    s.rig.fakes.channels.path_source = [](const std::string&) { return path_of({say("the"), say("cat")}); };
    EXPECT_EQ(s.process(sentence_rig::audio(1200)), 0) << name;
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 1) << name;
    EXPECT_EQ(code(), 100003) << name;
    const auto doc = s.result();
    EXPECT_EQ(head_of(doc), "acc=0.00 flu=-1.00 comp=0.00 score=0.00 sid=-1 rid=-1") << name;
    EXPECT_TRUE(doc["words"].is_null()) << name;
  }
}

}  // namespace

namespace {

// The next reference may be set before the last evaluation's result is read: that result
// still reports the words of the candidate it chose, a user-defined word (hao3 written,
// read as its sound-alike hao4) in the user's text and a plain hao4 as itself, whatever
// the new reference holds at that position.
TEST(MultiSentenceMode, ResultReadAfterTheNextReferenceKeepsItsOwnWords) {
  const std::string hao = "\xBA\xC3", hao4 = "\xBA\xC5", shi = "\xCA\xC7";  // hao3, hao4, shi4 (GBK)
  const std::string hao_utf8 = "\xE5\xA5\xBD", hao4_utf8 = "\xE5\x8F\xB7";
  struct Case {
    std::string evaluated, next, word;
  };
  const Case cases[] = {
      {shi + "|" + hao + "{::pron{hao4}}", hao + "{::pron{hao4}}|" + shi, hao_utf8},
      {shi + "|" + hao4, shi + "|" + hao + "{::pron{hao4}}", hao4_utf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.evaluated + " then " + c.next);
    yk_test::host_rig rig(1, false);
    yk_test::add_hao_shi_words(rig);
    ASSERT_EQ(rig.init(), 0);
    void* h = rig.open();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, kMulti, nullptr), 0);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_BeginSession(h), 0);
    ASSERT_EQ(yk_test::set_reference_on(h, c.evaluated, nullptr), 0) << code();
    rig.fakes.channels.paths = {path_of({{hao4, {"h", "ao4"}, 1.0f, 10}})};
    const std::string pcm = sentence_rig::audio(600);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_Process(h, pcm.data(), pcm.size()), 0);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(h), 0) << code();
    ASSERT_EQ(yk_test::set_reference_on(h, c.next, nullptr), 0) << code();
    const auto doc = yk_test::result_on(h);
    ASSERT_TRUE(doc["words"].is_array()) << doc.dump();
    ASSERT_EQ(doc["words"].size(), 1u);
    EXPECT_EQ(doc["words"][0]["word"], c.word);
    EXPECT_EQ(doc["sentence_id"], 1);
  }
}

}  // namespace
