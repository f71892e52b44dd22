// The real-time word mode through the exports over the real engine base and scripted
// fakes: speech is detected in the first 6400-byte block, every evaluation reads one
// scripted best path, results are read back from the JSON document.
//
// Expected accuracies are worked by hand with the weight 2.8333 of the default
// coefficient: 100 atan(2.8333 x conf per frame) / (pi / 2) is 32.82 for conf 0.2,
// 60.87 for 0.5 and 78.40 for 1.0; a record's accuracy is the mean of its words'.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/pinyin_rig.h"
#include "tests/support/sentence_rig.h"

namespace {

using yk_test::best_path;
using yk_test::head_of;
using yk_test::path_of;
using yk_test::say;
using yk_test::sentence_rig;
using yk_test::words_of;

int code() { return MINGW_YK_VOICE_ASR_PronEval_ErrorCode(); }

constexpr int kRealtime = 2;
const std::string kEmpty = "acc=0.00 flu=-1.00 comp=0.00 score=0.00 sid=-1 rid=-1";

// Bytes of audio after the speech start.
std::string bytes(std::size_t n, unsigned seed = 7) {
  std::string pcm = sentence_rig::audio(static_cast<int>(n / 32 + 1), seed);
  pcm.resize(n);
  return pcm;
}

// The stream: 8000 bytes find speech (no evaluation in that call), 1600 more make 9600
// speech bytes (none yet), 2 more pass 9600 (the first evaluation); 9600 after that do
// not trigger the next, 2 more do; EndSession evaluates a last time.
TEST(WordRealtimeMode, GoldenStream) {
  for (bool merge : {true, false}) {  // merging makes no difference to this mode
    sentence_rig s;
    ASSERT_TRUE(s.initialised);
    ASSERT_NE(s.session(kRealtime, "cat#dog|big", merge), nullptr) << code();
    s.rig.fakes.channels.paths = {path_of({say("the"), say("cat", 0.5f)}), path_of({say("cat")}),
                                  path_of({say("cat", 0.5f), say("big", 0.2f)})};
    s.rig.fakes.journal.clear();
    EXPECT_EQ(s.process(bytes(8000, 1)), 0);
    EXPECT_EQ(s.process(bytes(1600, 2)), 0);
    EXPECT_EQ(s.decodes(), 0u);
    EXPECT_EQ(head_of(s.result()), kEmpty);

    EXPECT_EQ(s.process(bytes(2, 3)), 0);
    EXPECT_EQ(s.decodes(), 1u);
    const auto first = s.result();
    EXPECT_EQ(head_of(first), "acc=60.87 flu=1.00 comp=0.33 score=60.87 sid=-1 rid=-1");
    EXPECT_EQ(words_of(first), std::vector<std::string>{"cat/cat_0 0 200-500 60.87 [k:60.87 ae:60.87 t:60.87 ]"});
    EXPECT_EQ(s.result(), first);  // no new result: the same values again

    EXPECT_EQ(s.process(bytes(9600, 4)), 0);
    EXPECT_EQ(s.decodes(), 1u);
    EXPECT_EQ(s.process(bytes(2, 5)), 0);
    EXPECT_EQ(s.decodes(), 2u);
    // Same word count, higher accuracy: better.
    EXPECT_EQ(head_of(s.result()), "acc=78.40 flu=1.00 comp=0.33 score=78.40 sid=-1 rid=-1");

    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0);
    EXPECT_EQ(s.decodes(), 3u);
    // More words beat a better score: (60.87 + 32.82) / 2.
    const auto last = s.result();
    EXPECT_EQ(head_of(last), "acc=46.85 flu=1.00 comp=0.67 score=46.85 sid=-1 rid=-1");
    EXPECT_EQ(words_of(last), (std::vector<std::string>{"cat/cat_0 0 0-300 60.87 [k:60.87 ae:60.87 t:60.87 ]",
                                                        "big/big_0 0 300-600 32.82 [b:32.82 ih:32.82 g:32.82 ]"}));
    EXPECT_EQ(s.result(), last);
  }
}

