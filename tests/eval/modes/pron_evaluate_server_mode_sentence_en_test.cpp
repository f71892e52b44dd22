// The sentence mode through the exports over the real engine base and scripted fakes:
// one best path per decode (first pass, then each forced alignment), results read back
// from the JSON document. Expected accuracies are worked by hand from the scoring rule:
// weight ((3.5 - 4) 3.8 - 2.5 x 1.8) / (1 - 4) = 2.1333 for the default coefficient,
// phone accuracy 100 atan(2.1333 x conf per frame) / (pi / 2): conf 2.0 -> 85.34,
// 1.0 -> 72.09, 0.5 -> 52.05, 0.25 -> 31.19, 0.2 -> 25.67.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/sentence_rig.h"

namespace {

using yk_test::head_of;
using yk_test::path_of;
using yk_test::say;
using yk_test::sentence_rig;
using yk_test::words_of;

int code() { return MINGW_YK_VOICE_ASR_PronEval_ErrorCode(); }

constexpr int kSentence = 3;

struct golden_case {
  const char* name;
  const char* reference;
  std::vector<yk_test::best_path> paths;  // first pass, then forced alignments
  std::size_t decodes;
  std::string head;
  std::vector<std::string> words;
};

TEST(SentenceMode, GoldenDocuments) {
  const std::string p72 = "72.09", p52 = "52.05";
  const golden_case cases[] = {
      {"all matched: no forced alignment",
       "Hello big world.",
       {path_of({say("hello"), say("big", 0.5f), say("world")})},
       1,
       "acc=66.63 flu=1.00 comp=1.00 score=66.63 sid=-1 rid=-1",
       {"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]",
        "big/big_1 0 400-700 52.05 [b:52.05 ih:52.05 g:52.05 ]",
        "world/world_2 0 700-1100 72.09 [w:72.09 er:72.09 l:72.09 d:72.09 ]"}},
      {"confirmed substitution: scored against the reference word's second forced alignment",
       "hello big world",
       {path_of({say("hello"), say("bag", 0.5f), say("world")}),
        path_of({say("hello"), say("big", 0.25f), say("world")}),
        path_of({say("hello", 2.0f), say("big"), say("world", 2.0f)})},
       3,
       "acc=81.73 flu=1.00 comp=1.00 score=81.73 sid=-1 rid=-1",
       {"hello/hello_0 0 0-400 85.34 [hh:85.34 ax:85.34 l:85.34 ow:85.34 ]",
        "big/big_1 0 400-700 72.09 [b:72.09 ih:72.09 g:72.09 ]",
        "world/world_2 0 700-1100 85.34 [w:85.34 er:85.34 l:85.34 d:85.34 ]"}},
      {"dropped insertion: scored on a decode of the reference alone",
       "hello world",
       {path_of({say("hello"), say("big", 0.5f), say("world")}), path_of({say("hello", 2.0f), say("world")})},
       2,
       "acc=78.72 flu=1.00 comp=1.00 score=78.72 sid=-1 rid=-1",
       {"hello/hello_0 0 0-400 85.34 [hh:85.34 ax:85.34 l:85.34 ow:85.34 ]",
        "world/world_1 0 400-800 72.09 [w:72.09 er:72.09 l:72.09 d:72.09 ]"}},
      {"kept insertion: confident enough, first pass only",
       "hello world",
       {path_of({say("hello"), say("big"), say("world")})},
       1,
       "acc=72.09 flu=1.00 comp=1.00 score=72.09 sid=-1 rid=-1",
       {"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]", "*/* 1 400-700 -1.00 []",
        "world/world_1 0 700-1100 72.09 [w:72.09 er:72.09 l:72.09 d:72.09 ]"}},
      {"reverted deletion: the forced-aligned word scores at least the threshold",
       "hello big world",
       {path_of({say("hello"), say("world")}), path_of({say("hello"), say("big", 0.25f), say("world")})},
       2,
       "acc=60.94 flu=1.00 comp=1.00 score=60.94 sid=-1 rid=-1",
       {"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]",
        "big/big_1 0 400-700 31.19 [b:31.19 ih:31.19 g:31.19 ]",
        "world/world_2 0 700-1100 72.09 [w:72.09 er:72.09 l:72.09 d:72.09 ]"}},
      {"confirmed deletion: below the threshold, scored on a decode without the word",
       "hello big world",
       {path_of({say("hello"), say("world")}), path_of({say("hello"), say("big", 0.2f), say("world")}),
        path_of({say("hello"), say("world")})},
       3,
       "acc=72.09 flu=1.00 comp=0.67 score=64.08 sid=-1 rid=-1",
       {"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]", "big/big_1 2 0-0 -1.00 []",
        "world/world_2 0 400-800 72.09 [w:72.09 er:72.09 l:72.09 d:72.09 ]"}},
      {"spelling judged the same by pronunciation: scored as recognised, reported as written",
       "hello colour",
       {path_of({say("hello"), say("color", 0.5f)})},
       1,
       "acc=62.07 flu=1.00 comp=1.00 score=62.07 sid=-1 rid=-1",
       {"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]",
        "colour/colour_1 0 400-800 52.05 [k:52.05 ah:52.05 l:52.05 er:52.05 ]"}},
  };
  for (const golden_case& c : cases) {
    sentence_rig s;
    ASSERT_TRUE(s.initialised);
    ASSERT_NE(s.session(kSentence, c.reference), nullptr) << c.name << " code " << code();
    for (const auto& p : c.paths) s.rig.fakes.channels.paths.push_back(p);
    s.rig.fakes.journal.clear();
    EXPECT_EQ(s.process(sentence_rig::audio(1200)), 0) << c.name;
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << c.name << " code " << code();
    EXPECT_EQ(s.decodes(), c.decodes) << c.name;
    EXPECT_TRUE(s.rig.fakes.channels.paths.empty()) << c.name;
    const auto doc = s.result();
    EXPECT_EQ(head_of(doc), c.head) << c.name;
    EXPECT_EQ(words_of(doc), c.words) << c.name;
    // A second read lends the same, already scaled record.
    EXPECT_EQ(s.result(), doc) << c.name;
  }
}

// The evaluation takes the simple path (first pass only) in these situations, whatever
// the alignment holds.
TEST(SentenceMode, SimpleEvaluationChoices) {
  struct Case {
    const char* name;
    const char* reference;
    std::map<std::string, std::string> keys;
    bool merge;
    int audio_ms;
    std::vector<yk_test::best_path> paths;
    std::size_t decodes;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"merging off",
       "hello big world",
       {},
       false,
       1200,
       {path_of({say("hello"), say("bag"), say("world")})},
       1,
       {"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]", "big/big_1 3 400-700 -1.00 []",
        "world/world_2 0 700-1100 72.09 [w:72.09 er:72.09 l:72.09 d:72.09 ]"}},
      {"audio longer than the best length",
       "hello big world",
       {{"sentence_mode.input_audio.best_mtm", "5000"}},
       true,
       6000,
       {path_of({say("hello"), say("bag"), say("world")})},
       1,
       {"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]", "big/big_1 3 400-700 -1.00 []",
        "world/world_2 0 700-1100 72.09 [w:72.09 er:72.09 l:72.09 d:72.09 ]"}},
      {"three words, preliminary completion below 0.5",
       "hello big world",
       {},
       true,
       1200,
       {path_of({say("dog")})},
       1,
       {"hello/hello_0 2 0-0 -1.00 []", "big/big_1 3 0-300 -1.00 []", "world/world_2 2 0-0 -1.00 []"}},
      // Every reference has at least -1 words: the completion test applies to two.
      {"negative word limit, two words, preliminary completion 0",
       "big world",
       {{"sentence_mode.completion.fine_eval_words_limit_num", "-1"}},
       true,
       1200,
       {path_of({say("dog")})},
       1,
       {"big/big_0 3 0-300 -1.00 []", "world/world_1 2 0-0 -1.00 []"}},
  };
  for (const Case& c : cases) {
    sentence_rig s(false);
    for (const auto& [k, v] : c.keys) s.rig.kit.keys[k] = v;
    ASSERT_EQ(s.rig.init(), 0) << c.name;
    ASSERT_NE(s.session(kSentence, c.reference, c.merge), nullptr) << c.name;
    for (const auto& p : c.paths) s.rig.fakes.channels.paths.push_back(p);
    s.rig.fakes.journal.clear();
    EXPECT_EQ(s.process(sentence_rig::audio(c.audio_ms)), 0) << c.name;
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << c.name;
    EXPECT_EQ(s.decodes(), c.decodes) << c.name;
    EXPECT_EQ(words_of(s.result()), c.words) << c.name;
  }
}

