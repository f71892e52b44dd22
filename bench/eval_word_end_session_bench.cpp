// Word modes on the real path: the an4 evaluator resources (<build>/an4_eval), the real
// recogniser, detector and builders, on the card recordings of pocketsphinx-testdata.
//  - BM_WordEndSession: word-mode EndSession per recording with its first transcript word
//    as reference, reference merging on. The cards are under the mode's best length, so
//    this is the fine path's four passes (first result, best-similar replacement,
//    reference forced alignment, speech-span re-decode) with fluency and stress. The
//    audio goes in before, 100 ms a call; only EndSession is timed.
//  - BM_WordStreamProcess/{word,realtime}: every Process call of card 004 ("five five")
//    timed, in the word mode (online decoding only) and in the real-time word mode with
//    "five|nine|queen" (online decoding plus an evaluation after each 9600 new speech
//    bytes). The difference over the counter "evaluations" is the cost of one real-time
//    evaluation inside Process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "an4_eval_resources.h"
#include "an4_features.h"
#include "bench/an4_eval_engine.h"
#include "eval/yk_asr_pron_eval.h"

namespace {

constexpr std::size_t kChunk = 3200;  // 100 ms

bool start(void* h, int mode, const std::string& reference) {
  const char* words = nullptr;
  std::uint64_t words_len = 0;
  return MINGW_YK_VOICE_ASR_PronEval_SetParam(h, mode, nullptr) == 0 &&
         MINGW_YK_VOICE_ASR_PronEval_BeginSession(h) == 0 &&
         MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, reference.data(), reference.size(), &words,
                                                     &words_len) == 0;
}

bool read_audio(benchmark::State& state, const an4kit::EvalUtterance& u, std::vector<int16_t>& samples) {
  std::string error;
  if (!yk_bench::an4_engine().ok) {
    state.SkipWithError("Init failed (build the target an4_eval_resources)");
    return false;
  }
  if (an4kit::read_pcm16(u.audio, samples, error) != 0) {
    state.SkipWithError(error.c_str());
    return false;
  }
  return true;
}

void BM_WordEndSession(benchmark::State& state, const an4kit::EvalUtterance& u) {
  std::vector<int16_t> samples;
  if (!read_audio(state, u, samples)) return;
  const char* pcm = reinterpret_cast<const char*>(samples.data());
  const std::size_t bytes = samples.size() * 2;
  void* h = yk_bench::an4_engine().handle;
  for (auto _ : state) {
    state.PauseTiming();
    bool fed = start(h, YKASR_PARAM_MODE_WORD, u.words.front());
    for (std::size_t at = 0; fed && at < bytes; at += kChunk)
      fed = MINGW_YK_VOICE_ASR_PronEval_Process(h, pcm + at, bytes - at < kChunk ? bytes - at : kChunk) == 0;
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

void BM_WordStreamProcess(benchmark::State& state, const an4kit::EvalUtterance& u, bool realtime) {
  std::vector<int16_t> samples;
  if (!read_audio(state, u, samples)) return;
  const char* pcm = reinterpret_cast<const char*>(samples.data());
  const std::size_t bytes = samples.size() * 2;
  void* h = yk_bench::an4_engine().handle;
  for (auto _ : state) {
    if (!start(h, realtime ? YKASR_PARAM_MODE_WORD_REALTIME : YKASR_PARAM_MODE_WORD,
               realtime ? "five|nine|queen" : "five")) {
      state.SkipWithError("session set-up failed");
      break;
    }
    double seconds = 0;
    bool fed = true;
    for (std::size_t at = 0; fed && at < bytes; at += kChunk) {
      const auto t0 = std::chrono::steady_clock::now();
      fed = MINGW_YK_VOICE_ASR_PronEval_Process(h, pcm + at, bytes - at < kChunk ? bytes - at : kChunk) == 0;
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    if (!fed) {
      state.SkipWithError("Process failed");
      break;
    }
    state.SetIterationTime(seconds);
    MINGW_YK_VOICE_ASR_PronEval_EndSession(h);
  }
  state.counters["audio_s"] = static_cast<double>(samples.size()) / 16000.0;
  // At most one evaluation per 9600 bytes of speech; speech starts after the first
  // detector block, so this is an upper bound.
  state.counters["evaluations"] = static_cast<double>(bytes / 9600);
}

const bool registered = [] {
  for (const auto& u : an4kit::eval_utterances()) {
    if (u.name.rfind("cards", 0) != 0) continue;
    benchmark::RegisterBenchmark(("BM_WordEndSession/" + u.name + "/" + u.words.front()).c_str(),
                                 [u](benchmark::State& s) { BM_WordEndSession(s, u); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    if (u.name == "cards004")
      for (const bool realtime : {false, true})
        benchmark::RegisterBenchmark(("BM_WordStreamProcess/" + u.name + (realtime ? "/realtime" : "/word")).c_str(),
                                     [u, realtime](benchmark::State& s) { BM_WordStreamProcess(s, u, realtime); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
  }
  return true;
}();

}  // namespace
