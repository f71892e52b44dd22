// Sentence-mode Process cost per second of audio through the exports, with a recogniser
// that costs nothing (the scripted fakes): what remains is the mode's own work, the audio
// intake and detector hand-off, and with middle results on, one evaluation per chunk
// (lattice walk, alignment, scoring, fluency). Reported as seconds of audio per second.
#include <benchmark/benchmark.h>

#include <string>

#include "eval/yk_asr_pron_eval.h"
#include "tests/support/sentence_rig.h"

namespace {

using yk_test::path_of;
using yk_test::say;

// range(0): middle results off (0) or on (1); 8 s of audio in 200 ms chunks per session.
void BM_SentenceProcess(benchmark::State& state) {
  const bool middle = state.range(0) != 0;
  yk_test::sentence_rig s;
  if (!s.initialised) {
    state.SkipWithError("Init failed");
    return;
  }
  constexpr int kChunkMs = 200;
  constexpr int kChunks = 40;
  const std::string chunk = yk_test::sentence_rig::audio(kChunkMs);
  const auto path = path_of({say("hello"), say("big"), say("world"), say("the"), say("cat")});
  for (auto _ : state) {
    state.PauseTiming();
    if (s.session(3, "hello big world the cat") == nullptr ||
        (middle && MINGW_YK_VOICE_ASR_PronEval_SetParam(s.h, 12, "true") != 0)) {
      state.SkipWithError("session set-up failed");
      break;
    }
    s.rig.fakes.journal.clear();
    s.rig.fakes.channels.paths.assign(kChunks, path);
    state.ResumeTiming();
    for (int i = 0; i < kChunks; ++i) {
      if (MINGW_YK_VOICE_ASR_PronEval_Process(s.h, chunk.data(), chunk.size()) != 0) {
        state.SkipWithError("Process failed");
        break;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kChunks * kChunkMs / 1000);
  state.counters["audio_s_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kChunks * kChunkMs / 1000.0,
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SentenceProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
