// Debug word mode EndSession wall time on the real path: the default English kit
// (YK_EN_KIT_DIR) with its phone-word channel, the real recogniser, detector, builders
// and stress aligner. Recordings of 1, 3 and 5 s: card 005 ("eight of spades four of
// clubs seven of hearts") cut to that length, or padded with one-bit noise, against its
// first word "eight". The audio goes in before, 100 ms a call; only EndSession is timed
// (first pass read, reference alignment, free phone recognition, the fine evaluation's
// forced alignments, stress).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "an4_features.h"
#include "eval/yk_asr_pron_eval.h"

namespace {

constexpr std::size_t kChunk = 3200;  // 100 ms

struct debug_engine {
  debug_engine() {
    const std::string cfg = std::string(YK_EN_KIT_DIR) + "/eval.cfg";
    if (MINGW_YK_VOICE_ASR_PronEval_Init(cfg.c_str(), "en") != 0 ||
        MINGW_YK_VOICE_ASR_PronEval_GetHandle(&handle) != 0) {
      error = "Init of " + cfg + " failed: " + std::to_string(MINGW_YK_VOICE_ASR_PronEval_ErrorCode());
      return;
    }
    ok = true;
  }
  ~debug_engine() {
    if (handle != nullptr) MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&handle);
    MINGW_YK_VOICE_ASR_PronEval_UnInit();
  }
  std::string error;
  void* handle = nullptr;
  bool ok = false;
};

debug_engine& engine() {
  static debug_engine e;
  return e;
}

bool start(void* h, const std::string& reference) {
  const char* words = nullptr;
  std::uint64_t words_len = 0;
  return MINGW_YK_VOICE_ASR_PronEval_SetParam(h, YKASR_PARAM_MODE_WORD_DEBUG, nullptr) == 0 &&
         MINGW_YK_VOICE_ASR_PronEval_BeginSession(h) == 0 &&
         MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, reference.data(), reference.size(), &words, &words_len) ==
             0;
}

void BM_WordDebugEndSession(benchmark::State& state) {
  debug_engine& e = engine();
  if (!e.ok) {
    state.SkipWithError(e.error.c_str());
    return;
  }
  std::vector<int16_t> samples;
  std::string error;
  if (an4kit::read_pcm16("/usr/share/pocketsphinx/test/data/cards/005.wav", samples, error) != 0) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::size_t want = static_cast<std::size_t>(state.range(0)) * 16000;
  unsigned x = 1;
  while (samples.size() < want) {
    x = x * 1664525u + 1013904223u;
    samples.push_back((x >> 31) != 0 ? 1 : -1);
  }
  samples.resize(want);
  const char* pcm = reinterpret_cast<const char*>(samples.data());
  const std::size_t bytes = samples.size() * 2;
  for (auto _ : state) {
    state.PauseTiming();
    bool fed = start(e.handle, "eight");
    for (std::size_t at = 0; fed && at < bytes; at += kChunk)
      fed = MINGW_YK_VOICE_ASR_PronEval_Process(e.handle, pcm + at, bytes - at < kChunk ? bytes - at : kChunk) == 0;
    if (!fed) {
      state.SkipWithError("session set-up failed");
      break;
    }
    state.ResumeTiming();
    if (MINGW_YK_VOICE_ASR_PronEval_EndSession(e.handle) != 0) {
      state.SkipWithError("EndSession failed");
      break;
    }
  }
  state.counters["audio_s"] = static_cast<double>(state.range(0));
}

BENCHMARK(BM_WordDebugEndSession)->Arg(1)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
