// The debug word mode's own cost at EndSession over a zero-cost fake recogniser (the
// scripted channels, detector and builders of the tests): every decode returns at once
// with a scripted best path, so what is timed is the mode and its engine base (reading
// the paths, alignments, reference networks, scoring, fluency, stress). Two scripts for
// "hello" (hh ax l ow), 1.2 s of audio:
//  - match: the free recognition repeats the reference (three decodes, "M+").
//  - fine: a substitution of a locked phone, an insertion between locked phones and a
//    deletion: re-alignment after locking, then the fine evaluation's forced alignment
//    confirming the deletion (five decodes).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/sentence_rig.h"

namespace {

using yk_test::best_path;
using yk_test::path_of;
using yk_test::spoken;

spoken ph(const std::string& phone, double acc = 0.9) {
  const double conf = std::tan(acc * 3.14159265358979323846 / 2.0) / (8.5 / 3.0);
  return {"_" + phone + "_", {phone}, static_cast<float>(conf), 10};
}

struct debug_rig : yk_test::sentence_rig {
  debug_rig() : sentence_rig(false) {
    for (const char* p : {"hh", "ax", "l", "ow", "g", "ah"}) rig.fakes.w2p.dict["_" + std::string(p) + "_"] = {p};
    initialised = rig.init() == 0;
  }
};

debug_rig& shared_rig() {
  static debug_rig r;
  return r;
}

std::vector<best_path> script(bool fine) {
  const std::vector<spoken> ref = {ph("hh"), ph("ax"), ph("l"), ph("ow")};
  if (!fine) return {path_of(ref, 20), path_of(ref), path_of({ph("hh"), ph("ax", 0.8), ph("l", 0.7), ph("ow")})};
  return {path_of(ref, 20), path_of(ref),
          path_of({ph("hh"), ph("ah", 0.8), ph("g", 0.8), ph("l", 0.7)}),   // ax substituted, g inserted, ow deleted
          path_of({ph("hh"), ph("ax", 0.8), ph("l", 0.7)}),                // after locking
          path_of({ph("hh"), ph("ax", 0.8), ph("l", 0.7), ph("ow", 0.1)})};  // deletion confirmed
}

void BM_WordDebugEvaluator(benchmark::State& state, bool fine) {
  debug_rig& r = shared_rig();
  if (!r.initialised) {
    state.SkipWithError("Init failed");
    return;
  }
  const std::string pcm = yk_test::sentence_rig::audio(1200);
  const std::vector<best_path> paths = script(fine);
  double decodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    r.rig.fakes.channels.paths.assign(paths.begin(), paths.end());
    if (r.session(1, "hello") == nullptr || r.process(pcm) != 0) {
      state.SkipWithError("session set-up failed");
      break;
    }
    r.rig.fakes.journal.clear();
    state.ResumeTiming();
    const int result = MINGW_YK_VOICE_ASR_PronEval_EndSession(r.h);
    state.PauseTiming();
    decodes = static_cast<double>(r.decodes());
    r.rig.fakes.journal.clear();
    state.ResumeTiming();
    if (result != 0) {
      state.SkipWithError("EndSession failed");
      break;
    }
  }
  state.counters["decodes"] = decodes;
}

const bool registered = [] {
  benchmark::RegisterBenchmark("BM_WordDebugEvaluator/match", [](benchmark::State& s) { BM_WordDebugEvaluator(s, false); })
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_WordDebugEvaluator/fine", [](benchmark::State& s) { BM_WordDebugEvaluator(s, true); })
      ->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
