// The word mode through the exports over the real engine base and scripted fakes: one
// best path per decode (first pass, best-similar forced alignment, reference forced
// alignment, span re-decode), results read back from the JSON document.
//
// Expected accuracies are worked by hand: with the default coefficient 3.5 and 4 age
// sections the weight is ((3.5 - 4) 4.5 - 2.5 x 2.5) / (1 - 4) = 2.8333, and a phone
// scores 100 atan(w x conf per frame) / (pi / 2):
//   factor 1.0 (w 2.8333): conf 0.2 -> 32.82, 0.5 -> 60.87, 0.8 -> 73.55, 1.0 -> 78.40
//   factor 0.5 (w 1.4167): conf 0.2 -> 17.58, 0.5 -> 39.23, 0.8 -> 53.97, 1.0 -> 60.87
// Spans: the reference alignment's word at frames b-e gives the span
// [(b - 6) x 320, (e + 6) x 320) bytes with the default 60-ms paddings.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/sentence_rig.h"
#include "text/english_comparer.h"

namespace {

using yk_test::best_path;
using yk_test::head_of;
using yk_test::path_of;
using yk_test::say;
using yk_test::sentence_rig;
using yk_test::words_of;

int code() { return MINGW_YK_VOICE_ASR_PronEval_ErrorCode(); }

constexpr int kWord = 0;

// A recognised word the English comparer finds at most 0.1 similar to "cat" (long, no
// letter in common), unlike "bag" (see BestSimilarPremise).
const yk_test::spoken kUnlike = {"mississippi", {"m", "ih", "s", "ih"}, 1.0f, 10};

struct word_case {
  const char* name;
  const char* reference;
  bool merge;
  std::vector<int> chunks_ms;  // audio handed over, chunk by chunk
  std::vector<best_path> paths;
  std::size_t decodes;
  std::string head;
  std::vector<std::string> words;
};

// Runs one evaluation; the rig stays for the caller's further checks.
void run(sentence_rig& s, const word_case& c) {
  ASSERT_TRUE(s.initialised);
  ASSERT_NE(s.session(kWord, c.reference, c.merge), nullptr) << c.name << " code " << code();
  for (const auto& p : c.paths) s.rig.fakes.channels.paths.push_back(p);
  s.rig.fakes.journal.clear();
  unsigned seed = 1;
  for (int ms : c.chunks_ms) EXPECT_EQ(s.process(sentence_rig::audio(ms, seed++)), 0) << c.name;
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << c.name << " code " << code();
}

TEST(WordMode, GoldenDocuments) {
  const std::string one = "acc=78.40 flu=1.00 comp=1.00 score=78.40 sid=-1 rid=-1";
  const word_case cases[] = {
      {"merge: found in the first pass, the span re-decode scores best",
       "cat",
       true,
       {1200},
       {path_of({say("the"), say("cat", 0.5f)}), path_of({say("cat", 0.8f)}, 20), path_of({say("cat")}, 6)},
       3,
       one,
       {"cat/cat_0 0 200-500 78.40 [k:78.40 ae:78.40 t:78.40 ]"}},
      {"merge: the first pass (factor 0.5) beats a weaker span re-decode",
       "cat",
       true,
       {1200},
       {path_of({say("the"), say("cat", 0.5f)}), path_of({say("cat", 0.8f)}, 20), path_of({say("cat", 0.2f)}, 6)},
       3,
       "acc=39.23 flu=1.00 comp=1.00 score=39.23 sid=-1 rid=-1",
       {"cat/cat_0 0 200-500 39.23 [k:39.23 ae:39.23 t:39.23 ]"}},
      {"merge: a similar word is replaced by the reference and force-aligned",
       "cat",
       true,
       {1200},
       {path_of({say("the"), say("bag", 0.5f)}), path_of({say("the"), say("cat", 0.5f)}),
        path_of({say("cat", 0.8f)}, 20), path_of({say("cat", 0.2f)}, 6)},
       4,
       "acc=39.23 flu=1.00 comp=1.00 score=39.23 sid=-1 rid=-1",
       {"cat/cat_0 0 200-500 39.23 [k:39.23 ae:39.23 t:39.23 ]"}},
      {"merge: nothing similar, straight to the reference alignment (span from 340 ms)",
       "cat",
       true,
       {1200},
       {path_of({kUnlike}), path_of({say("cat", 0.8f)}, 40), path_of({say("cat")}, 6)},
       3,
       one,
       {"cat/cat_0 0 400-700 78.40 [k:78.40 ae:78.40 t:78.40 ]"}},
      {"long recording: 6 s reached by the last chunk, first pass only at factor 1",
       "cat",
       true,
       {5000, 1000},
       {path_of({say("the"), say("cat", 0.5f)})},
       1,
       "acc=60.87 flu=1.00 comp=1.00 score=60.87 sid=-1 rid=-1",
       {"cat/cat_0 0 200-500 60.87 [k:60.87 ae:60.87 t:60.87 ]"}},
      {"5.9 s counts as 5 s: fine path",
       "cat",
       true,
       {5000, 900},
       {path_of({say("the"), say("cat", 0.5f)}), path_of({say("cat", 0.8f)}, 20), path_of({say("cat")}, 6)},
       3,
       one,
       {"cat/cat_0 0 200-500 78.40 [k:78.40 ae:78.40 t:78.40 ]"}},
      {"merge off: one decode against the reference network at factor 1",
       "cat",
       false,
       {1200},
       {path_of({say("cat", 0.5f)})},
       1,
       "acc=60.87 flu=1.00 comp=1.00 score=60.87 sid=-1 rid=-1",
       {"cat/cat_0 0 0-300 60.87 [k:60.87 ae:60.87 t:60.87 ]"}},
  };
  for (const word_case& c : cases) {
    sentence_rig s;
    run(s, c);
    EXPECT_EQ(s.decodes(), c.decodes) << c.name;
    EXPECT_TRUE(s.rig.fakes.channels.paths.empty()) << c.name;
    const auto doc = s.result();
    EXPECT_EQ(head_of(doc), c.head) << c.name;
    EXPECT_EQ(words_of(doc), c.words) << c.name;
    // A second read lends the same, already scaled record.
    EXPECT_EQ(s.result(), doc) << c.name;
  }
}

// Merging decides the channel set-up: an adaptation grammar over the free recognition,
// or the reference network with the big language model off.
TEST(WordMode, SetUpFollowsMerging) {
  for (bool merge : {true, false}) {
    sentence_rig s;
    ASSERT_TRUE(s.initialised);
    s.rig.fakes.journal.clear();
    ASSERT_NE(s.session(kWord, "cat", merge), nullptr) << merge;
    EXPECT_EQ(s.rig.fakes.calls("child rnn net[").size(), merge ? 0u : 1u) << merge;
    EXPECT_EQ(s.rig.fakes.calls("mixed rnn gram[cat ]").size(), merge ? 1u : 0u) << merge;
    EXPECT_EQ(s.rig.fakes.calls("start rnn").size(), 1u) << merge;
  }
}

// The similarities the replacement cases rely on, from the English comparer itself.
TEST(WordMode, BestSimilarPremise) {
  sentence_rig s;
  ASSERT_TRUE(s.initialised);
  const auto similarity = yk_asr_txt_pron_eval::English_Comparer::Instance()->Comp2();
  yk_asr_pronunciation_evaluate::word_t cat, bag, unlike;
  cat.word = "cat";
  cat.prons = yk_test::prons_of({"k ae t"});
  bag.word = "bag";
  bag.prons = yk_test::prons_of({"b ae g"});
  unlike.word = kUnlike.word;
  unlike.prons = yk_test::prons_of({"m ih s ih"});
  EXPECT_GT(similarity(bag, cat), 0.1f);
  EXPECT_LE(similarity(unlike, cat), 0.1f);
}

TEST(WordMode, ReferenceRejections) {
  struct Case {
    const char* reference;
    int code;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {"cat dog", 100015, {}},
      {",", 100003, {}},
      {"zebra", 100004, {"zebra"}},
  };
  for (const Case& c : cases) {
    sentence_rig s;
    ASSERT_TRUE(s.initialised);
    ASSERT_NE(s.begin_session(kWord), nullptr);
    EXPECT_EQ(s.set_reference(c.reference), 1) << c.reference;
    EXPECT_EQ(code(), c.code) << c.reference;
  }
}

// A word spelled by the grapheme-to-phoneme fallback is accepted and reported; matched on
// the merge path it is tagged 4, while the simple path keeps the match tag.
TEST(WordMode, GraphemeToPhonemeWordIsListedAndTagged) {
  for (bool merge : {true, false}) {
    sentence_rig s;
    ASSERT_TRUE(s.initialised);
    s.rig.fakes.w2p.g2p.insert("blorp");
    std::vector<std::string> listed;
    ASSERT_NE(s.session(kWord, "blorp", merge, &listed), nullptr) << merge;
    EXPECT_EQ(listed, std::vector<std::string>{"blorp"});
    s.rig.fakes.channels.paths.push_back(path_of({say("blorp")}));
    if (merge) {  // reference alignment and re-decode
      s.rig.fakes.channels.paths.push_back(path_of({say("blorp")}, 0));
      s.rig.fakes.channels.paths.push_back(path_of({say("blorp", 0.2f)}, 0));
    }
    EXPECT_EQ(s.process(sentence_rig::audio(1200)), 0);
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0);
    const auto doc = s.result();
    ASSERT_TRUE(doc["words"].is_array()) << merge;
    EXPECT_EQ(doc["words"][0]["tag"], merge ? 4 : 0) << merge;
  }
}