// Candidates A (cat) and B (dog). One path for an evaluation during the stream, one for
// the end of the session.
TEST(WordRealtimeMode, CompletionAndBetterResults) {
  struct Case {
    const char* name;
    std::vector<best_path> paths;
    std::string head;
    std::size_t words;
  };
  const Case cases[] = {
      {"A only", {{}, path_of({say("cat")})}, "acc=78.40 flu=1.00 comp=0.50 score=78.40 sid=-1 rid=-1", 1},
      {"A and B", {{}, path_of({say("cat"), say("dog")})}, "acc=78.40 flu=1.00 comp=1.00 score=78.40 sid=-1 rid=-1",
       2},
      {"A twice beats A once scored higher",
       {path_of({say("cat")}), path_of({say("cat", 0.2f), say("cat", 0.2f)})},
       "acc=32.82 flu=1.00 comp=0.50 score=32.82 sid=-1 rid=-1",
       2},
      {"A once scored lower does not replace A once",
       {path_of({say("cat")}), path_of({say("cat", 0.2f)})},
       "acc=78.40 flu=1.00 comp=0.50 score=78.40 sid=-1 rid=-1",
       1},
      {"no candidate matched", {{}, path_of({say("the")})}, kEmpty, 0},
  };
  for (const Case& c : cases) {
    sentence_rig s;
    ASSERT_TRUE(s.initialised);
    ASSERT_NE(s.session(kRealtime, "cat|dog"), nullptr) << code();
    s.rig.fakes.channels.paths.assign(c.paths.begin(), c.paths.end());
    EXPECT_EQ(s.process(bytes(8000, 1)), 0) << c.name;
    EXPECT_EQ(s.process(bytes(1602, 2)), 0) << c.name;
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << c.name;
    const auto doc = s.result();
    EXPECT_EQ(head_of(doc), c.head) << c.name;
    EXPECT_EQ(words_of(doc).size(), c.words) << c.name;
  }
}

// Each phone scores its own confidence: the first phone after a restart is not given
// everything recognised before it.
TEST(WordRealtimeMode, PhonesAfterANetworkRestartScoreTheirOwnConfidence) {
  sentence_rig s;
  ASSERT_TRUE(s.initialised);
  ASSERT_NE(s.session(kRealtime, "cat|dog"), nullptr) << code();
  s.rig.fakes.channels.paths = {{}, path_of({say("cat", 0.2f), say("dog", 0.5f)}, 0, true)};
  EXPECT_EQ(s.process(bytes(8000, 1)), 0);
  EXPECT_EQ(s.process(bytes(1602, 2)), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << code();
  const auto doc = s.result();
  EXPECT_EQ(head_of(doc), "acc=46.85 flu=1.00 comp=1.00 score=46.85 sid=-1 rid=-1");
  EXPECT_EQ(words_of(doc), (std::vector<std::string>{"cat/cat_0 0 0-300 32.82 [k:32.82 ae:32.82 t:32.82 ]",
                                                     "dog/dog_0 0 300-600 60.87 [d:60.87 ao:60.87 g:60.87 ]"}));
}

TEST(WordRealtimeMode, CandidatesAreSplitAtHashAndBar) {
  sentence_rig s;
  ASSERT_TRUE(s.initialised);
  s.rig.fakes.journal.clear();
  ASSERT_NE(s.session(kRealtime, "cat#dog|big"), nullptr) << code();
  EXPECT_EQ(s.rig.fakes.calls("dynnet build2 3").size(), 1u);
  const auto nets = s.rig.fakes.calls("child rnn net[");
  ASSERT_EQ(nets.size(), 1u);
  EXPECT_NE(nets[0].find("cat"), std::string::npos);
  EXPECT_NE(nets[0].find("dog"), std::string::npos);
  EXPECT_NE(nets[0].find("big"), std::string::npos);
}

// Blanks or punctuation between separators make no candidate.
TEST(WordRealtimeMode, PiecesWithoutAWordAreNoCandidates) {
  sentence_rig s;
  ASSERT_TRUE(s.initialised);
  s.rig.fakes.journal.clear();
  ASSERT_NE(s.session(kRealtime, "cat | #,#dog# "), nullptr) << code();
  EXPECT_EQ(s.rig.fakes.calls("dynnet build2 2").size(), 1u);
}

// GBK 0x96 0x7C (the traditional character for "east") ends in the byte of '|': it is one
// candidate, and "#" and "|" separate candidates only between characters.
TEST(WordRealtimeMode, SeparatorBytesInsideDoubleByteCharactersDoNotSplit) {
  const std::string east = "\x96\x7C", you = "\xC4\xE3";
  yk_test::pinyin_rig s({}, {{east, {"ta1"}}});
  ASSERT_TRUE(s.initialised);
  void* h = s.rig.open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, kRealtime, nullptr), 0);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_BeginSession(h), 0);
  s.rig.fakes.journal.clear();
  ASSERT_EQ(yk_test::set_reference_on(h, east + "|" + you, nullptr), 0) << code();
  EXPECT_EQ(s.rig.fakes.calls("dynnet build2 2").size(), 1u);
}