// Each threshold of the evaluation at equality. A preliminary completion equal to
// "fine_eval_thresh" and a whole-second duration equal to "best_mtm" keep the fine
// evaluation; a forced-aligned deleted word scoring exactly "word.delete_threshold" is
// spoken, an insertion scoring exactly "word.insert_threshold" is kept (a word of
// confidence 0 scores exactly 0), and so is one of exactly "word.insert_min_phones"
// phones; a shorter one (a hesitation named "a" or "the") is dropped whatever its score.
// Before the first and after the last reference word an insertion must also reach
// "word.insert_edge_threshold".
TEST(SentenceMode, ThresholdsDecideAtEquality) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> keys;
    const char* reference;
    std::vector<yk_test::best_path> paths;
    std::size_t decodes;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"preliminary completion 2 of 4 equals the threshold 0.5: both deletions confirmed spoken",
       {},
       "hello big world cat",
       {path_of({say("hello"), say("big")}), path_of({say("hello"), say("big"), say("world"), say("cat")})},
       2,
       {"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]",
        "big/big_1 0 400-700 72.09 [b:72.09 ih:72.09 g:72.09 ]",
        "world/world_2 0 700-1100 72.09 [w:72.09 er:72.09 l:72.09 d:72.09 ]",
        "cat/cat_3 0 1100-1400 72.09 [k:72.09 ae:72.09 t:72.09 ]"}},
      {"one whole second equals best_mtm 1000: the insertion is confirmed away",
       {{"sentence_mode.input_audio.best_mtm", "1000"}},
       "hello world",
       {path_of({say("hello"), say("big", 0.5f), say("world")}), path_of({say("hello"), say("world")})},
       2,
       {"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]",
        "world/world_1 0 400-800 72.09 [w:72.09 er:72.09 l:72.09 d:72.09 ]"}},
      {"deleted word scoring 0 against a delete threshold 0: spoken",
       {{"word.delete_threshold", "0"}},
       "hello big world",
       {path_of({say("hello"), say("world")}), path_of({say("hello"), say("big", 0.0f), say("world")})},
       2,
       {"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]",
        "big/big_1 0 400-700 0.00 [b:0.00 ih:0.00 g:0.00 ]",
        "world/world_2 0 700-1100 72.09 [w:72.09 er:72.09 l:72.09 d:72.09 ]"}},
      {"inserted word scoring 0 against an insert threshold 0: kept",
       {{"word.insert_threshold", "0"}},
       "hello world",
       {path_of({say("hello"), say("big", 0.0f), say("world")})},
       1,
       {"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]", "*/* 1 400-700 -1.00 []",
        "world/world_1 0 700-1100 72.09 [w:72.09 er:72.09 l:72.09 d:72.09 ]"}},
      {"three-phone insertion against word.insert_min_phones 3: kept",
       {{"word.insert_min_phones", "3"}},
       "hello world",
       {path_of({say("hello"), say("big"), say("world")})},
       1,
       {"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]", "*/* 1 400-700 -1.00 []",
        "world/world_1 0 700-1100 72.09 [w:72.09 er:72.09 l:72.09 d:72.09 ]"}},
      {"two-phone insertion at the default minimum 1: kept",
       {},
       "hello world",
       {path_of({say("hello"), say("the"), say("world")})},
       1,
       {"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]", "*/* 1 400-600 -1.00 []",
        "world/world_1 0 600-1000 72.09 [w:72.09 er:72.09 l:72.09 d:72.09 ]"}},
      {"insertion after the last word below word.insert_edge_threshold 0.75: dropped",
       {{"word.insert_edge_threshold", "0.75"}},
       "hello world",
       {path_of({say("hello"), say("world"), say("big")}), path_of({say("hello"), say("world")})},
       2,
       {"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]",
        "world/world_1 0 400-800 72.09 [w:72.09 er:72.09 l:72.09 d:72.09 ]"}},
      {"insertion before the first word below word.insert_edge_threshold 0.75: dropped",
       {{"word.insert_edge_threshold", "0.75"}},
       "hello world",
       {path_of({say("big"), say("hello"), say("world")}), path_of({say("hello"), say("world")})},
       2,
       {"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]",
        "world/world_1 0 400-800 72.09 [w:72.09 er:72.09 l:72.09 d:72.09 ]"}},
      {"the same insertion between the words: the edge threshold does not apply",
       {{"word.insert_edge_threshold", "0.75"}},
       "hello world",
       {path_of({say("hello"), say("big"), say("world")})},
       1,
       {"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]", "*/* 1 400-700 -1.00 []",
        "world/world_1 0 700-1100 72.09 [w:72.09 er:72.09 l:72.09 d:72.09 ]"}},
      {"first-word insertion scoring 0 against edge and insert thresholds 0: kept",
       {{"word.insert_threshold", "0"}, {"word.insert_edge_threshold", "0"}},
       "hello world",
       {path_of({say("big", 0.0f), say("hello"), say("world")})},
       1,
       {"*/* 1 0-300 -1.00 []", "hello/hello_0 0 300-700 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]",
        "world/world_1 0 700-1100 72.09 [w:72.09 er:72.09 l:72.09 d:72.09 ]"}},
      {"two-phone insertion below word.insert_min_phones 3: dropped however well it scores",
       {{"word.insert_min_phones", "3"}},
       "hello world",
       {path_of({say("hello"), say("the"), say("world")}), path_of({say("hello"), say("world")})},
       2,
       {"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]",
        "world/world_1 0 400-800 72.09 [w:72.09 er:72.09 l:72.09 d:72.09 ]"}},
  };
  for (const Case& c : cases) {
    sentence_rig s(false);
    for (const auto& [k, v] : c.keys) s.rig.kit.keys[k] = v;
    ASSERT_EQ(s.rig.init(), 0) << c.name;
    ASSERT_NE(s.session(kSentence, c.reference), nullptr) << c.name;
    for (const auto& p : c.paths) s.rig.fakes.channels.paths.push_back(p);
    s.rig.fakes.journal.clear();
    EXPECT_EQ(s.process(sentence_rig::audio(1200)), 0) << c.name;
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << c.name << " code " << code();
    EXPECT_EQ(s.decodes(), c.decodes) << c.name;
    EXPECT_TRUE(s.rig.fakes.channels.paths.empty()) << c.name;
    EXPECT_EQ(words_of(s.result()), c.words) << c.name;
  }
}