TEST(WordMode, NoSpeechGivesTheEmptyResult) {
  sentence_rig s;
  ASSERT_TRUE(s.initialised);
  s.rig.fakes.vad.speech_block = 1000;
  ASSERT_NE(s.session(kWord, "cat"), nullptr);
  EXPECT_EQ(s.process(sentence_rig::audio(1200)), 0);
  log_capture log;
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0);
  EXPECT_EQ(code(), 100017);
  EXPECT_TRUE(log.contains("end_session vad not detected speak")) << log.all();
  const auto doc = s.result();
  EXPECT_EQ(head_of(doc), "acc=0.00 flu=-1.00 comp=0.00 score=0.00 sid=-1 rid=-1");
  EXPECT_TRUE(doc["words"].is_null());
}

// The calls come in any order: a session whose reference was refused may still be fed
// and ended, and a recognition left running (after a session without speech) decodes.
// With no reference word there is nothing to compare or align: EndSession refuses the
// session (100003) and the result stays empty.
TEST(WordMode, RefusedReferenceThenDecodedSpeechGivesTheEmptyResult) {
  sentence_rig s;
  ASSERT_TRUE(s.initialised);
  ASSERT_NE(s.begin_session(kWord), nullptr);
  EXPECT_EQ(s.set_reference(""), 1);
  EXPECT_EQ(code(), 100003);
  s.rig.fakes.channels.paths.push_back(path_of({say("the"), say("bag", 0.5f)}));
  EXPECT_EQ(s.process(sentence_rig::audio(1200)), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 1);
  EXPECT_EQ(code(), 100003);
  const auto doc = s.result();
  EXPECT_EQ(head_of(doc), "acc=0.00 flu=-1.00 comp=0.00 score=0.00 sid=-1 rid=-1");
  EXPECT_TRUE(doc["words"].is_null());
}