TEST(WordRealtimeMode, CandidateRejections) {
  struct Case {
    const char* reference;
    int code;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {"cat#big dog", 100015, {}},
      {"cat|zebra", 100004, {"zebra"}},
      {"", 100003, {}},
      {" # , |", 100003, {}},
  };
  for (const Case& c : cases) {
    sentence_rig s;
    ASSERT_TRUE(s.initialised);
    ASSERT_NE(s.begin_session(kRealtime), nullptr);
    EXPECT_EQ(s.set_reference(c.reference), 1) << c.reference;
    EXPECT_EQ(code(), c.code) << c.reference;
  }
}

// A grapheme-to-phoneme candidate is listed and reported with tag 4 when matched.
TEST(WordRealtimeMode, GraphemeToPhonemeCandidate) {
  sentence_rig s;
  ASSERT_TRUE(s.initialised);
  s.rig.fakes.w2p.g2p.insert("blorp");
  std::vector<std::string> listed;
  ASSERT_NE(s.session(kRealtime, "cat|blorp", true, &listed), nullptr) << code();
  EXPECT_EQ(listed, std::vector<std::string>{"blorp"});
  s.rig.fakes.channels.paths = {path_of({say("blorp")})};
  EXPECT_EQ(s.process(bytes(8000)), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0);
  const auto doc = s.result();
  ASSERT_TRUE(doc["words"].is_array());
  EXPECT_EQ(doc["words"][0]["tag"], 4);
  EXPECT_EQ(doc["words"][0]["rword"], "blorp_0");
}

// With the network channel configured, everything goes to it: the restart switch, the
// candidate network, recognition and the reading of results.
TEST(WordRealtimeMode, OneChannelForEverything) {
  sentence_rig s(false);
  s.rig.kit.keys["word_mode.amodel.type"] = "dnn";
  ASSERT_EQ(s.rig.init(), 0);
  s.initialised = true;
  s.rig.fakes.journal.clear();
  ASSERT_NE(s.session(kRealtime, "cat|dog"), nullptr) << code();
  s.rig.fakes.channels.paths = {path_of({say("cat")})};
  EXPECT_EQ(s.process(bytes(8000)), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0);
  EXPECT_EQ(s.rig.fakes.calls("param dnn 22 true").size(), 1u);
  EXPECT_EQ(s.rig.fakes.calls("child dnn net[").size(), 1u);
  EXPECT_EQ(s.rig.fakes.calls("start dnn 1").size(), 1u);
  EXPECT_EQ(s.rig.fakes.calls("lattice dnn").size(), 1u);
  EXPECT_FALSE(s.rig.fakes.calls("add_data dnn").empty());
  for (const char* other : {"param rnn 22 true", "child rnn net[", "start rnn", "add_data rnn", "lattice rnn"})
    EXPECT_TRUE(s.rig.fakes.calls(other).empty()) << other;
  EXPECT_EQ(yk_test::num(s.result()["pron_completion"]), "0.50");
}