// "hello" and "world" have two variants each: four paths through the reference network
// against a cap of 2. The confirmation keeps the first variants instead of failing and
// leaving the first pass's substitution in the result.
TEST(SentenceMode, ConfirmationKeepsWithinThePronunciationCap) {
  sentence_rig s(false);
  s.rig.kit.keys["dyn_net.max_dyn_net_pron_num"] = "2";
  s.rig.fakes.w2p.dict["hello"] = {"hh ax l ow", "hh eh l ow"};
  s.rig.fakes.w2p.dict["world"] = {"w er l d", "w ao l d"};
  ASSERT_EQ(s.rig.init(), 0);
  ASSERT_NE(s.session(kSentence, "hello big world"), nullptr);
  s.rig.fakes.channels.paths = {path_of({say("hello"), say("bag", 0.5f), say("world")}),
                                path_of({say("hello"), say("big", 0.25f), say("world")}),
                                path_of({say("hello", 2.0f), say("big"), say("world", 2.0f)})};
  s.rig.fakes.journal.clear();
  EXPECT_EQ(s.process(sentence_rig::audio(1200)), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << code();
  EXPECT_EQ(s.decodes(), 3u);
  EXPECT_TRUE(s.rig.fakes.channels.paths.empty());
  EXPECT_EQ(words_of(s.result()),
            (std::vector<std::string>{"hello/hello_0 0 0-400 85.34 [hh:85.34 ax:85.34 l:85.34 ow:85.34 ]",
                                      "big/big_1 0 400-700 72.09 [b:72.09 ih:72.09 g:72.09 ]",
                                      "world/world_2 0 700-1100 85.34 [w:85.34 er:85.34 l:85.34 d:85.34 ]"}));
}

TEST(SentenceMode, TwoWordReferenceIgnoresTheCompletionGate) {
  sentence_rig s;
  ASSERT_NE(s.session(kSentence, "big world"), nullptr);
  s.rig.fakes.channels.paths = {path_of({say("dog")}), path_of({say("big"), say("world")})};
  s.rig.fakes.journal.clear();
  EXPECT_EQ(s.process(sentence_rig::audio(1200)), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0);
  // "dog" for "big" and "world" deleted: one forced alignment of "big world" confirms
  // both although nothing matched.
  EXPECT_EQ(s.decodes(), 2u);
  EXPECT_TRUE(s.rig.fakes.channels.paths.empty());
  EXPECT_EQ(head_of(s.result()), "acc=72.09 flu=1.00 comp=1.00 score=72.09 sid=-1 rid=-1");
}

TEST(SentenceMode, ReferenceTable) {
  std::string fifteen, sixteen;
  for (int i = 0; i < 15; ++i) fifteen += "hello ";
  sixteen = fifteen + "hello";
  struct Case {
    const char* name;
    std::string reference;
    int rc;
    int code;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"exactly the word limit", fifteen, 0, 0, {}},
      {"one word more", sixteen, 1, 100015, {}},
      {"no word", ", .", 1, 100003, {}},
      {"a word nothing knows", "hello zzz", 1, 100004, {"zzz"}},
      {"a grapheme-to-phoneme word is reported", "hello blorp", 0, 0, {"blorp"}},
  };
  for (const Case& c : cases) {
    sentence_rig s;
    s.rig.fakes.w2p.g2p = {"blorp"};
    void* h = s.rig.open();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_BeginSession(h), 0);
    const char* out = nullptr;
    std::uint64_t len = 0;
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, c.reference.data(), c.reference.size(), &out, &len),
              c.rc)
        << c.name;
    EXPECT_EQ(code(), c.code) << c.name;
    if (c.rc == 0) {
      EXPECT_EQ(sentence_rig::words_of_array(std::string(out, len)), c.words) << c.name;
    }
  }
}