TEST(WordMode, AudioLimitRejectsTheChunkAfterTheOneThatCrossesIt) {
  sentence_rig s;
  ASSERT_TRUE(s.initialised);
  ASSERT_NE(s.session(kWord, "cat"), nullptr);
  EXPECT_EQ(s.process(sentence_rig::audio(5000)), 0);
  EXPECT_EQ(s.process(sentence_rig::audio(1000, 2)), 0);  // 5 s before it: accepted
  EXPECT_EQ(s.process(sentence_rig::audio(100, 3)), 1);
  EXPECT_EQ(code(), 100105);
}

// The worked numbers: one phone per confidence 0.2, 0.5, 0.8 and 1.0 per frame, at
// factor 1 (merge off) and at factor 0.5 (first pass kept when the reference alignment
// finds nothing: two decodes).
TEST(WordMode, WorkedPhoneScores) {
  struct Case {
    bool merge;
    std::size_t decodes;
    std::string phones;
  };
  const Case cases[] = {
      {false, 1, "[hh:32.82 ax:60.87 l:73.55 ow:78.40 ]"},
      {true, 2, "[hh:17.58 ax:39.23 l:53.97 ow:60.87 ]"},
  };
  for (const Case& c : cases) {
    sentence_rig s;
    ASSERT_TRUE(s.initialised);
    ASSERT_NE(s.session(kWord, "hello", c.merge), nullptr);
    // Cumulative scores 2, 7, 15, 25 over phones of 10 frames; the label before the last.
    s.rig.fakes.channels.paths.push_back({{"x-hh+y", 10, 2.0f, 1}, {"x-ax+y", 20, 7.0f, 1}, {"x-l+y", 30, 15.0f, 1},
                                          {"hello", 30, 15.0f, 0}, {"x-ow+y", 40, 25.0f, 1}});
    s.rig.fakes.channels.paths.push_back({});  // the reference alignment finds nothing
    s.rig.fakes.journal.clear();
    EXPECT_EQ(s.process(sentence_rig::audio(1200)), 0);
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0);
    EXPECT_EQ(code(), 0) << "a result clears the passes' codes";
    EXPECT_EQ(s.decodes(), c.decodes);
    const auto words = words_of(s.result());
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].substr(words[0].find('[')), c.phones) << c.merge;
  }
}