TEST(WordRealtimeMode, NoSpeechGivesTheEmptyResult) {
  sentence_rig s;
  ASSERT_TRUE(s.initialised);
  s.rig.fakes.vad.speech_block = 1000;
  ASSERT_NE(s.session(kRealtime, "cat|dog"), nullptr);
  EXPECT_EQ(s.process(bytes(20000)), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0);
  EXPECT_EQ(code(), 100017);
  EXPECT_EQ(head_of(s.result()), kEmpty);
}

}  // namespace

namespace {

// Chinese: a candidate with a user-defined pronunciation is recognised as its sound-alike
// and reported again in the user's text; a plain candidate keeps its own.
TEST(WordRealtimeMode, ChineseUserWordIsRestored) {
  const std::string hao = "\xBA\xC3", hao4 = "\xBA\xC5", shi = "\xCA\xC7";  // hao3, hao4, shi4 (GBK)
  yk_test::host_rig rig(1, false);
  yk_test::add_hao_shi_words(rig);
  ASSERT_EQ(rig.init(), 0);
  void* h = rig.open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, kRealtime, nullptr), 0);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_BeginSession(h), 0);
  const std::string reference = hao + "{::pron{hao4}}|" + shi;
  const char* out = nullptr;
  std::uint64_t len = 0;
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, reference.data(), reference.size(), &out, &len), 0)
      << code();
  rig.fakes.channels.paths = {path_of({{hao4, {"h", "ao4"}, 1.0f, 10}, {shi, {"sh", "i4"}, 1.0f, 10}})};
  const std::string pcm = bytes(8000);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_Process(h, pcm.data(), pcm.size()), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(h), 0) << code();
  const char* json = nullptr;
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetResult(h, &json, &len), 0) << code();
  const auto doc = nlohmann::json::parse(std::string(json, len));
  ASSERT_TRUE(doc["words"].is_array()) << doc.dump();
  ASSERT_EQ(doc["words"].size(), 2u);
  // The document holds UTF-8: the user's text, not the sound-alike.
  EXPECT_EQ(doc["words"][0]["word"], "\xE5\xA5\xBD");  // hao3
  EXPECT_EQ(doc["words"][1]["word"], "\xE6\x98\xAF");  // shi4
  EXPECT_EQ(yk_test::num(doc["pron_completion"]), "1.00");
}

}  // namespace

namespace {

// A second reference in one session replaces the first one: the user-defined candidate of
// the first (hao3 spoken as hao4) gives its pronunciation to no candidate of the second.
TEST(WordRealtimeMode, SecondReferenceForgetsTheFirstOnesUserWord) {
  const std::string hao = "\xBA\xC3", hao4 = "\xBA\xC5", shi = "\xCA\xC7";  // hao3, hao4, shi4 (GBK)
  yk_test::host_rig rig(1, false);
  yk_test::add_hao_shi_words(rig);
  ASSERT_EQ(rig.init(), 0);
  void* h = rig.open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, kRealtime, nullptr), 0);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_BeginSession(h), 0);
  ASSERT_EQ(yk_test::set_reference_on(h, hao + "{::pron{hao4}}|" + shi, nullptr), 0) << code();
  ASSERT_EQ(yk_test::set_reference_on(h, shi + "|" + hao4, nullptr), 0) << code();
  rig.fakes.channels.paths = {path_of({{shi, {"sh", "i4"}, 1.0f, 10}})};
  const std::string pcm = bytes(8000);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_Process(h, pcm.data(), pcm.size()), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(h), 0) << code();
  const auto doc = yk_test::result_on(h);
  ASSERT_TRUE(doc["words"].is_array()) << doc.dump();
  ASSERT_EQ(doc["words"].size(), 1u);
  EXPECT_EQ(doc["words"][0]["word"], "\xE6\x98\xAF");  // shi4 in UTF-8
  EXPECT_EQ(yk_test::num(doc["pron_completion"]), "0.50");
}