// A word limit below 0 in the configuration allows no word: the reference is refused as
// too long in every mode that reads the limit, as the reference check reports it.
TEST(SentenceMode, NegativeWordLimitsRefuseEveryReferenceAsTheCheckSays) {
  struct Case {
    int mode;
    const char* key;
    const char* limit;
    std::string reference;
    int rc, code, check_tag;
  };
  const Case cases[] = {
      {3, "sentence.max_words_num", "-1", "hello world", 1, 100015, 4},
      {3, "sentence.max_words_num", "-2147483648", "hello", 1, 100015, 4},
      {7, "sentence.max_words_num", "-1", "hello world|big cat", 1, 100015, 4},
      {4, "paragrapha.max_words_num", "-1", "hello world|big cat", 1, 100015, 4},
      {3, "sentence.max_words_num", "0", "hello world", 1, 100015, 4},
      {3, "sentence.max_words_num", "2", "hello world", 0, 0, 0},
      {7, "sentence.max_words_num", "2", "hello world|big cat", 0, 0, 0},
      {4, "paragrapha.max_words_num", "2", "hello world|big cat", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.mode) + " " + c.key + "=" + c.limit;
    sentence_rig s(false);
    s.rig.kit.keys[c.key] = c.limit;
    ASSERT_EQ(s.rig.init(), 0) << what;
    ASSERT_NE(s.begin_session(c.mode), nullptr) << what;
    const char* out = nullptr;
    std::uint64_t len = 0;
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_CheckReferenceText(s.h, c.reference.data(), c.reference.size(), &out, &len),
              0)
        << what;
    ASSERT_NE(out, nullptr) << what;
    EXPECT_EQ(nlohmann::json::parse(std::string(out, len)).at("tag"), c.check_tag) << what;
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(s.h, c.reference.data(), c.reference.size(), &out, &len),
              c.rc)
        << what;
    EXPECT_EQ(code(), c.code) << what;
  }
}

