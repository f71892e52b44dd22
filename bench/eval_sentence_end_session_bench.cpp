// Sentence-mode EndSession wall time per recording on the real path: the an4 evaluator
// resources (<build>/an4_eval), the real recogniser, detector and builders, on the card
// and LibriVox recordings of pocketsphinx-testdata, each against its own transcript,
// with reference merging on (first pass over the big language model, then alignment
// and fine evaluation with forced alignments) and off (reference network only). Only
// EndSession is timed; the audio goes in before, 100 ms a call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "an4_eval_resources.h"
#include "an4_features.h"
#include "bench/an4_eval_engine.h"
#include "eval/yk_asr_pron_eval.h"

namespace {

std::string join(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

void BM_SentenceEndSession(benchmark::State& state, const an4kit::EvalUtterance& u, bool merge) {
  yk_bench::an4_eval_engine& e = yk_bench::an4_engine();
  std::vector<int16_t> samples;
  std::string error;
  if (!e.ok || an4kit::read_pcm16(u.audio, samples, error) != 0) {
    state.SkipWithError(e.ok ? error.c_str() : "Init failed (build the target an4_eval_resources)");
    return;
  }
  const char* pcm = reinterpret_cast<const char*>(samples.data());
  const std::size_t bytes = samples.size() * 2;
  const std::string reference = join(u.words);
  void* h = e.handle;
  for (auto _ : state) {
    state.PauseTiming();
    const char* words = nullptr;
    std::uint64_t words_len = 0;
    bool fed = MINGW_YK_VOICE_ASR_PronEval_SetParam(h, YKASR_PARAM_MODE_SENTENCE, nullptr) == 0 &&
               MINGW_YK_VOICE_ASR_PronEval_BeginSession(h) == 0 &&
               MINGW_YK_VOICE_ASR_PronEval_SetParam(h, YKASR_PARAM_MERGE_REFERENCE, merge ? "true" : "false") == 0 &&
               MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, reference.data(), reference.size(), &words,
                                                           &words_len) == 0;
    for (std::size_t at = 0; fed && at < bytes; at += 3200)
      fed = MINGW_YK_VOICE_ASR_PronEval_Process(h, pcm + at, bytes - at < 3200 ? bytes - at : 3200) == 0;
    if (!fed) {
      state.SkipWithError("session set-up failed");
      break;
    }
    state.ResumeTiming();
    if (MINGW_YK_VOICE_ASR_PronEval_EndSession(h) != 0) {
      state.SkipWithError("EndSession failed");
      break;
    }
  }
  state.counters["audio_s"] = static_cast<double>(samples.size()) / 16000.0;
}

const bool registered = [] {
  for (const auto& u : an4kit::eval_utterances())
    for (const bool merge : {true, false})
      benchmark::RegisterBenchmark(("BM_SentenceEndSession/" + u.name + (merge ? "/merge" : "/simple")).c_str(),
                                   [u, merge](benchmark::State& s) { BM_SentenceEndSession(s, u, merge); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
  return true;
}();

}  // namespace