// The score coefficient moves the weight between 4.5 (coefficient 1) and 2.5 (the number
// of age sections): a phone of confidence 1 scores 100 atan(4.5) / (pi / 2) = 86.08,
// 100 atan(3.8333) / (pi / 2) = 83.75 at 2, and 100 atan(2.5) / (pi / 2) = 75.78 at 4.
TEST(WordMode, ScoreCoefficientInterpolatesTheWeight) {
  const std::pair<const char*, const char*> cases[] = {{"1", "86.08"}, {"2", "83.75"}, {"4", "75.78"}};
  for (const auto& [coefficient, score] : cases) {
    sentence_rig s;
    ASSERT_TRUE(s.initialised);
    ASSERT_NE(s.session(kWord, "cat", false), nullptr);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(s.h, 11, coefficient), 0);
    s.rig.fakes.channels.paths.push_back(path_of({say("cat")}));
    EXPECT_EQ(s.process(sentence_rig::audio(1200)), 0);
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0);
    EXPECT_EQ(yk_test::num(s.result()["pron_accuracy"]), score) << coefficient;
  }
}

// Speech detected at byte 32000 (100 frames): a phone at frames 12 to 20 of the
// recognition reports 1120 to 1200 ms.
TEST(WordMode, TimesCountFromTheSpeechStart) {
  sentence_rig s;
  ASSERT_TRUE(s.initialised);
  s.rig.fakes.vad.speech_block = 5;
  ASSERT_NE(s.session(kWord, "cat", false), nullptr);
  s.rig.fakes.channels.paths.push_back(path_of({say("cat", 1.0f, 8)}, 12));
  EXPECT_EQ(s.process(sentence_rig::audio(1500)), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0);
  const auto doc = s.result();
  ASSERT_TRUE(doc["words"].is_array());
  const auto& w = doc["words"][0];
  EXPECT_EQ(w["mbtm"], 1120);
  EXPECT_EQ(w["metm"], 1360);
  EXPECT_EQ(w["phones"][0]["mbtm"], 1120);
  EXPECT_EQ(w["phones"][0]["metm"], 1200);
}

// A phone of no frames counts as one frame: its score stays a number.
TEST(WordMode, ZeroFramePhoneScoresAsOneFrame) {
  sentence_rig s;
  ASSERT_TRUE(s.initialised);
  ASSERT_NE(s.session(kWord, "cat", false), nullptr);
  s.rig.fakes.channels.paths.push_back(
      {{"x-k+y", 10, 10.0f, 1}, {"x-ae+y", 10, 10.5f, 1}, {"cat", 10, 10.5f, 0}, {"x-t+y", 20, 20.5f, 1}});
  EXPECT_EQ(s.process(sentence_rig::audio(1200)), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0);
  EXPECT_EQ(words_of(s.result()), std::vector<std::string>{"cat/cat_0 0 0-200 72.56 [k:78.40 ae:60.87 t:78.40 ]"});
}

// A reference set while speech is under way starts the recognition again: the channel
// holds the audio from that moment (1200 ms, 120 frames, into the session). The reference
// alignment's word at frames 20-50 of it gives the span from (120 + 14) x 320 = 42880
// bytes, 13440 long, whose re-decode has the word at frames 6-36: 1400-1700 ms.
TEST(WordMode, ReferenceSetDuringSpeechCountsFromTheRestart) {
  sentence_rig s;
  ASSERT_TRUE(s.initialised);
  ASSERT_NE(s.session(kWord, "cat"), nullptr);
  EXPECT_EQ(s.process(sentence_rig::audio(1200, 1)), 0);
  ASSERT_EQ(s.set_reference("cat"), 0) << code();
  s.rig.fakes.channels.paths = {path_of({say("the"), say("cat", 0.5f)}), path_of({say("cat", 0.8f)}, 20),
                                path_of({say("cat")}, 6)};
  EXPECT_EQ(s.process(sentence_rig::audio(1200, 2)), 0);
  s.rig.fakes.journal.clear();
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << code();
  EXPECT_EQ(s.decodes(), 3u);
  EXPECT_EQ(s.rig.fakes.calls("add_data"), std::vector<std::string>{"add_data rnn 13440"});
  EXPECT_EQ(words_of(s.result()), std::vector<std::string>{"cat/cat_0 0 1400-1700 78.40 [k:78.40 ae:78.40 t:78.40 ]"});
}