TEST(SentenceMode, MergePathAdaptsAndUserOffPathBuildsTheReferenceNetwork) {
  sentence_rig s;
  ASSERT_NE(s.session(kSentence, "hello world"), nullptr);
  EXPECT_TRUE(s.rig.fakes.calls("child rnn net[").empty());
  ASSERT_EQ(s.rig.fakes.calls("mixed rnn gram[").size(), 1u);
  EXPECT_EQ(s.rig.fakes.calls("mixed rnn gram[hello world ]").size(), 1u);

  sentence_rig off;
  ASSERT_NE(off.session(kSentence, "hello world", false), nullptr);
  const auto child = off.rig.fakes.calls("child rnn net[");
  ASSERT_EQ(child.size(), 1u);
  EXPECT_NE(child[0].find("hello:hello_0"), std::string::npos);
}

// A second reference of the session that merges must not decode against the network the
// first one installed with the big language model off.
TEST(SentenceMode, MergingReferenceAfterANetworkOneDecodesWithTheBigModel) {
  struct Case {
    int mode;
    const char* first;
    const char* second;
  };
  for (const Case& c : {Case{kSentence, "hello", "hello world"}, Case{0, "cat", "dog"}}) {
    sentence_rig s;
    ASSERT_NE(s.session(c.mode, c.first, false), nullptr) << c.mode;
    ASSERT_NE(s.rig.fakes.channels.child_net["rnn"], "") << c.mode;
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(s.h, 10, "true"), 0);
    ASSERT_EQ(s.set_reference(c.second), 0) << c.mode;
    EXPECT_EQ(s.rig.fakes.channels.child_net["rnn"], "") << c.mode;
    const auto big_lm = s.rig.fakes.calls("param rnn 20 ");
    ASSERT_FALSE(big_lm.empty()) << c.mode;
    EXPECT_EQ(big_lm.back(), "param rnn 20 true") << c.mode;
    EXPECT_EQ(s.rig.fakes.calls("mixed rnn gram[" + std::string(c.second) + " ]").size(), 1u) << c.mode;
  }
}

TEST(SentenceMode, AudioLimitCountsWholeSecondsBeforeTheChunk) {
  sentence_rig s;
  ASSERT_NE(s.session(kSentence, "hello world"), nullptr);
  EXPECT_EQ(s.process(sentence_rig::audio(10990)), 0);
  EXPECT_EQ(s.process(sentence_rig::audio(10, 2)), 0);  // 10.99 s buffered: accepted
  EXPECT_EQ(s.process(sentence_rig::audio(10, 3)), 1);  // 11.0 s buffered: refused
  EXPECT_EQ(code(), 100105);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 1);  // 11 whole seconds at the end
  EXPECT_EQ(code(), 100105);

  sentence_rig t;
  ASSERT_NE(t.session(kSentence, "hello world"), nullptr);
  EXPECT_EQ(t.process(sentence_rig::audio(10900)), 0);
  EXPECT_EQ(t.process(sentence_rig::audio(500, 2)), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(t.h), 1);
  EXPECT_EQ(code(), 100105);
}

TEST(SentenceMode, ChunkEndingOnABlockBoundaryLeavesTheLastBlock) {
  sentence_rig s;
  s.rig.fakes.vad.speech_block = 100;
  ASSERT_NE(s.session(kSentence, "hello world"), nullptr);
  s.rig.fakes.journal.clear();
  EXPECT_EQ(s.process(sentence_rig::audio(400)), 0);  // two blocks
  EXPECT_EQ(s.rig.fakes.calls("vad process").size(), 1u);
  EXPECT_EQ(s.process(sentence_rig::audio(1, 2).substr(0, 2)), 0);
  EXPECT_EQ(s.rig.fakes.calls("vad process").size(), 2u);
}

TEST(SentenceMode, SessionWithoutSpeechGivesTheEmptyResult) {
  sentence_rig s;
  s.rig.fakes.vad.speech_block = 100;
  ASSERT_NE(s.session(kSentence, "hello world"), nullptr);
  EXPECT_EQ(s.process(sentence_rig::audio(2000)), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0);
  EXPECT_EQ(code(), 100017);
  const auto doc = s.result();
  EXPECT_EQ(head_of(doc), "acc=0.00 flu=-1.00 comp=0.00 score=0.00 sid=-1 rid=-1");
  EXPECT_TRUE(doc["words"].is_null());
  EXPECT_TRUE(s.rig.fakes.calls("add_data").empty());
}

TEST(SentenceMode, DetectorFailureWhileWaitingFailsTheCall) {
  sentence_rig s;
  ASSERT_NE(s.session(kSentence, "hello world"), nullptr);
  s.rig.fakes.vad.fail_process = true;
  EXPECT_EQ(s.process(sentence_rig::audio(1000)), 1);
  EXPECT_EQ(code(), 200010);
}

