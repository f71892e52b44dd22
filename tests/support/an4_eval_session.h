#pragma once

// Whole evaluations through the exported interface on the an4 evaluator resources
// (<build>/an4_eval, made by the target an4_eval_resources): the recordings as PCM
// bytes, and one session from mode choice to result document, streamed 100 ms a call.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "an4_eval_resources.h"
#include "an4_features.h"
#include "eval/yk_asr_pron_eval.h"

namespace yk_test {

inline const std::string kAn4EvalDir = std::string(YK_TEST_BINARY_DIR) + "/an4_eval";

inline std::string join_words(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

struct an4_recording {
  an4kit::EvalUtterance u;
  std::string pcm;  // 16-bit little-endian samples
};

/// Every evaluator recording that reads; a missing one is left out (callers check the count).
inline std::vector<an4_recording> an4_recordings() {
  std::vector<an4_recording> out;
  for (const auto& u : an4kit::eval_utterances()) {
    std::vector<int16_t> samples;
    std::string error;
    if (an4kit::read_pcm16(u.audio, samples, error) != 0) continue;
    out.push_back({u, std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2)});
  }
  return out;
}

/// The recording named `name`, or null.
inline const an4_recording* find_recording(const std::vector<an4_recording>& all, const std::string& name) {
  for (const auto& r : all)
    if (r.u.name == name) return &r;
  return nullptr;
}

/// Session options: reference merging is set after BeginSession unless left unset.
enum class merge_choice { unset, on, off };

/// One whole evaluation on handle `h`; the result document, or null with the failing step
/// and the thread's error code in `why`.
inline nlohmann::json evaluate_session(void* h, int mode, const std::string& reference, merge_choice merge,
                                       const std::string& pcm, std::string* why = nullptr) {
  auto fail = [&](const char* s) {
    if (why != nullptr) *why = std::string(s) + " " + std::to_string(MINGW_YK_VOICE_ASR_PronEval_ErrorCode());
    return nlohmann::json();
  };
  if (MINGW_YK_VOICE_ASR_PronEval_SetParam(h, mode, nullptr) != 0) return fail("mode");
  if (MINGW_YK_VOICE_ASR_PronEval_BeginSession(h) != 0) return fail("begin");
  if (merge != merge_choice::unset &&
      MINGW_YK_VOICE_ASR_PronEval_SetParam(h, YKASR_PARAM_MERGE_REFERENCE, merge == merge_choice::on ? "true" : "false") != 0)
    return fail("merge");
  const char* words = nullptr;
  std::uint64_t words_len = 0;
  if (MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, reference.data(), reference.size(), &words, &words_len) != 0)
    return fail("reference");
  // 100 ms a call, as a host streams.
  for (std::size_t at = 0; at < pcm.size(); at += 3200) {
    const std::size_t n = std::min<std::size_t>(3200, pcm.size() - at);
    if (MINGW_YK_VOICE_ASR_PronEval_Process(h, pcm.data() + at, n) != 0) return fail("process");
  }
  if (MINGW_YK_VOICE_ASR_PronEval_EndSession(h) != 0) return fail("end");
  const char* json = nullptr;
  std::uint64_t len = 0;
  if (MINGW_YK_VOICE_ASR_PronEval_GetResult(h, &json, &len) != 0 || json == nullptr) return fail("result");
  return nlohmann::json::parse(std::string(json, len));
}

}  // namespace yk_test