// The re-decoded span never reaches past the audio: a length running over the end is cut
// there; a begin beyond it leaves nothing to decode (100107 logged, first pass kept).
TEST(WordMode, SpeechSpanIsClampedToTheAudio) {
  struct Case {
    const char* name;
    int begin_frame;  // of the reference alignment's word
    std::size_t decodes;
    const char* span_bytes;  // what the re-decode receives
  };
  // 1200 ms = 38400 bytes. Frames 100-130: span from 94 x 320 = 30080, 13440 long, cut
  // to 8320. Frames 200-230: begins at 62080, past the end.
  const Case cases[] = {{"length cut", 100, 3, "add_data rnn 8320"}, {"begin past the end", 200, 2, nullptr}};
  for (const Case& c : cases) {
    sentence_rig s;
    ASSERT_TRUE(s.initialised);
    ASSERT_NE(s.session(kWord, "cat"), nullptr);
    s.rig.fakes.channels.paths.push_back(path_of({say("cat", 0.5f)}));
    s.rig.fakes.channels.paths.push_back(path_of({say("cat")}, c.begin_frame));
    s.rig.fakes.channels.paths.push_back(path_of({say("cat", 0.2f)}, 6));
    EXPECT_EQ(s.process(sentence_rig::audio(1200)), 0);
    s.rig.fakes.journal.clear();
    log_capture log;
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << c.name;
    EXPECT_EQ(s.decodes(), c.decodes) << c.name;
    const auto adds = s.rig.fakes.calls("add_data");
    if (c.span_bytes != nullptr) {
      EXPECT_EQ(adds, std::vector<std::string>{c.span_bytes}) << c.name;
    } else {
      EXPECT_TRUE(adds.empty()) << c.name;
      EXPECT_TRUE(log.contains("not find speak speak data")) << log.all();
    }
    EXPECT_EQ(yk_test::num(s.result()["pron_accuracy"]), "39.23") << c.name;
  }
}

}  // namespace