TEST(SentenceMode, DetectorOutputMissingFromTheAudioFails) {
  sentence_rig s;
  s.rig.fakes.vad.speech_block = 0;
  ASSERT_NE(s.session(kSentence, "hello world"), nullptr);
  s.rig.fakes.vad.slice_begin = 6400;  // hands out nothing
  log_capture log;
  EXPECT_EQ(s.process(sentence_rig::audio(1000)), 1);
  EXPECT_EQ(code(), 200010);
  EXPECT_TRUE(log.contains("vad process failed,faind begin but no data output"));
}

// Digital silence before speech: the detector's copy of the block where speech begins
// equals the block before it; the speech start is that block, not the audio's first.
TEST(SentenceMode, SpeechStartIsFoundAtTheRecentCopyNotAnEarlierEqualBlock) {
  sentence_rig s;
  s.rig.fakes.vad.speech_block = 1;
  ASSERT_NE(s.session(kSentence, "hello world"), nullptr);
  s.rig.fakes.channels.paths.push_back(path_of({say("hello"), say("world")}));
  s.rig.fakes.journal.clear();
  const std::string pcm = std::string(12800, '\0') + sentence_rig::audio(1000);
  EXPECT_EQ(s.process(pcm), 0);
  // Audio from the second block on went to the channel.
  EXPECT_EQ(s.rig.fakes.calls("add_data rnn " + std::to_string(pcm.size() - 6400)).size(), 1u);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0);
  EXPECT_EQ(words_of(s.result()),
            (std::vector<std::string>{"hello/hello_0 0 200-600 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]",
                                      "world/world_1 0 600-1000 72.09 [w:72.09 er:72.09 l:72.09 d:72.09 ]"}));
}

// A reference set while speech is under way starts the recognition again: the channel
// holds the audio from that moment (1200 ms, 120 frames, into the session), so a word at
// frames 0-30 of the new recognition lies at 1200-1500 ms.
TEST(SentenceMode, ReferenceSetDuringSpeechCountsFromTheRestart) {
  sentence_rig s;
  ASSERT_NE(s.session(kSentence, "cat"), nullptr) << code();
  EXPECT_EQ(s.process(sentence_rig::audio(1200, 1)), 0);
  ASSERT_EQ(s.set_reference("cat"), 0) << code();
  s.rig.fakes.channels.paths = {path_of({say("cat")}), path_of({say("cat")})};
  EXPECT_EQ(s.process(sentence_rig::audio(1200, 2)), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << code();
  EXPECT_EQ(words_of(s.result()), std::vector<std::string>{"cat/cat_0 0 1200-1500 72.09 [k:72.09 ae:72.09 t:72.09 ]"});
}

TEST(SentenceMode, ZeroFramePhoneCountsAsOneFrame) {
  sentence_rig s;
  ASSERT_NE(s.session(kSentence, "cat"), nullptr);
  s.rig.fakes.channels.paths.push_back(
      {{"x-k+y", 10, 10.0f, 1}, {"x-ae+y", 20, 20.0f, 1}, {"cat", 20, 20.0f, 0}, {"x-t+y", 20, 20.5f, 1}});
  EXPECT_EQ(s.process(sentence_rig::audio(1000)), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0);
  const auto doc = s.result();
  EXPECT_EQ(words_of(doc), std::vector<std::string>{"cat/cat_0 0 0-200 65.41 [k:72.09 ae:72.09 t:52.05 ]"});
  EXPECT_EQ(head_of(doc).substr(0, 9), "acc=65.41");
}

TEST(SentenceMode, GraphemeToPhonemeWordIsTaggedOovAndLeftOutOfCompletion) {
  sentence_rig s;
  s.rig.fakes.w2p.g2p = {"blorp"};
  ASSERT_NE(s.session(kSentence, "hello blorp"), nullptr);
  s.rig.fakes.channels.paths.push_back(path_of({say("hello"), say("blorp", 0.5f)}));
  EXPECT_EQ(s.process(sentence_rig::audio(1200)), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0);
  const auto doc = s.result();
  EXPECT_EQ(head_of(doc), "acc=60.96 flu=1.00 comp=1.00 score=60.96 sid=-1 rid=-1");
  EXPECT_EQ(words_of(doc),
            (std::vector<std::string>{"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]",
                                      "blorp/blorp_1 4 400-900 52.05 [b:52.05 l:52.05 ao:52.05 r:52.05 p:52.05 ]"}));
}

TEST(SentenceMode, MiddleResultsWhileStreaming) {
  sentence_rig s;
  ASSERT_NE(s.session(kSentence, "hello big world"), nullptr);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(s.h, 12, "true"), 0);
  s.rig.fakes.channels.paths = {path_of({say("hello"), say("big")}), path_of({say("hello"), say("big")}),
                                path_of({say("hello"), say("big"), say("world")})};
  s.rig.fakes.journal.clear();
  EXPECT_EQ(s.process(sentence_rig::audio(400)), 0);  // speech begins: no middle result
  EXPECT_EQ(s.decodes(), 0u);
  // 800 ms: "big" ends at 700 ms, 100 ms ago: two words are held back.
  EXPECT_EQ(s.process(sentence_rig::audio(400, 2)), 0);
  EXPECT_EQ(head_of(s.result()), "acc=0.00 flu=-1.00 comp=0.00 score=0.00 sid=-1 rid=-1");
  // 1200 ms: 500 ms after "big": both words count, "world" is still to come.
  EXPECT_EQ(s.process(sentence_rig::audio(400, 3)), 0);
  auto doc = s.result();
  EXPECT_EQ(head_of(doc), "acc=72.09 flu=1.00 comp=0.67 score=64.08 sid=-1 rid=-1");
  EXPECT_EQ(words_of(doc).size(), 2u);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0);
  EXPECT_EQ(s.decodes(), 3u);
  doc = s.result();
  EXPECT_EQ(head_of(doc), "acc=72.09 flu=1.00 comp=1.00 score=72.09 sid=-1 rid=-1");
  EXPECT_EQ(words_of(doc).size(), 3u);
}