// A reference set while speech is under way starts the recognition again: the channel
// holds the audio from that moment (8000 bytes, 25 frames, into the session), so a word
// at frames 0-30 of the new recognition lies at 250-550 ms. The next evaluation comes
// once more than 9600 bytes have arrived after the restart.
TEST(WordRealtimeMode, ReferenceSetDuringSpeechCountsFromTheRestart) {
  sentence_rig s;
  ASSERT_TRUE(s.initialised);
  ASSERT_NE(s.session(kRealtime, "cat|dog"), nullptr) << code();
  EXPECT_EQ(s.process(bytes(8000, 1)), 0);
  ASSERT_EQ(s.set_reference("dog|cat"), 0) << code();
  s.rig.fakes.channels.paths = {path_of({say("cat")}), {}};
  s.rig.fakes.journal.clear();
  EXPECT_EQ(s.process(bytes(9600, 2)), 0);
  EXPECT_EQ(s.decodes(), 0u);
  EXPECT_EQ(s.process(bytes(2, 3)), 0);
  EXPECT_EQ(s.decodes(), 1u);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << code();
  EXPECT_EQ(words_of(s.result()), std::vector<std::string>{"cat/cat_0 0 250-550 78.40 [k:78.40 ae:78.40 t:78.40 ]"});
}

// A result kept for the first reference's candidates (cat and dog, two words) is no
// measure for the second reference's: "big" alone, found at the end of the session, is
// the result, whether or not the first result was read in between.
TEST(WordRealtimeMode, SecondReferenceStartsWithoutAKeptResult) {
  for (bool read_between : {false, true}) {
    sentence_rig s;
    ASSERT_TRUE(s.initialised);
    ASSERT_NE(s.session(kRealtime, "cat|dog"), nullptr) << code();
    s.rig.fakes.channels.paths = {path_of({say("cat"), say("dog")}), path_of({say("big", 0.5f)})};
    EXPECT_EQ(s.process(bytes(8000, 1)), 0);
    EXPECT_EQ(s.process(bytes(1602, 2)), 0);
    EXPECT_EQ(s.decodes(), 1u);
    if (read_between) {
      EXPECT_EQ(head_of(s.result()), "acc=78.40 flu=1.00 comp=1.00 score=78.40 sid=-1 rid=-1");
    }
    ASSERT_EQ(s.set_reference("big"), 0) << code();
    EXPECT_EQ(head_of(s.result()), kEmpty) << read_between;
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << code();
    const auto doc = s.result();
    EXPECT_EQ(head_of(doc), "acc=60.87 flu=1.00 comp=1.00 score=60.87 sid=-1 rid=-1") << read_between;
    ASSERT_TRUE(doc["words"].is_array()) << doc.dump();
    ASSERT_EQ(doc["words"].size(), 1u);
    EXPECT_EQ(doc["words"][0]["word"], "big");
  }
}

}  // namespace