namespace {

// Stress with the fake aligner and feature frames. The word matched at 200-500 ms
// (frames 20-50) gives the span [140 ms, 560 ms): 4480 bytes in, 13440 long, 14 frames of
// offset. The aligner cuts it into sil 0-80, k 80-150, ae 150-290, t 290-380 ms, so the
// phones move to 220-290, 290-430 and 430-520. The dictionary stresses "ae".
// Pitch 100 over frames 15-29 (ae): every phone's best window (shifted at most 10 frames)
// reaches 100 against a word level of 0.99 x 100, so all are detected and the dictionary
// keeps the detection on its stressed vowel. Pitch only over frames 0-3: k's best window
// (frames 0-5) means 66.7 against 0.99 x 400 / 6 = 66, ae and t find none: ae is stressed
// but not detected.
TEST(WordMode, StressOfAnEnglishWord) {
  struct Case {
    const char* name;
    int first, last;  // frames of pitch 100
    bool detected;
  };
  const Case cases[] = {{"pitch on the vowel", 15, 29, true}, {"pitch before the vowel", 0, 3, false}};
  for (const Case& c : cases) {
    sentence_rig s(false);
    s.rig.kit.resources["stress_words"] = "cat k-ae-t k-'\xC3\xA6-t\n";
    s.rig.kit.resources["stress_consonants"] = "k k\nt t\n";
    ASSERT_EQ(s.rig.init(), 0);
    s.initialised = true;
    s.rig.aligner->units = {{0, 80, "sil"}, {80, 150, "k"}, {150, 290, "ae"}, {290, 380, "t"}};
    for (int t = 0; t < 42; ++t) s.rig.features->add_frame(10.0f, t >= c.first && t <= c.last ? 100.0f : 0.0f);
    run(s, {c.name,
            "cat",
            true,
            {1200},
            {path_of({say("the"), say("cat", 0.5f)}), path_of({say("cat", 0.8f)}, 20), path_of({say("cat")}, 6)},
            3,
            "",
            {}});
    EXPECT_EQ(s.rig.aligner->last_bytes, 13440u) << c.name;
    EXPECT_EQ(s.rig.aligner->last_phones, (std::vector<std::vector<std::string>>{{"k", "ae", "t"}})) << c.name;
    const auto doc = s.result();
    ASSERT_TRUE(doc["words"].is_array()) << c.name;
    const auto& w = doc["words"][0];
    EXPECT_EQ(w["mbtm"], 220) << c.name;
    EXPECT_EQ(w["metm"], 520) << c.name;
    const int times[3][2] = {{220, 290}, {290, 430}, {430, 520}};
    for (int i = 0; i < 3; ++i) {
      const auto& p = w["phones"][i];
      EXPECT_EQ(p["mbtm"], times[i][0]) << c.name << i;
      EXPECT_EQ(p["metm"], times[i][1]) << c.name << i;
      EXPECT_EQ(p["stress"], i == 1) << c.name << i;
      EXPECT_EQ(p["stress_detected"], i == 1 && c.detected) << c.name << i;
    }
  }
}

// Stress detection that fails after the aligner has cut the span (no feature frames)
// leaves the word as scored: the recognised session times, no stress detected.
TEST(WordMode, FailedStressDetectionKeepsTheRecognisedTimes) {
  sentence_rig s(false);
  s.rig.kit.resources["stress_words"] = "cat k-ae-t k-'\xC3\xA6-t\n";
  s.rig.kit.resources["stress_consonants"] = "k k\nt t\n";
  ASSERT_EQ(s.rig.init(), 0);
  s.initialised = true;
  s.rig.aligner->units = {{0, 80, "sil"}, {80, 150, "k"}, {150, 290, "ae"}, {290, 380, "t"}};
  s.rig.features->extract_result = 1;
  run(s, {"features fail",
          "cat",
          true,
          {1200},
          {path_of({say("the"), say("cat", 0.5f)}), path_of({say("cat", 0.8f)}, 20), path_of({say("cat")}, 6)},
          3,
          "",
          {}});
  EXPECT_EQ(s.rig.aligner->last_bytes, 13440u);
  const auto doc = s.result();
  ASSERT_TRUE(doc["words"].is_array());
  const auto& w = doc["words"][0];
  EXPECT_EQ(w["mbtm"], 200);
  EXPECT_EQ(w["metm"], 500);
  for (int i = 0; i < 3; ++i) {
    const auto& p = w["phones"][i];
    EXPECT_EQ(p["mbtm"], 200 + 100 * i) << i;
    EXPECT_EQ(p["metm"], 300 + 100 * i) << i;
    EXPECT_EQ(p["stress_detected"], false) << i;
  }
}

// Chinese words carry no stress: the aligner is never asked and both flags stay clear.
TEST(WordMode, ChineseWordHasNoStress) {
  yk_test::host_rig rig(1, false);
  rig.kit.keys["score.scale"] = "100";
  rig.kit.resources["fluency"] = "zh 0.1 0.05\nong1 0.1 0.05\n";
  const std::string zhong = "\xD6\xD0";
  rig.fakes.w2p.dict[zhong] = {"zh ong1"};
  rig.fakes.w2p.splits[zhong] = {{zhong, "zh ong1"}};
  rig.fakes.vad.block_bytes = 6400;
  rig.aligner->units = {{0, 80, "sil"}, {80, 150, "zh"}, {150, 290, "ong1"}};
  rig.features->add_frames(42, 10.0f, 100.0f);
  ASSERT_EQ(rig.init(), 0);
  void* h = rig.open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, kWord, nullptr), 0);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_BeginSession(h), 0);
  const char* out = nullptr;
  std::uint64_t len = 0;
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, zhong.data(), zhong.size(), &out, &len), 0) << code();
  const yk_test::spoken said = {zhong, {"zh", "ong1"}, 1.0f, 10};
  rig.fakes.channels.paths.push_back(path_of({said}));
  rig.fakes.channels.paths.push_back(path_of({said}, 20));
  rig.fakes.channels.paths.push_back(path_of({said}, 6));
  const std::string pcm = sentence_rig::audio(1200);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_Process(h, pcm.data(), pcm.size()), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(h), 0) << code();
  const char* json = nullptr;
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetResult(h, &json, &len), 0);
  const auto doc = nlohmann::json::parse(std::string(json, len));
  ASSERT_TRUE(doc["words"].is_array()) << doc.dump();
  EXPECT_EQ(rig.aligner->last_bytes, 0u);
  for (const auto& p : doc["words"][0]["phones"]) {
    EXPECT_EQ(p["stress"], false);
    EXPECT_EQ(p["stress_detected"], false);
  }
}

}  // namespace