// A middle result ends at its last matched word, so it holds fewer words than the
// reference; its words still map onto the first reference words: their keys, and the
// written spelling of a word recognised in another spelling.
TEST(SentenceMode, MiddleResultWordsMapOntoTheFirstReferenceWords) {
  sentence_rig s;
  ASSERT_NE(s.session(kSentence, "colour big world"), nullptr);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(s.h, 12, "true"), 0);
  s.rig.fakes.channels.paths = {path_of({say("color"), say("big")}), path_of({say("color"), say("big")})};
  EXPECT_EQ(s.process(sentence_rig::audio(400)), 0);
  EXPECT_EQ(s.process(sentence_rig::audio(400, 2)), 0);  // two words held back
  EXPECT_EQ(s.process(sentence_rig::audio(400, 3)), 0);  // 500 ms after "big": both count
  EXPECT_EQ(words_of(s.result()),
            (std::vector<std::string>{"colour/colour_0 0 0-400 72.09 [k:72.09 ah:72.09 l:72.09 er:72.09 ]",
                                      "big/big_1 0 400-700 72.09 [b:72.09 ih:72.09 g:72.09 ]"}));
}

// A middle result kept as the session's best was made against the reference a later
// SetReferenceText replaces: the final result must not fall back on it. Against
// "the cat" the two words heard after the restart at 1200 ms stand in for the two
// reference words (substitutions, no accuracy), completion 0 / 2.
TEST(SentenceMode, FinalResultFollowsAReferenceReplacedInTheSession) {
  sentence_rig s;
  ASSERT_NE(s.session(kSentence, "hello big world"), nullptr);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(s.h, 12, "true"), 0);
  s.rig.fakes.channels.path_source = [](const std::string&) { return path_of({say("hello"), say("big")}); };
  EXPECT_EQ(s.process(sentence_rig::audio(400)), 0);
  EXPECT_EQ(s.process(sentence_rig::audio(400, 2)), 0);
  EXPECT_EQ(s.process(sentence_rig::audio(400, 3)), 0);  // best so far: hello, big of three
  ASSERT_EQ(head_of(s.result()), "acc=72.09 flu=1.00 comp=0.67 score=64.08 sid=-1 rid=-1");
  ASSERT_EQ(s.set_reference("the cat"), 0) << code();
  EXPECT_EQ(s.process(sentence_rig::audio(400, 4)), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << code();
  const auto doc = s.result();
  EXPECT_EQ(yk_test::num(doc["pron_completion"]), "0.00");
  EXPECT_EQ(words_of(doc), (std::vector<std::string>{"the/the_0 3 1200-1600 -1.00 []", "cat/cat_1 3 1600-1900 -1.00 []"}));
}

// One rig at a time: a second initialisation while one is alive keeps the first's settings.
TEST(SentenceMode, CompletionWeights) {
  sentence_rig s(false);
  s.rig.kit.keys["sentence_mode.completion.coef_sdi"] = "1-0.5-0";
  ASSERT_EQ(s.rig.init(), 0);
  ASSERT_NE(s.session(kSentence, "hello big world", false), nullptr);
  // hello matched, big substituted (counts fully), world deleted (counts half).
  s.rig.fakes.channels.paths.push_back(path_of({say("hello"), say("bag")}));
  EXPECT_EQ(s.process(sentence_rig::audio(1200)), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0);
  EXPECT_EQ(head_of(s.result()).substr(0, 30), "acc=72.09 flu=1.00 comp=0.83 s");
}

TEST(SentenceMode, NothingMatchedScoresZero) {
  sentence_rig d;
  ASSERT_NE(d.session(kSentence, "hello world", false), nullptr);
  d.rig.fakes.channels.paths.push_back(path_of({say("dog"), say("cat"), say("the")}));
  EXPECT_EQ(d.process(sentence_rig::audio(1200)), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(d.h), 0);
  const auto doc = d.result();
  EXPECT_EQ(doc["pron_completion"].get<double>(), 0.0);
  EXPECT_EQ(doc["score"].get<double>(), 0.0);
  EXPECT_EQ(doc["pron_accuracy"].get<double>(), -1.0);
}

