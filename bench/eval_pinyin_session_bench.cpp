// Pinyin-mode SetReferenceText and EndSession over a zero-cost fake recogniser (the
// scripted channels, detector and builders of the tests), for a 4-syllable reference
// without polyphones and one of four characters whose readings make 500 combinations,
// the bound of "dyn_net.max_dyn_net_pron_num": 500 adaptation lines at SetReferenceText,
// and, when the first pass matches nothing, 500 forced-alignment candidates (each looked
// up, then one network of 500 groups) at EndSession. Counters:
// - peak_heap_KiB: the most heap bytes live at once during the first timed call above
//   those live before it, counted by the replaced operator new/delete of heap_counter.h (not in
//   sanitizer builds, whose allocator must see its own operator new; 0 there).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/heap_counter.h"
#include "tests/support/pinyin_rig.h"

namespace {

// Four characters of 5, 5, 5 and 4 readings: 500 combinations.
const std::vector<std::pair<std::string, std::vector<std::string>>>& bound_characters() {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> kChars = {
      {"\xB0\xA1", {"zhong1", "zhong4", "zhong3", "zong4", "chong2"}},
      {"\xB0\xA2", {"hao3", "hao4", "hang2", "huan2", "hai2"}},
      {"\xB0\xA3", {"de5", "di4", "de2", "dei3", "dou1"}},
      {"\xB0\xA4", {"shao3", "shao4", "shi4", "chang2"}}};
  return kChars;
}

struct reference_case {
  const char* name;
  std::string text;
  yk_test::best_path first_pass;  // what the fake recogniser hears
  yk_test::best_path aligned;     // the forced alignment's path, when one runs
};

std::vector<reference_case> cases() {
  using yk_test::path_of;
  using yk_test::say_py;
  const std::string tone = "{::cmd{f_tdet=true}}";
  std::string bound = tone;
  for (const auto& c : bound_characters()) bound += c.first;
  return {
      {"plain", tone + "ni3 hao3 wo3 ta1",
       path_of({say_py("ni3"), say_py("hao3"), say_py("wo3"), say_py("ta1")}), {}},
      {"bound500", bound, path_of({say_py("ma1")}),
       path_of({say_py("zhong4"), say_py("hao3"), say_py("di4"), say_py("shi4")})},
  };
}

struct session_state {
  yk_test::pinyin_rig rig{{}, bound_characters()};
};

session_state& shared_rig() {
  static session_state s;
  return s;
}

bool begin(yk_test::pinyin_rig& r) {
  if (r.h == nullptr) r.h = r.rig.open();
  return r.h != nullptr && MINGW_YK_VOICE_ASR_PronEval_SetParam(r.h, 8, nullptr) == 0 &&
         MINGW_YK_VOICE_ASR_PronEval_BeginSession(r.h) == 0;
}

void BM_PinyinSetReferenceText(benchmark::State& state, const reference_case& c) {
  yk_test::pinyin_rig& r = shared_rig().rig;
  if (!r.initialised) {
    state.SkipWithError("Init failed");
    return;
  }
  bool first = true;
  long long peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!begin(r)) {
      state.SkipWithError("session set-up failed");
      break;
    }
    const long long before = yk_bench::heap_peak_start();
    state.ResumeTiming();
    const int result = r.set_reference(c.text);
    state.PauseTiming();
    if (first) peak = yk_bench::heap_peak_since(before);
    first = false;
    state.ResumeTiming();
    if (result != 0) {
      state.SkipWithError("SetReferenceText failed");
      break;
    }
  }
  state.counters["peak_heap_KiB"] = static_cast<double>(peak) / 1024.0;
}

void BM_PinyinEndSession(benchmark::State& state, const reference_case& c) {
  yk_test::pinyin_rig& r = shared_rig().rig;
  if (!r.initialised) {
    state.SkipWithError("Init failed");
    return;
  }
  const std::string pcm = yk_test::sentence_rig::audio(1200);
  bool first = true;
  long long peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    r.rig.fakes.channels.paths.clear();
    r.rig.fakes.channels.paths.push_back(c.first_pass);
    if (!c.aligned.empty()) r.rig.fakes.channels.paths.push_back(c.aligned);
    if (!begin(r) || r.set_reference(c.text) != 0 || r.process(pcm) != 0) {
      state.SkipWithError("session set-up failed");
      break;
    }
    r.rig.fakes.journal.clear();
    const long long before = yk_bench::heap_peak_start();
    state.ResumeTiming();
    const int result = MINGW_YK_VOICE_ASR_PronEval_EndSession(r.h);
    state.PauseTiming();
    if (first) peak = yk_bench::heap_peak_since(before);
    first = false;
    const bool scored = r.result()["words"].is_array();
    state.ResumeTiming();
    if (result != 0 || !scored) {
      state.SkipWithError("EndSession gave no result");
      break;
    }
  }
  state.counters["peak_heap_KiB"] = static_cast<double>(peak) / 1024.0;
}

const bool registered = [] {
  for (const reference_case& c : cases()) {
    benchmark::RegisterBenchmark((std::string("BM_PinyinSetReferenceText/") + c.name).c_str(),
                                 [c](benchmark::State& s) { BM_PinyinSetReferenceText(s, c); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("BM_PinyinEndSession/") + c.name).c_str(),
                                 [c](benchmark::State& s) { BM_PinyinEndSession(s, c); })
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