namespace {

// A second reference in one session replaces the first one: the user-defined word of the
// first (hao3 spoken as hao4) is not restored into the result of the second (shi4).
TEST(WordMode, SecondReferenceForgetsTheFirstOnesUserWord) {
  const std::string hao = "\xBA\xC3", hao4 = "\xBA\xC5", shi = "\xCA\xC7";  // hao3, hao4, shi4 (GBK)
  yk_test::host_rig rig(1, false);
  yk_test::add_hao_shi_words(rig);
  ASSERT_EQ(rig.init(), 0);
  void* h = rig.open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, kWord, nullptr), 0);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_BeginSession(h), 0);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, 10, "false"), 0);  // one decode, no passes
  ASSERT_EQ(yk_test::set_reference_on(h, hao + "{::pron{hao4}}", nullptr), 0) << code();
  ASSERT_EQ(yk_test::set_reference_on(h, shi, nullptr), 0) << code();
  rig.fakes.channels.paths.push_back(path_of({{shi, {"sh", "i4"}, 1.0f, 10}}));
  const std::string pcm = sentence_rig::audio(1200);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_Process(h, pcm.data(), pcm.size()), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(h), 0) << code();
  const auto doc = yk_test::result_on(h);
  ASSERT_TRUE(doc["words"].is_array()) << doc.dump();
  ASSERT_EQ(doc["words"].size(), 1u);
  EXPECT_EQ(doc["words"][0]["word"], "\xE6\x98\xAF");  // shi4 in UTF-8
}

}  // namespace

