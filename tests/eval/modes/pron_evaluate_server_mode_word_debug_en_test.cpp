// The debug word mode through the exports over the real engine base and scripted fakes.
// Every decode of the monophone channel reads one best path, in this order: the first
// pass (reference network), the reference forced alignment, the free phone recognition,
// the re-alignment after locking (when something was locked or dropped), then the forced
// alignments of the fine evaluation.
//
// Phone accuracies are chosen and turned into per-frame confidences by the inverse of the
// scoring curve: acc = atan(w c) / (pi / 2) with w = ((3.5 - 4) 4.5 - (3.5 - 1) 2.5) /
// (1 - 4) = 8.5 / 3 for the default coefficient 3.5 and 4 age sections, so
// c = tan(acc pi / 2) / w. A phone-word is "_" + phone + "_" with that one phone.
//
// Spans: the first pass's phones at frames 20-50 (or 20-60) give the span
// [(20 - 6) x 320, (end + 6) x 320) bytes with the default 60-ms paddings; the speech
// start moves to 4480 bytes = 14 frames, so a later pass's phone at frames b-e reports
// (14 + b) x 10 - (14 + e) x 10 ms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/sentence_rig.h"

namespace {

using yk_test::best_path;
using yk_test::path_of;
using yk_test::sentence_rig;
using yk_test::spoken;

int code() { return MINGW_YK_VOICE_ASR_PronEval_ErrorCode(); }

constexpr int kDebug = 1;
constexpr double kPi = 3.14159265358979323846;

/// A spoken phone-word with accuracy `acc` under the default curve.
spoken ph(const std::string& phone, double acc = 0.9, int frames = 10) {
  const double w = 8.5 / 3.0;
  const double conf = std::tan(acc * kPi / 2.0) / w;
  return {"_" + phone + "_", {phone}, static_cast<float>(conf), frames};
}

/// Phone-words of the given phones, all at `acc`.
std::vector<spoken> phs(const std::vector<std::string>& phones, double acc = 0.9) {
  std::vector<spoken> out;
  for (const auto& p : phones) out.push_back(ph(p, acc));
  return out;
}

const std::vector<std::string> kCat = {"k", "ae", "t"};
const std::vector<std::string> kHello = {"hh", "ax", "l", "ow"};

/// A rig whose word-to-pronunciation service also resolves the phone-words.
struct debug_rig : sentence_rig {
  explicit debug_rig(bool init_now = true) : sentence_rig(false) {
    for (const char* p : {"hh", "ax", "l", "ow", "w", "er", "d", "b", "ih", "g", "ae", "k", "t", "dh", "ah", "ao",
                          "r", "p"})
      rig.fakes.w2p.dict["_" + std::string(p) + "_"] = {p};
    if (init_now) initialised = rig.init() == 0;
  }
};

/// "acc=.. comp=.. score=.." of a document (fluency has tests of its own).
std::string head(const nlohmann::json& doc) {
  return "acc=" + yk_test::num(doc["pron_accuracy"]) + " comp=" + yk_test::num(doc["pron_completion"]) +
         " score=" + yk_test::num(doc["score"]);
}

/// "word tag begin-end acc [phone/rphone:tag:acc@begin-end ...]" of the document's words.
std::vector<std::string> words(const nlohmann::json& doc) {
  std::vector<std::string> out;
  if (!doc["words"].is_array()) return out;
  for (const auto& w : doc["words"]) {
    std::string line = w["word"].get<std::string>() + " " + std::to_string(w["tag"].get<int>()) + " " +
                       std::to_string(w["mbtm"].get<int>()) + "-" + std::to_string(w["metm"].get<int>()) + " " +
                       yk_test::num(w["pron_accuracy"]) + " [";
    if (w["phones"].is_array())
      for (const auto& p : w["phones"])
        line += p["phone"].get<std::string>() + "/" + p["rphone"].get<std::string>() + ":" +
                std::to_string(p["tag"].get<int>()) + ":" + yk_test::num(p["pron_accuracy"]) + "@" +
                std::to_string(p["mbtm"].get<int>()) + "-" + std::to_string(p["metm"].get<int>()) + " ";
    out.push_back(line + "]");
  }
  return out;
}

struct debug_case {
  const char* name;
  const char* reference;
  std::vector<best_path> paths;
  std::size_t decodes;
  std::string head;
  std::vector<std::string> words;
};

void run(debug_rig& s, const char* name, const char* reference, const std::vector<best_path>& paths,
         int audio_ms = 1200) {
  ASSERT_TRUE(s.initialised);
  ASSERT_NE(s.session(kDebug, reference), nullptr) << name << " code " << code();
  for (const auto& p : paths) s.rig.fakes.channels.paths.push_back(p);
  s.rig.fakes.journal.clear();
  EXPECT_EQ(s.process(sentence_rig::audio(audio_ms)), 0) << name;
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << name << " code " << code();
}

// Phone times of a later pass: 10 frames per phone from frame 0, 14 frames of offset.
std::string at(int i) { return std::to_string(140 + 100 * i) + "-" + std::to_string(240 + 100 * i); }

TEST(WordDebugMode, GoldenDocuments) {
  const debug_case cases[] = {
      {"M+: the free recognition repeats the reference, r = 1",
       "cat",
       {path_of(phs(kCat), 20), path_of(phs(kCat)), path_of({ph("k", 0.9), ph("ae", 0.8), ph("t", 0.7)})},
       3,
       "acc=0.80 comp=1.00 score=-1.00",
       {"cat 0 140-440 80.00 [k/k:0:0.90@" + at(0) + " ae/ae:0:0.80@" + at(1) + " t/t:0:0.70@" + at(2) + " ]"}},
      {"0.9, 0.8, 0.7 and a deletion: r = 0.75, a = 0.8, 0.8 x 0.75 x 1.25 = 0.75; the word ends at its last timed "
       "phone",
       "hello",
       {path_of(phs(kHello), 20), path_of(phs(kHello)), path_of({ph("hh", 0.9), ph("ax", 0.8), ph("l", 0.7)}),
        path_of({ph("hh"), ph("ax"), ph("l"), ph("ow", 0.1)})},
       4,
       "acc=0.75 comp=1.00 score=-1.00",
       {"hello 0 140-440 75.00 [hh/hh:0:0.90@" + at(0) + " ax/ax:0:0.80@" + at(1) + " l/l:0:0.70@" + at(2) +
        " */ow:2:-1.00@-1--1 ]"}},
      {"a deletion scoring 0.6 >= 0.4 in the forced alignment is reverted and scored from it",
       "hello",
       {path_of(phs(kHello), 20), path_of(phs(kHello)), path_of({ph("hh", 0.9), ph("ax", 0.8), ph("l", 0.7)}),
        path_of({ph("hh", 0.9), ph("ax", 0.8), ph("l", 0.7), ph("ow", 0.6)})},
       4,
       "acc=0.75 comp=1.00 score=-1.00",
       {"hello 0 140-540 75.00 [hh/hh:0:0.90@" + at(0) + " ax/ax:0:0.80@" + at(1) + " l/l:0:0.70@" + at(2) +
        " ow/ow:0:0.60@" + at(3) + " ]"}},
      {"of two deletions one is reverted: the re-alignment scores the spoken phones, r = 3/4, a = 2.3 / 3, "
       "0.7667 x 0.75 x 1.25 = 0.7188",
       "hello",
       {path_of(phs(kHello), 20), path_of(phs(kHello)), path_of({ph("hh", 0.9), ph("ax", 0.8)}),
        path_of({ph("hh", 0.9), ph("ax", 0.8), ph("l", 0.6), ph("ow", 0.1)})},
       4,
       "acc=0.72 comp=1.00 score=-1.00",
       {"hello 0 140-440 71.88 [hh/hh:0:0.90@" + at(0) + " ax/ax:0:0.80@" + at(1) + " l/l:0:0.60@" + at(2) +
        " */ow:2:-1.00@-1--1 ]"}},
      {"an unlocked substitution stays: r = 2/3, a = 0.8, 0.8 x 2/3 x 4/3 = 0.7111",
       "cat",
       {path_of(phs(kCat), 20), path_of({ph("k"), ph("ae", 0.6), ph("t")}),
        path_of({ph("k", 0.9), ph("ah", 0.8), ph("t", 0.7)})},
       3,
       "acc=0.71 comp=1.00 score=-1.00",
       {"cat 0 140-440 71.11 [k/k:0:0.90@" + at(0) + " ah/ae:3:0.80@" + at(1) + " t/t:0:0.70@" + at(2) + " ]"}},
      {"a locked substitution is a match scored on the reference phone (re-aligned)",
       "cat",
       {path_of(phs(kCat), 20), path_of(phs(kCat)), path_of({ph("k", 0.9), ph("ah", 0.8), ph("t", 0.7)}),
        path_of({ph("k", 0.9), ph("ae", 0.6), ph("t", 0.7)})},
       4,
       "acc=0.73 comp=1.00 score=-1.00",
       {"cat 0 140-440 73.33 [k/k:0:0.90@" + at(0) + " ae/ae:0:0.60@" + at(1) + " t/t:0:0.70@" + at(2) + " ]"}},
      {"k g ae with k and ae locked: g dropped, k ae t re-aligned",
       "cat",
       {path_of(phs(kCat), 20), path_of(phs(kCat)),
        path_of({ph("k", 0.9), ph("g", 0.8), ph("ae", 0.8), ph("t", 0.7)}),
        path_of({ph("k", 0.9), ph("ae", 0.8), ph("t", 0.7)})},
       4,
       "acc=0.80 comp=1.00 score=-1.00",
       {"cat 0 140-440 80.00 [k/k:0:0.90@" + at(0) + " ae/ae:0:0.80@" + at(1) + " t/t:0:0.70@" + at(2) + " ]"}},
      {"k g ae with only k locked: g stays an insertion, r = 3/4, a = 0.8",
       "cat",
       {path_of(phs(kCat), 20), path_of({ph("k"), ph("ae", 0.6), ph("t")}),
        path_of({ph("k", 0.9), ph("g", 0.8), ph("ae", 0.8), ph("t", 0.7)})},
       3,
       "acc=0.75 comp=1.00 score=-1.00",
       {"cat 0 140-540 75.00 [k/k:0:0.90@" + at(0) + " g/*:1:0.80@" + at(1) + " ae/ae:0:0.80@" + at(2) +
        " t/t:0:0.70@" + at(3) + " ]"}},
      {"a final inserted ah is removed even when it scores above the insertion threshold",
       "cat",
       {path_of(phs(kCat), 20), path_of({ph("k"), ph("ae", 0.6), ph("t")}),
        path_of({ph("k", 0.9), ph("ae", 0.8), ph("t", 0.7), ph("ah", 0.9)}),
        path_of({ph("k", 0.9), ph("ae", 0.6), ph("t", 0.6)})},
       4,
       "acc=0.70 comp=1.00 score=-1.00",
       {"cat 0 140-440 70.00 [k/k:0:0.90@" + at(0) + " ae/ae:0:0.60@" + at(1) + " t/t:0:0.60@" + at(2) + " ]"}},
  };
  for (const debug_case& c : cases) {
    debug_rig s;
    run(s, c.name, c.reference, c.paths);
    EXPECT_EQ(s.decodes(), c.decodes) << c.name;
    EXPECT_TRUE(s.rig.fakes.channels.paths.empty()) << c.name;
    const auto doc = s.result();
    EXPECT_EQ(head(doc), c.head) << c.name;
    EXPECT_EQ(words(doc), c.words) << c.name;
    // Fluency over the spoken phones, deleted ones or not.
    EXPECT_GT(doc["pron_fluency"].get<double>(), 0.0) << c.name;
    // A second read lends the same record, not scaled twice.
    EXPECT_EQ(s.result(), doc) << c.name;
  }
}

// A host that polls GetResult while the audio streams reads the empty record; the
// evaluation then builds its own, whose score is the unset -1 as without the poll.
TEST(WordDebugMode, ResultReadBeforeTheEndLeavesTheEvaluationItsOwnRecord) {
  debug_rig s;
  ASSERT_TRUE(s.initialised);
  ASSERT_NE(s.session(kDebug, "cat"), nullptr) << code();
  for (const auto& p :
       {path_of(phs(kCat), 20), path_of(phs(kCat)), path_of({ph("k", 0.9), ph("ae", 0.8), ph("t", 0.7)})})
    s.rig.fakes.channels.paths.push_back(p);
  EXPECT_EQ(s.process(sentence_rig::audio(1200)), 0);
  EXPECT_EQ(head(s.result()), "acc=0.00 comp=0.00 score=0.00");
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << code();
  const auto doc = s.result();
  EXPECT_EQ(head(doc), "acc=0.80 comp=1.00 score=-1.00");
  EXPECT_EQ(words(doc), std::vector<std::string>{"cat 0 140-440 80.00 [k/k:0:0.90@" + at(0) + " ae/ae:0:0.80@" +
                                                 at(1) + " t/t:0:0.70@" + at(2) + " ]"});
}

// The channel the passes run on and what each is decoded against.
TEST(WordDebugMode, PassesRunOnTheMonophoneChannel) {
  debug_rig s;
  s.rig.fakes.w2p.dict["cat"] = {"k ae t", "k ah t"};
  ASSERT_TRUE(s.initialised);
  s.rig.fakes.journal.clear();
  ASSERT_NE(s.session(kDebug, "cat"), nullptr) << code();
  // Set-up: big language model off, one path of phone-words per pronunciation.
  const auto build = s.rig.fakes.calls("dynnet build2 ");
  ASSERT_EQ(build.size(), 1u);
  EXPECT_EQ(build[0], "dynnet build2 2");
  const auto nets = s.rig.fakes.calls("child mono net[");
  ASSERT_EQ(nets.size(), 1u);
  EXPECT_NE(nets[0].find("_k_:"), std::string::npos) << nets[0];
  EXPECT_NE(nets[0].find("/_k_:"), std::string::npos) << nets[0];
  EXPECT_NE(nets[0].find("_ah_:"), std::string::npos) << nets[0];
  EXPECT_EQ(s.rig.fakes.calls("start mono").size(), 1u);

  for (const auto& p : {path_of(phs(kCat), 20), path_of(phs(kCat)),
                        path_of({ph("k", 0.9), ph("g", 0.8), ph("ae", 0.8), ph("t", 0.7)}),
                        path_of({ph("k", 0.9), ph("ae", 0.8), ph("t", 0.7)})})
    s.rig.fakes.channels.paths.push_back(p);
  s.rig.fakes.journal.clear();
  EXPECT_EQ(s.process(sentence_rig::audio(1200)), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << code();
  for (const auto& e : s.rig.fakes.calls("lattice ")) EXPECT_EQ(e, "lattice mono");
  // The adaptation grammar is the chosen pronunciation's phone-words.
  EXPECT_EQ(s.rig.fakes.calls("mixed mono gram[_k_ _ae_ _t_ ]").size(), 1u);
  // Reference alignment and re-alignment decode the word's span: 13440 bytes.
  EXPECT_EQ(s.rig.fakes.calls("add_data mono 13440").size(), 2u);
  const auto later = s.rig.fakes.calls("child mono net[");
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(later[1].find("_g_"), std::string::npos) << later[1];
  EXPECT_NE(later[1].find("_ae_"), std::string::npos) << later[1];
}

// A failing SetReferenceText hands out no list; the log names the rejected word.
TEST(WordDebugMode, ReferenceRejections) {
  struct Case {
    const char* reference;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"cat dog", 100015, "too more words detected in reference string inputed"},
      {",", 100003, "no valid string detected in reference string inputed"},
      {"zebra", 100004, "find OOV word: zebra cannot process"},
  };
  for (const Case& c : cases) {
    debug_rig s;
    log_capture log;
    ASSERT_TRUE(s.initialised);
    ASSERT_NE(s.begin_session(kDebug), nullptr);
    EXPECT_NE(s.set_reference(c.reference), 0) << c.reference;
    EXPECT_EQ(code(), c.code) << c.reference;
    EXPECT_TRUE(log.contains(c.message)) << c.reference << log.all();
  }
}

// A session whose latest reference was rejected, or that never got one, has nothing to
// score: the result must not carry an earlier reference's word. EndSession fails with
// 100003 and the result stays empty.
TEST(WordDebugMode, RejectedReferenceIsNotEvaluated) {
  const char* const seconds[] = {"cat dog", ",", "zebra", nullptr};  // nullptr: no reference at all
  for (const char* second : seconds) {
    const std::string name = second == nullptr ? "none" : second;
    debug_rig s;
    ASSERT_TRUE(s.initialised);
    if (second == nullptr) {
      ASSERT_NE(s.begin_session(kDebug), nullptr);
    } else {
      ASSERT_NE(s.session(kDebug, "cat"), nullptr);
      EXPECT_NE(s.set_reference(second), 0) << name;
    }
    for (const auto& p : {path_of(phs(kCat), 20), path_of(phs(kCat)), path_of(phs(kCat, 0.8))})
      s.rig.fakes.channels.paths.push_back(p);
    EXPECT_EQ(s.process(sentence_rig::audio(1200)), 0) << name;
    log_capture log;
    EXPECT_NE(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << name;
    EXPECT_EQ(code(), 100003) << name;
    EXPECT_TRUE(log.contains("the session has no accepted reference")) << name << log.all();
    const auto doc = s.result();
    EXPECT_EQ(head(doc), "acc=0.00 comp=0.00 score=0.00") << name;
    EXPECT_TRUE(doc["words"].is_null()) << name;
  }
}

TEST(WordDebugMode, GraphemeToPhonemeWordIsListedAndTaggedOov) {
  debug_rig s;
  ASSERT_TRUE(s.initialised);
  s.rig.fakes.w2p.g2p.insert("blorp");
  std::vector<std::string> listed;
  ASSERT_NE(s.session(kDebug, "blorp", true, &listed), nullptr) << code();
  EXPECT_EQ(listed, std::vector<std::string>{"blorp"});
  const std::vector<std::string> blorp = {"b", "l", "ao", "r", "p"};
  for (const auto& p : {path_of(phs(blorp), 20), path_of(phs(blorp)), path_of(phs(blorp, 0.8))})
    s.rig.fakes.channels.paths.push_back(p);
  EXPECT_EQ(s.process(sentence_rig::audio(1200)), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << code();
  const auto doc = s.result();
  EXPECT_EQ(head(doc), "acc=0.80 comp=0.00 score=-1.00");
  ASSERT_TRUE(doc["words"].is_array());
  EXPECT_EQ(doc["words"][0]["tag"], 4);
  EXPECT_EQ(doc["words"][0]["phones"].size(), 5u);
}

TEST(WordDebugMode, NoSpeech) {
  debug_rig s;
  s.rig.fakes.vad.speech_block = 1000;
  ASSERT_TRUE(s.initialised);
  ASSERT_NE(s.session(kDebug, "cat"), nullptr);
  EXPECT_EQ(s.process(sentence_rig::audio(1200)), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0);
  EXPECT_EQ(code(), 100017);
  const auto doc = s.result();
  EXPECT_EQ(head(doc), "acc=0.00 comp=0.00 score=0.00");
  EXPECT_EQ(yk_test::num(doc["pron_fluency"]), "-1.00");
  EXPECT_TRUE(doc["words"].is_null());
}

// The detector failing before speech fails Process with its code.
TEST(WordDebugMode, DetectorFailureBeforeSpeech) {
  debug_rig s;
  s.rig.fakes.vad.script = "x";
  ASSERT_TRUE(s.initialised);
  ASSERT_NE(s.session(kDebug, "cat"), nullptr);
  EXPECT_NE(s.process(sentence_rig::audio(1200)), 0);
  EXPECT_EQ(code(), 200010);
}

// The word's span is cut to the audio: a first pass reaching past the end shortens the
// span; one beginning past the end leaves nothing to evaluate.
TEST(WordDebugMode, SpansBeyondTheBuffer) {
  {
    // 600 ms = 19200 bytes; phones at frames 40-70 give [34 x 320, 76 x 320) = [10880, 24320).
    debug_rig s;
    run(s, "partly beyond", "cat",
        {path_of(phs(kCat), 40), path_of(phs(kCat)), path_of({ph("k", 0.9), ph("ae", 0.8), ph("t", 0.7)})}, 600);
    EXPECT_EQ(s.rig.fakes.calls("add_data mono 8320").size(), 1u);
    EXPECT_EQ(head(s.result()), "acc=0.80 comp=1.00 score=-1.00");
  }
  {
    // Frames 100-130 begin at 94 x 320 = 30080 bytes, past the 19200 there are.
    debug_rig s;
    log_capture log;
    ASSERT_TRUE(s.initialised);
    ASSERT_NE(s.session(kDebug, "cat"), nullptr);
    s.rig.fakes.channels.paths.push_back(path_of(phs(kCat), 100));
    EXPECT_EQ(s.process(sentence_rig::audio(600)), 0);
    EXPECT_NE(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0);
    EXPECT_EQ(code(), 100107);
    EXPECT_TRUE(log.contains("not find speak speak data")) << log.all();
    EXPECT_EQ(head(s.result()), "acc=0.00 comp=0.00 score=0.00");
  }
}

// A reference set while speech is under way starts the recognition again: the channel
// holds the audio from that moment (1200 ms, 120 frames, into the session). The first
// pass's phones at frames 20-50 of it give the span from (120 + 14) x 320 = 42880 bytes,
// so a later pass's phone at frames b-e reports (134 + b) x 10 - (134 + e) x 10 ms.
TEST(WordDebugMode, ReferenceSetDuringSpeechCountsFromTheRestart) {
  debug_rig s;
  ASSERT_TRUE(s.initialised);
  ASSERT_NE(s.session(kDebug, "hello"), nullptr) << code();
  EXPECT_EQ(s.process(sentence_rig::audio(1200, 1)), 0);
  ASSERT_EQ(s.set_reference("cat"), 0) << code();
  s.rig.fakes.channels.paths = {path_of(phs(kCat), 20), path_of(phs(kCat)),
                                path_of({ph("k", 0.9), ph("ae", 0.8), ph("t", 0.7)})};
  EXPECT_EQ(s.process(sentence_rig::audio(1200, 2)), 0);
  s.rig.fakes.journal.clear();
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << code();
  EXPECT_EQ(s.rig.fakes.calls("add_data mono 13440").size(), 1u);
  EXPECT_EQ(words(s.result()), std::vector<std::string>{"cat 0 1340-1640 80.00 [k/k:0:0.90@1340-1440 "
                                                        "ae/ae:0:0.80@1440-1540 t/t:0:0.70@1540-1640 ]"});
}

// The confirmation thresholds compare with >= (deletion) and < (insertion, substitution).
// Each phone under test comes first in its forced path with confidence 0.5 per frame; its
// accuracy is read from a run under the default thresholds, then the threshold is set to
// exactly that value and to the next float above it.
TEST(WordDebugMode, ThresholdsMetExactly) {
  struct Case {
    const char* name;
    const char* key;
    const char* reference;
    std::vector<best_path> paths;       // paths with the phone under test at accuracy x
    std::size_t phone;                  // its position in the result word
    int tag_at_threshold;               // its tag with the threshold at x
    int tag_above;                      // and with the threshold just above x
    std::vector<best_path> extra_above;  // forced paths the run above needs in addition
  };
  const spoken half = {"", {}, 0.5f, 10};
  auto with = [&](const std::string& phone) {
    spoken s = half;
    s.word = "_" + phone + "_";
    s.phones = {phone};
    return s;
  };
  const Case cases[] = {
      {"deletion reverted at the threshold",
       "word_debug_mode.delete_thresh",
       "hello",
       {path_of(phs(kHello), 20), path_of(phs(kHello)), path_of({ph("ax", 0.8), ph("l", 0.7), ph("ow", 0.7)}),
        path_of({with("hh"), ph("ax", 0.8), ph("l", 0.7), ph("ow", 0.7)})},
       0,
       0,
       2,
       {}},
      {"insertion kept at the threshold",
       "word_debug_mode.insert_thresh",
       "cat",
       {path_of(phs(kCat), 20), path_of({ph("k"), ph("ae", 0.6), ph("t")}),
        path_of({with("g"), ph("k", 0.9), ph("ae", 0.8), ph("t", 0.7)})},
       0,
       1,
       0,
       {path_of({ph("k", 0.9), ph("ae", 0.8), ph("t", 0.7)})}},
      {"substitution kept at the threshold",
       "word_debug_mode.substitute_thresh",
       "cat",
       {path_of(phs(kCat), 20), path_of({ph("k", 0.6), ph("ae"), ph("t")}),
        path_of({with("g"), ph("ae", 0.8), ph("t", 0.7)})},
       0,
       3,
       0,
       {path_of({ph("k", 0.9), ph("ae", 0.8), ph("t", 0.7)})}},
  };
  for (const Case& c : cases) {
    double x = 0.0;
    {
      debug_rig s(false);
      s.rig.kit.keys[c.key] = "0.5";
      s.initialised = s.rig.init() == 0;
      run(s, c.name, c.reference, c.paths);
      const auto doc = s.result();
      ASSERT_TRUE(doc["words"].is_array()) << c.name;
      x = doc["words"][0]["phones"][c.phone]["pron_accuracy"].get<double>();
      // atan(8.5 / 3 x 0.5) / (pi / 2)
      EXPECT_NEAR(x, std::atan(8.5 / 6.0) / (kPi / 2.0), 1e-6) << c.name;
    }
    const float exact = static_cast<float>(x);
    for (bool above : {false, true}) {
      const float threshold = above ? std::nextafter(exact, 2.0f) : exact;
      char text[64];
      std::snprintf(text, sizeof text, "%.9g", static_cast<double>(threshold));
      debug_rig s(false);
      s.rig.kit.keys[c.key] = text;
      s.initialised = s.rig.init() == 0;
      std::vector<best_path> paths = c.paths;
      if (above) paths.insert(paths.end(), c.extra_above.begin(), c.extra_above.end());
      run(s, c.name, c.reference, paths);
      EXPECT_TRUE(s.rig.fakes.channels.paths.empty()) << c.name << above;
      const auto doc = s.result();
      ASSERT_TRUE(doc["words"].is_array()) << c.name;
      const auto& phones = doc["words"][0]["phones"];
      const int expected = above ? c.tag_above : c.tag_at_threshold;
      if (expected == 0 && c.tag_at_threshold == 1) {
        // The dropped insertion leaves the reference phones only.
        EXPECT_EQ(phones.size(), 3u) << c.name;
        EXPECT_EQ(phones[0]["rphone"], "k") << c.name;
      } else {
        EXPECT_EQ(phones[c.phone]["tag"], expected) << c.name << " above " << above;
      }
    }
  }
}

// Stress over the reference phones: inserted phones left out, deleted ones handed to the
// aligner, detection only on matched phones. The aligner cuts the span into sil, k, ae
// and t; pitch over frames 15-29 (ae) makes ae's stress detected (see the word mode's
// stress test for the arithmetic); the dictionary stresses "ae".
TEST(WordDebugMode, StressOfTheReferencePhones) {
  struct Case {
    const char* name;
    std::vector<best_path> paths;
    std::vector<std::string> rphones;
    std::vector<bool> stress, detected;
  };
  const Case cases[] = {
      {"g inserted, k and ae matched, t deleted",
       {path_of(phs(kCat), 20), path_of({ph("k"), ph("ae", 0.6), ph("t")}),
        path_of({ph("g", 0.8), ph("k", 0.9), ph("ae", 0.8)}),
        path_of({ph("g", 0.8), ph("k", 0.9), ph("ae", 0.8), ph("t", 0.1)})},
       {"*", "k", "ae", "t"},
       {false, false, true, false},
       {false, false, true, false}},
      {"ae substituted: stressed, not detected",
       {path_of(phs(kCat), 20), path_of({ph("k"), ph("ae", 0.6), ph("t")}),
        path_of({ph("k", 0.9), ph("ah", 0.8), ph("t", 0.7)})},
       {"k", "ae", "t"},
       {false, true, false},
       {false, false, false}},
  };
  for (const Case& c : cases) {
    debug_rig s(false);
    s.rig.kit.resources["stress_words"] = "cat k-ae-t k-'\xC3\xA6-t\n";
    s.rig.kit.resources["stress_consonants"] = "k k\nt t\n";
    ASSERT_EQ(s.rig.init(), 0);
    s.initialised = true;
    s.rig.aligner->units = {{0, 80, "sil"}, {80, 150, "k"}, {150, 290, "ae"}, {290, 380, "t"}};
    for (int t = 0; t < 42; ++t) s.rig.features->add_frame(10.0f, t >= 15 && t <= 29 ? 100.0f : 0.0f);
    run(s, c.name, "cat", c.paths);
    EXPECT_EQ(s.rig.aligner->last_phones, (std::vector<std::vector<std::string>>{{"k", "ae", "t"}})) << c.name;
    const auto doc = s.result();
    ASSERT_TRUE(doc["words"].is_array()) << c.name;
    const auto& phones = doc["words"][0]["phones"];
    ASSERT_EQ(phones.size(), c.rphones.size()) << c.name;
    for (std::size_t i = 0; i < phones.size(); ++i) {
      EXPECT_EQ(phones[i]["rphone"], c.rphones[i]) << c.name << i;
      EXPECT_EQ(phones[i]["stress"], c.stress[i]) << c.name << i;
      EXPECT_EQ(phones[i]["stress_detected"], c.detected[i]) << c.name << i;
    }
  }
}

}  // namespace
