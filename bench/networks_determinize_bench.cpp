// Determinisation time of a reference-sized network: a few hundred states of word
// pronunciations (shared phone prefixes, the word label on the first arc), as the
// reference-network builders produce before printing arc lines.
#include <benchmark/benchmark.h>

#include <random>
#include <sstream>
#include <string>

#include "recognizer/decoding/wfst_compile.h"
#include "recognizer/decoding/wfst_determinize.h"

namespace {

// Pronunciations of 3-7 phones over 12 phones, each a chain from state 0 to one
// shared final state. The first two phones spell the word number in base 12, so
// pronunciations differ while words share first phones.
std::string network_text(int words) {
  std::mt19937 rng(3);
  std::ostringstream text;
  int next = 2;  // 0 start, 1 final
  for (int w = 0; w < words; ++w) {
    const int length = 3 + static_cast<int>(rng() % 5);
    int from = 0;
    for (int p = 0; p < length; ++p) {
      const int phone = p == 0 ? 1 + w % 12 : p == 1 ? 1 + (w / 12) % 12 : 1 + static_cast<int>(rng() % 12);
      const int to = p + 1 == length ? 1 : next++;
      text << from << ' ' << to << ' ' << phone << ' ' << (p == 0 ? 100 + w : 0) << '\n';
      from = to;
    }
  }
  text << "1\n";
  return text.str();
}

void BM_DeterminizeReferenceNetwork(benchmark::State& state) {
  const std::string text = network_text(static_cast<int>(state.range(0)));
  int states = 0;
  for (auto _ : state) {
    state.PauseTiming();
    wfst::Fst<wfst::LogWeight> in, out;
    std::istringstream is(text);
    wfst::compile(in, is);
    states = in.num_states();
    state.ResumeTiming();
    wfst::determinize(in, out);
    benchmark::DoNotOptimize(out.num_states());
  }
  state.counters["input_states"] = states;
}
BENCHMARK(BM_DeterminizeReferenceNetwork)->Arg(40)->Arg(120)->Unit(benchmark::kMicrosecond);

}  // namespace