namespace {

// A session whose latest reference was rejected, or that never got one, has nothing to
// score: EndSession fails with 100003 whatever the channel still recognises, and the
// result stays empty. (A rejected text must neither be scored nor leave the reference
// list to be read past its end.)
TEST(WordMode, RejectedReferenceIsNotEvaluated) {
  const char* const seconds[] = {",", "cat dog", "zebra", nullptr};  // nullptr: no reference at all
  for (const char* second : seconds) {
    const std::string name = second == nullptr ? "none" : second;
    sentence_rig s;
    ASSERT_TRUE(s.initialised);
    if (second == nullptr) {
      ASSERT_NE(s.begin_session(kWord), nullptr);
    } else {
      ASSERT_NE(s.session(kWord, "cat"), nullptr);
      EXPECT_NE(s.set_reference(second), 0) << name;
    }
    s.rig.fakes.channels.paths.push_back(path_of({say("the"), say("cat", 0.5f)}));
    s.rig.fakes.channels.paths.push_back(path_of({say("cat", 0.8f)}, 20));
    s.rig.fakes.channels.paths.push_back(path_of({say("cat")}, 6));
    EXPECT_EQ(s.process(sentence_rig::audio(1200)), 0) << name;
    log_capture log;
    EXPECT_NE(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << name;
    EXPECT_EQ(code(), 100003) << name;
    EXPECT_TRUE(log.contains("the session has no accepted reference")) << name << log.all();
    const auto doc = s.result();
    EXPECT_EQ(head_of(doc), "acc=0.00 flu=-1.00 comp=0.00 score=0.00 sid=-1 rid=-1") << name;
    EXPECT_TRUE(doc["words"].is_null()) << name;
  }
}

}  // namespace

namespace {

// Random recognitions against the reference "colour" (its spelling "colour", its sound-alike
// "color", and other words), one phone confidence per word from {0.2, 0.5, 1.0} so that
// scores tie often, words of 5 or 10 frames per phone so that tied words differ in time.
// The word mode keeps the best-scored matching word, the earliest of equal ones, under the
// reference's text; the real-time mode with candidates colour|cat|color reports every
// matching word under its first best candidate (colour for both spellings: color ties
// with it), the mean of their scores and the share of candidates found. Expected values
// come from the hand-worked scores of the file head and from frame counting.
TEST(WordMode, RandomRecognitionsChooseTheBestMatchingWordEarliestOnTies) {
  const std::map<float, std::string> kScore = {{0.2f, "32.82"}, {0.5f, "60.87"}, {1.0f, "78.40"}};
  const std::map<float, double> kValue = {{0.2f, 32.8238}, {0.5f, 60.8654}, {1.0f, 78.4008}};
  const char* const kVocabulary[] = {"the", "colour", "color", "cat", "bag"};
  const float kConf[] = {0.2f, 0.5f, 1.0f};
  std::mt19937 random(20261215);
  for (int mode : {kWord, 2}) {
    sentence_rig s;
    ASSERT_TRUE(s.initialised);
    for (int trial = 0; trial < 150; ++trial) {
      const std::string reference = mode == kWord ? "colour" : "colour|cat|color";
      // Merging off: the word mode scores its one decode at factor 1, as the real-time mode.
      ASSERT_NE(s.session(mode, reference, false), nullptr) << code();
      std::vector<yk_test::spoken> said;
      const int n = 1 + static_cast<int>(random() % 5);
      for (int i = 0; i < n; ++i)
        said.push_back(say(kVocabulary[random() % 5], kConf[random() % 3], random() % 2 == 0 ? 5 : 10));
      s.rig.fakes.channels.paths.push_back(path_of(said));

      std::vector<std::string> lines;  // expected words
      std::string best_line;
      double best = -1.0, sum = 0.0;
      bool found[3] = {false, false, false};
      int frame = 0;
      std::string trace;
      for (const yk_test::spoken& w : said) {
        const int end = frame + static_cast<int>(w.phones.size()) * w.frames;
        trace += w.word + "@" + std::to_string(frame) + ":" + kScore.at(w.conf) + " ";
        const bool colour = w.word == "colour" || w.word == "color";
        if (colour || (mode != kWord && w.word == "cat")) {
          const std::string& a = kScore.at(w.conf);
          std::string line = std::string(colour ? "colour/colour_0" : "cat/cat_0") + " 0 " +
                             std::to_string(frame * 10) + "-" + std::to_string(end * 10) + " " + a + " [";
          for (const std::string& p : w.phones) line += p + ":" + a + " ";
          line += "]";
          lines.push_back(line);
          sum += kValue.at(w.conf);
          found[colour ? 0 : 1] = true;
          if (kValue.at(w.conf) > best) {
            best = kValue.at(w.conf);
            best_line = line;
          }
        }
        frame = end;
      }
      EXPECT_EQ(s.process(sentence_rig::audio(250, static_cast<unsigned>(trial) + 1)), 0) << trace;
      EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << trace;
      EXPECT_TRUE(s.rig.fakes.channels.paths.empty()) << trace;
      const auto doc = s.result();
      if (lines.empty()) {
        EXPECT_EQ(head_of(doc), "acc=0.00 flu=-1.00 comp=0.00 score=0.00 sid=-1 rid=-1") << trace;
        continue;
      }
      if (mode == kWord) {
        EXPECT_EQ(words_of(doc), std::vector<std::string>{best_line}) << trace;
        EXPECT_NEAR(doc["pron_accuracy"].get<double>(), best, 0.01) << trace;
        EXPECT_EQ(yk_test::num(doc["pron_completion"]), "1.00") << trace;
      } else {
        EXPECT_EQ(words_of(doc), lines) << trace;
        EXPECT_NEAR(doc["pron_accuracy"].get<double>(), sum / static_cast<double>(lines.size()), 0.01) << trace;
        const double share = ((found[0] ? 1 : 0) + (found[1] ? 1 : 0)) / 3.0;
        EXPECT_NEAR(doc["pron_completion"].get<double>(), share, 1e-5) << trace;
      }
      if (HasFailure()) return;
    }
  }
}

// The next reference may be set before the last evaluation's result is read: that result
// still names the word and key of the reference it was made against.
TEST(WordMode, ResultReadAfterTheNextReferenceKeepsItsOwnWord) {
  sentence_rig s;
  ASSERT_NE(s.session(kWord, "hello"), nullptr) << code();
  s.rig.fakes.channels.path_source = [](const std::string&) { return path_of({say("hello")}); };
  ASSERT_EQ(s.process(sentence_rig::audio(1200)), 0);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << code();
  ASSERT_EQ(s.set_reference("world"), 0) << code();
  const auto doc = s.result();
  ASSERT_TRUE(doc["words"].is_array()) << doc.dump();
  ASSERT_EQ(doc["words"].size(), 1u);
  EXPECT_EQ(doc["words"][0]["word"], "hello");
  EXPECT_EQ(doc["words"][0]["rword"], "hello_0");
}

}  // namespace
