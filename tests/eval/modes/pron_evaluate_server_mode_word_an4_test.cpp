// The word modes through the exported interface over the real engine on the an4
// evaluator resources (<build>/an4_eval): the recogniser on the converted an4 model, the
// real detector and network builders, on the card recordings of pocketsphinx-testdata.
// Each case prints its document so that a drift shows what the model gave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "eval/yk_asr_pron_eval.h"
#include "tests/support/an4_eval_stream.h"
#include "tests/support/debian_data.h"
#include "tests/support/log_capture.h"

namespace {

// A session in `mode` against `reference`, merging and middle results left as they are.
yk_test::an4_session session(int mode, const std::string& reference) {
  yk_test::an4_session s;
  s.mode = mode;
  s.reference = reference;
  return s;
}

class WordModesAn4 : public yk_test::an4_engine_suite<WordModesAn4> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::pocketsphinx_testdata("cards/cards.transcription")));
    ASSERT_NO_FATAL_FAILURE(an4_engine_suite::SetUp());
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h_), 0) << MINGW_YK_VOICE_ASR_PronEval_ErrorCode();
  }
  void TearDown() override {
    if (h_ != nullptr) MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h_);
  }

  const yk_test::an4_recording& card(const std::string& name) {
    const yk_test::an4_recording* r = yk_test::find_recording(recordings_, name);
    if (r == nullptr) ADD_FAILURE() << name << " did not read";
    static const yk_test::an4_recording none;
    return r != nullptr ? *r : none;
  }

  void* h_ = nullptr;
};

struct Span {
  int begin_ms = -1;
  int end_ms = -1;
};

// Where the speech lies, measured apart from the engine: the first and last 10-ms frame
// whose energy comes within 30 dB of the loudest frame. The card recordings have a quiet
// floor 45 dB or more below their peak.
Span speech_span(const std::string& pcm) {
  const std::size_t samples = pcm.size() / 2;
  std::vector<double> db;
  for (std::size_t at = 0; at + 160 <= samples; at += 160) {
    double energy = 0;
    for (std::size_t i = at; i < at + 160; ++i) {
      const auto lo = static_cast<unsigned char>(pcm[2 * i]);
      const auto hi = static_cast<unsigned char>(pcm[2 * i + 1]);
      const double v = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
      energy += v * v;
    }
    db.push_back(10.0 * std::log10(energy / 160.0 + 1.0));
  }
  double peak = 0;
  for (double v : db) peak = std::max(peak, v);
  Span s;
  for (std::size_t f = 0; f < db.size(); ++f)
    if (db[f] > peak - 30.0) {
      if (s.begin_ms < 0) s.begin_ms = static_cast<int>(f) * 10;
      s.end_ms = static_cast<int>(f + 1) * 10;
    }
  return s;
}

// Card 003 says "seven of clubs" (speech from about 100 to 1500 ms). The word mode, on
// its merge path, finds "seven" at the start of the speech with its five phones in order
// within the word. The first pass places it at 0-530 ms; the reference forced alignment
// has only "seven" to lay over the three words, so the span re-decode that wins ends near
// 1050 ms, inside "clubs": the word is checked to lie within the speech, not to end
// where the spoken "seven" does. The an4 aligner set refuses the word, which clears the
// stress flags.
TEST_F(WordModesAn4, WordModeFindsSevenInsideTheSpeechOfCard003) {
  const yk_test::an4_recording& rec = card("cards003");
  ASSERT_FALSE(rec.pcm.empty());
  const Span speech = speech_span(rec.pcm);
  ASSERT_GE(speech.begin_ms, 0);
  log_capture logs;
  std::string why;
  const nlohmann::json doc =
      yk_test::run_an4_session(h_, session(YKASR_PARAM_MODE_WORD, "seven"), rec.pcm, &why);
  ASSERT_FALSE(doc.is_null()) << why;
  std::printf("speech %d-%d ms\n%s\n", speech.begin_ms, speech.end_ms, doc.dump().c_str());
  ASSERT_TRUE(doc["words"].is_array());
  ASSERT_EQ(doc["words"].size(), 1u);
  const nlohmann::json& w = doc["words"][0];
  EXPECT_EQ(w["word"], "seven");
  EXPECT_EQ(w["rword"], "seven_0");
  EXPECT_EQ(w["tag"], 0);
  const int begin = w["mbtm"].get<int>(), end = w["metm"].get<int>();
  // The decoder starts the fricative "s" up to a detector padding (100 ms) early.
  EXPECT_GE(begin, speech.begin_ms - 100);
  EXPECT_LE(begin, speech.begin_ms + 100);
  EXPECT_GE(end - begin, 200);
  EXPECT_LE(end, speech.end_ms);
  EXPECT_EQ(doc["pron_completion"].get<double>(), 1.0);
  EXPECT_GT(doc["score"].get<double>(), 0.0);
  EXPECT_EQ(doc["score"].get<double>(), doc["pron_accuracy"].get<double>());

  // CMU "S EH1 V AH0 N".
  ASSERT_TRUE(w["phones"].is_array());
  ASSERT_EQ(w["phones"].size(), 5u);
  int at = begin;
  for (const auto& p : w["phones"]) {
    const int pb = p["mbtm"].get<int>(), pe = p["metm"].get<int>();
    EXPECT_GE(pb, at) << p.dump();
    EXPECT_LT(pb, pe) << p.dump();
    EXPECT_LE(pe, end) << p.dump();
    at = pe;
  }

  // Stress when the aligner refuses: the an4 aligner set names its phones as the source
  // model does ("S", "EH") where results carry the recogniser's "s", "eh", and no
  // built-in feature category gives its 39 mel cepstra with deltas. The detection counts
  // as failed, so both flags are cleared and the document stays whole. (Stress from an
  // aligner that runs is checked on the default English kit, in the word mode's en_kit
  // test.)
  EXPECT_TRUE(logs.contains("segment wave failed seven")) << logs.all();
  for (const auto& p : w["phones"]) {
    EXPECT_EQ(p["stress"], false) << p.dump();
    EXPECT_EQ(p["stress_detected"], false) << p.dump();
  }
}

// Card 004 says "five five". The real-time word mode with three candidates matches
// "five" twice; one candidate of three was said, so completion is 1/3.
TEST_F(WordModesAn4, RealtimeWordModeFindsFiveTwiceInCard004) {
  const yk_test::an4_recording& rec = card("cards004");
  ASSERT_FALSE(rec.pcm.empty());
  std::string why;
  const nlohmann::json doc = yk_test::run_an4_session(h_, session(YKASR_PARAM_MODE_WORD_REALTIME, "five|nine|queen"), rec.pcm, &why);
  ASSERT_FALSE(doc.is_null()) << why;
  std::printf("%s\n", doc.dump().c_str());
  ASSERT_TRUE(doc["words"].is_array());
  ASSERT_EQ(doc["words"].size(), 2u);
  int previous_end = 0;
  for (const auto& w : doc["words"]) {
    EXPECT_EQ(w["word"], "five") << w.dump();
    EXPECT_EQ(w["tag"], 0) << w.dump();
    EXPECT_GE(w["mbtm"].get<int>(), previous_end) << w.dump();
    previous_end = w["metm"].get<int>();
  }
  EXPECT_NEAR(doc["pron_completion"].get<double>(), 1.0 / 3.0, 1e-3);
}

}  // namespace
