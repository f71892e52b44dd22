// Cost of one real-time word evaluation inside Process through the exports, with a
// recogniser that costs nothing (the scripted fakes): each timed Process call brings just
// over 9600 bytes of speech, so it decodes the chunk and runs one evaluation (lattice
// walk, candidate matching, scoring, fluency, finishing of a better result).
#include <benchmark/benchmark.h>

#include <string>

#include "eval/yk_asr_pron_eval.h"
#include "tests/support/sentence_rig.h"

namespace {

using yk_test::path_of;
using yk_test::say;

// range(0): candidates in the reference; each evaluation recognises three of them.
void BM_WordRealtimeEvaluation(benchmark::State& state) {
  yk_test::sentence_rig s;
  if (!s.initialised) {
    state.SkipWithError("Init failed");
    return;
  }
  std::string reference = "cat|dog|big";
  const char* more[] = {"bag", "hello", "world", "the", "colour", "color", "blorp"};
  for (int i = 3; i < state.range(0) && i - 3 < 7; ++i) reference += std::string("|") + more[i - 3];
  const std::string opening = yk_test::sentence_rig::audio(250);  // finds speech, no evaluation
  std::string chunk = yk_test::sentence_rig::audio(301, 2);       // 9632 bytes: one evaluation
  const auto path = path_of({say("cat"), say("dog", 0.8f), say("big", 0.5f)});
  // 4.5 s of audio per session stays under the mode's 5-s limit.
  constexpr int kPerSession = 14;
  int left = 0;
  for (auto _ : state) {
    if (left == 0) {
      state.PauseTiming();
      if (s.h != nullptr && s.decodes() != static_cast<std::size_t>(kPerSession)) {
        state.SkipWithError("a Process call ran no evaluation");
        break;
      }
      if (s.session(2, reference) == nullptr ||
          MINGW_YK_VOICE_ASR_PronEval_Process(s.h, opening.data(), opening.size()) != 0) {
        state.SkipWithError("session set-up failed");
        break;
      }
      s.rig.fakes.channels.paths.assign(kPerSession, path);
      s.rig.fakes.journal.clear();
      left = kPerSession;
      state.ResumeTiming();
    }
    if (MINGW_YK_VOICE_ASR_PronEval_Process(s.h, chunk.data(), chunk.size()) != 0) {
      state.SkipWithError("Process failed");
      break;
    }
    --left;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WordRealtimeEvaluation)->Arg(3)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace
