#pragma once

// Whole sessions through the exported interface on an evaluator kit (the an4 evaluator
// resources <build>/an4_eval of target an4_eval_resources, or any other kit's eval.cfg):
// the recordings as 16-bit PCM and one call that runs a session in a given mode and
// returns its result document.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "an4_eval_resources.h"
#include "an4_features.h"
#include "eval/yk_asr_pron_eval.h"
#include "tests/support/debian_data.h"

namespace yk_test {

inline const std::string kAn4EvalDir = std::string(YK_TEST_BINARY_DIR) + "/an4_eval";

/// What starting the engine on the an4 evaluator configuration gave.
struct an4_engine_start {
  int result = -1;
  int code = 0;
  std::string log;  ///< what the engine wrote to standard error meanwhile
};

/// Init on the evaluator configuration `config`, category "en"; UnInit is the caller's.
inline an4_engine_start start_engine(const std::string& config) {
  an4_engine_start s;
  testing::internal::CaptureStderr();
  s.result = MINGW_YK_VOICE_ASR_PronEval_Init(config.c_str(), "en");
  s.code = MINGW_YK_VOICE_ASR_PronEval_ErrorCode();
  s.log = testing::internal::GetCapturedStderr();
  return s;
}

/// Init on <build>/an4_eval/eval.cfg, category "en"; UnInit is the caller's.
inline an4_engine_start start_an4_engine() { return start_engine(kAn4EvalDir + "/eval.cfg"); }

inline std::string join_words(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

struct an4_recording {
  an4kit::EvalUtterance u;
  std::string pcm;  // 16-bit little-endian samples
};

/// The recordings of an4kit::eval_utterances() that could be read, in order.
inline std::vector<an4_recording> load_an4_recordings() {
  std::vector<an4_recording> out;
  for (const auto& u : an4kit::eval_utterances()) {
    std::vector<int16_t> samples;
    std::string error;
    if (an4kit::read_pcm16(u.audio, samples, error) != 0) continue;
    out.push_back({u, std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2)});
  }
  return out;
}

/// Fails the test unless both recording sets are installed and all ten recordings read.
inline void assert_all_an4_recordings(const std::vector<an4_recording>& recordings) {
  ASSERT_TRUE(debian_data_present(pocketsphinx_testdata("librivox/transcription")));
  ASSERT_TRUE(debian_data_present(pocketsphinx_testdata("cards/cards.transcription")));
  ASSERT_EQ(recordings.size(), 10u) << "five card and five LibriVox recordings";
}

/// Base of a test suite whose tests share one engine started on the an4 evaluator and
/// the recordings: started once per suite, ended after it. `Derived` keeps each suite's
/// statics apart. SetUp fails every test when the start failed.
template <class Derived>
class an4_engine_suite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    started_ = start_an4_engine();
    recordings_ = load_an4_recordings();
  }
  static void TearDownTestSuite() { MINGW_YK_VOICE_ASR_PronEval_UnInit(); }
  void SetUp() override { ASSERT_EQ(started_.result, 0) << started_.code << "\n" << started_.log; }

  static inline an4_engine_start started_;
  static inline std::vector<an4_recording> recordings_;
};

/// The recording named `name`, or null.
inline const an4_recording* find_recording(const std::vector<an4_recording>& all, const std::string& name) {
  for (const auto& r : all)
    if (r.u.name == name) return &r;
  return nullptr;
}

struct an4_session {
  int mode = YKASR_PARAM_MODE_SENTENCE;
  std::string reference;
  const char* merge = nullptr;   // YKASR_PARAM_MERGE_REFERENCE value, not set when null
  bool middle = false;           // YKASR_PARAM_OUTPUT_MIDDLE_RESULT
  std::size_t chunk = 3200;      // bytes per Process call (100 ms at 16 kHz)
  /// Called after every successful Process with the bytes fed so far.
  std::function<void(std::size_t)> after_process;
};

/// One whole session on `h`; the result document, or null with the failing step and
/// error code in `why`.
inline nlohmann::json run_an4_session(void* h, const an4_session& s, const std::string& pcm,
                                      std::string* why = nullptr) {
  auto fail = [&](const char* step) {
    if (why != nullptr) *why = std::string(step) + " " + std::to_string(MINGW_YK_VOICE_ASR_PronEval_ErrorCode());
    return nlohmann::json();
  };
  if (MINGW_YK_VOICE_ASR_PronEval_SetParam(h, static_cast<YKASR_ParamID>(s.mode), nullptr) != 0) return fail("mode");
  if (MINGW_YK_VOICE_ASR_PronEval_BeginSession(h) != 0) return fail("begin");
  if (s.merge != nullptr && MINGW_YK_VOICE_ASR_PronEval_SetParam(h, YKASR_PARAM_MERGE_REFERENCE, s.merge) != 0)
    return fail("merge");
  // The handle keeps this setting across sessions, so it is set every time.
  if (MINGW_YK_VOICE_ASR_PronEval_SetParam(h, YKASR_PARAM_OUTPUT_MIDDLE_RESULT, s.middle ? "true" : "false") != 0)
    return fail("middle");
  const char* words = nullptr;
  std::uint64_t words_len = 0;
  if (MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, s.reference.data(), s.reference.size(), &words, &words_len) !=
      0)
    return fail("reference");
  for (std::size_t at = 0; at < pcm.size(); at += s.chunk) {
    const std::size_t n = std::min(s.chunk, pcm.size() - at);
    if (MINGW_YK_VOICE_ASR_PronEval_Process(h, pcm.data() + at, n) != 0) return fail("process");
    if (s.after_process) s.after_process(at + n);
  }
  if (MINGW_YK_VOICE_ASR_PronEval_EndSession(h) != 0) return fail("end");
  const char* json = nullptr;
  std::uint64_t len = 0;
  if (MINGW_YK_VOICE_ASR_PronEval_GetResult(h, &json, &len) != 0 || json == nullptr) return fail("result");
  return nlohmann::json::parse(std::string(json, len));
}

}  // namespace yk_test