TEST(SentenceMode, ScoreCoefficientChoosesTheWeight) {
  struct Case {
    const char* coefficient;
    const char* accuracy;
  };
  // 100 atan(3.8) / (pi / 2) = 83.62; 100 atan(1.8) / (pi / 2) = 67.72.
  for (const Case& c : {Case{"1", "83.62"}, Case{"4", "67.72"}}) {
    sentence_rig s;
    ASSERT_NE(s.session(kSentence, "hello"), nullptr);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(s.h, 11, c.coefficient), 0);
    s.rig.fakes.channels.paths.push_back(path_of({say("hello")}));
    EXPECT_EQ(s.process(sentence_rig::audio(1000)), 0);
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0);
    EXPECT_EQ(yk_test::num(s.result()["pron_accuracy"]), c.accuracy) << c.coefficient;
  }
}

}  // namespace

namespace {

// A session whose latest reference was rejected, or that never got one, has nothing to
// score: EndSession fails with 100003 although the channel still recognises under the
// earlier reference's set-up, and the result stays empty. With middle results on, none
// is made against the earlier reference while the audio streams in.
TEST(SentenceMode, RejectedReferenceIsNotEvaluated) {
  const std::string sixteen_words = "hello hello hello hello hello hello hello hello hello hello hello hello hello "
                                    "hello hello hello";
  const char* const seconds[] = {",", "zebra", sixteen_words.c_str(), nullptr};  // nullptr: no reference at all
  const int codes[] = {100003, 100004, 100015, 0};
  for (const bool middle : {false, true}) {
    for (std::size_t i = 0; i < std::size(seconds); ++i) {
      const std::string name = (seconds[i] == nullptr ? std::string("none") : seconds[i]) + (middle ? " +middle" : "");
      sentence_rig s;
      ASSERT_TRUE(s.initialised);
      if (seconds[i] == nullptr) {
        ASSERT_NE(s.begin_session(kSentence), nullptr);
      } else {
        ASSERT_NE(s.session(kSentence, "hello big world the cat"), nullptr);
        EXPECT_EQ(s.set_reference(seconds[i]), 1) << name;
        EXPECT_EQ(code(), codes[i]) << name;
      }
      ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(s.h, 12, middle ? "true" : "false"), 0);
      s.rig.fakes.channels.path_source = [](const std::string&) {
        return path_of({say("hello"), say("big"), say("world"), say("the"), say("cat")});
      };
      EXPECT_EQ(s.process(sentence_rig::audio(600)), 0) << name;
      EXPECT_EQ(s.process(sentence_rig::audio(600, 2)), 0) << name;
      EXPECT_TRUE(s.result()["words"].is_null()) << name << ": a middle result";
      log_capture log;
      EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 1) << name;
      EXPECT_EQ(code(), 100003) << name;
      EXPECT_TRUE(log.contains("the session has no accepted reference")) << name << log.all();
      const auto doc = s.result();
      EXPECT_EQ(head_of(doc), "acc=0.00 flu=-1.00 comp=0.00 score=0.00 sid=-1 rid=-1") << name;
      EXPECT_TRUE(doc["words"].is_null()) << name;
    }
  }
}

// A reference whose command block cannot be read is refused by the server before any
// mode sees it (100109); it still replaces the accepted one, so the session has nothing
// to be scored against. Word (0), sentence (3) and multi-sentence (7) modes.
TEST(SentenceMode, UnreadableCommandBlockReplacesTheAcceptedReference) {
  for (const int mode : {0, kSentence, 7}) {
    sentence_rig s;
    ASSERT_TRUE(s.initialised);
    ASSERT_NE(s.session(mode, mode == 0 ? "hello" : "hello big world the cat"), nullptr) << mode;
    EXPECT_EQ(s.set_reference("{::cmd{f_p2l}} hello"), 1) << mode;
    EXPECT_EQ(code(), 100109) << mode;
    s.rig.fakes.channels.path_source = [](const std::string&) {
      return path_of({say("hello"), say("big"), say("world"), say("the"), say("cat")});
    };
    EXPECT_EQ(s.process(sentence_rig::audio(600)), 0) << mode;
    EXPECT_EQ(s.process(sentence_rig::audio(600, 2)), 0) << mode;
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 1) << mode;
    EXPECT_EQ(code(), 100003) << mode;
    const auto doc = s.result();
    EXPECT_TRUE(doc["words"].is_null()) << mode << " " << doc.dump();
  }
}

}  // namespace

namespace {

// The next reference may be set before the last evaluation's result is read: that result
// still names the words and keys of the reference it was made against.
TEST(SentenceMode, ResultReadAfterTheNextReferenceKeepsItsOwnWords) {
  sentence_rig s;
  ASSERT_NE(s.session(kSentence, "hello big world"), nullptr) << code();
  s.rig.fakes.channels.path_source = [](const std::string&) {
    return path_of({say("hello"), say("big"), say("world")});
  };
  ASSERT_EQ(s.process(sentence_rig::audio(1200)), 0);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << code();
  ASSERT_EQ(s.set_reference("the cat dog"), 0) << code();
  const auto doc = s.result();
  std::vector<std::string> names;
  for (const auto& w : doc["words"])
    names.push_back(w["word"].get<std::string>() + "/" + w["rword"].get<std::string>());
  EXPECT_EQ(names, (std::vector<std::string>{"hello/hello_0", "big/big_1", "world/world_2"}));
}

}  // namespace