namespace {

// A session whose latest reference was rejected, or that never got one, has no candidates
// to match: "cat|zebra" is rejected for zebra after cat got its pronunciation, and cat
// must not be reported. The evaluation fails with 100003 and the result stays empty.
TEST(WordRealtimeMode, RejectedReferenceIsNotEvaluated) {
  const char* const seconds[] = {"cat|zebra", "cat|apple pie", nullptr};  // nullptr: no reference at all
  for (const char* second : seconds) {
    const std::string name = second == nullptr ? "none" : second;
    sentence_rig s;
    ASSERT_TRUE(s.initialised);
    if (second == nullptr) {
      ASSERT_NE(s.begin_session(kRealtime), nullptr);
    } else {
      ASSERT_NE(s.session(kRealtime, "cat|dog"), nullptr);
      EXPECT_NE(s.set_reference(second), 0) << name;
    }
    s.rig.fakes.channels.paths = {path_of({say("cat")})};
    EXPECT_EQ(s.process(bytes(8000)), 0) << name;
    log_capture log;
    EXPECT_NE(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << name;
    EXPECT_EQ(code(), 100003) << name;
    EXPECT_TRUE(log.contains("the session has no accepted reference")) << name << log.all();
    const auto doc = s.result();
    EXPECT_EQ(head_of(doc), kEmpty) << name;
    EXPECT_TRUE(doc["words"].is_null()) << name;
  }
}

}  // namespace

namespace {

// A kept result is finished once. "blorp" comes from the grapheme-to-phoneme fallback, so
// its matched word is reported with tag 4; its phones last their mean duration (fluency
// 1). The evaluation at the end of the session finds it scored lower, which keeps the
// result found during the stream as it was, read in between or not.
TEST(WordRealtimeMode, KeptResultIsFinishedOnce) {
  for (bool read_between : {false, true}) {
    sentence_rig s;
    ASSERT_TRUE(s.initialised);
    s.rig.fakes.w2p.g2p.insert("blorp");
    ASSERT_NE(s.session(kRealtime, "cat|blorp"), nullptr) << code();
    s.rig.fakes.channels.paths = {path_of({say("blorp")}), path_of({say("blorp", 0.2f)})};
    EXPECT_EQ(s.process(bytes(8000, 1)), 0);
    EXPECT_EQ(s.process(bytes(1602, 2)), 0);
    const std::string head = "acc=78.40 flu=1.00 comp=0.50 score=78.40 sid=-1 rid=-1";
    if (read_between) {
      EXPECT_EQ(head_of(s.result()), head);
    }
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << code();
    EXPECT_TRUE(s.rig.fakes.channels.paths.empty()) << read_between;
    const auto doc = s.result();
    EXPECT_EQ(head_of(doc), head) << read_between;
    ASSERT_TRUE(doc["words"].is_array()) << doc.dump();
    ASSERT_EQ(doc["words"].size(), 1u);
    EXPECT_EQ(doc["words"][0]["tag"], 4) << read_between;
    EXPECT_EQ(yk_test::num(doc["words"][0]["pron_fluency"]), "1.00") << read_between;
  }
}

// A refused reference replaces the accepted one all the same: the result kept for the
// earlier candidates is no longer lent, read in between or not, and the session's end
// fails with 100003 leaving the empty result.
TEST(WordRealtimeMode, RefusedReferenceDropsTheKeptResult) {
  struct Case {
    const char* reference;
    int code;
  };
  const Case cases[] = {{"cat|zebra", 100004}, {"cat|apple pie", 100015}, {" # , |", 100003}};
  for (const Case& c : cases) {
    for (bool read_between : {false, true}) {
      const std::string name = std::string(c.reference) + (read_between ? " read" : "");
      sentence_rig s;
      ASSERT_TRUE(s.initialised);
      ASSERT_NE(s.session(kRealtime, "cat|dog"), nullptr) << code();
      s.rig.fakes.channels.paths = {path_of({say("cat")}), path_of({say("cat")})};
      EXPECT_EQ(s.process(bytes(8000, 1)), 0) << name;
      EXPECT_EQ(s.process(bytes(1602, 2)), 0) << name;
      if (read_between) {
        EXPECT_EQ(head_of(s.result()), "acc=78.40 flu=1.00 comp=0.50 score=78.40 sid=-1 rid=-1") << name;
      }
      EXPECT_EQ(s.set_reference(c.reference), 1) << name;
      EXPECT_EQ(code(), c.code) << name;
      EXPECT_EQ(head_of(s.result()), kEmpty) << name;
      EXPECT_NE(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << name;
      EXPECT_EQ(code(), 100003) << name;
      const auto doc = s.result();
      EXPECT_EQ(head_of(doc), kEmpty) << name;
      EXPECT_TRUE(doc["words"].is_null()) << name;
    }
  }
}

}  // namespace
