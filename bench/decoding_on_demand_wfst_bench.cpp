// Word-transition look-ups of the on-demand composition (big language model on): a
// reverse grammar and a full grammar over the same vocabulary, each a unigram root plus
// history states with a few bigram arcs and a back-off arc. Hypotheses of an utterance
// ask mostly for the same few (state, word) pairs, so a decoder-like stream repeats
// each question several times; the cache hit rate is reported beside the look-up rate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <vector>

#include "bench/support/backoff_grammar.h"
#include "recognizer/decoding/gram_wfst_network.h"
#include "recognizer/decoding/on_demand_wfst.h"

namespace {

using yk_bench::kHistories;
using yk_bench::kPhi;
using yk_bench::kVocab;

void BM_GetTrans(benchmark::State& state) {
  DX_SR::GramWfstNetwork reverse, full;
  yk_bench::build_backoff_grammar(reverse, 7, -0.5f);
  yk_bench::build_backoff_grammar(full, 11, -0.5f);
  DX_SR::OnDemandWfst od(&reverse, &full, nullptr, nullptr, kPhi, nullptr, 1.0f, 0.0f);
  const int repeats = static_cast<int>(state.range(0));
  std::mt19937 rng(3);
  std::uint64_t found = 0;
  // One "utterance" of 200 word ends; each question is asked `repeats` times, as
  // competing hypotheses in the same composed state do.
  for (auto _ : state) {
    od.reset();
    std::uint32_t current = od.start();
    for (int word = 0; word < 200; ++word) {
      const std::uint32_t label = 1 + rng() % kVocab;
      DX_SR::OnDemandWfst::Transition t;
      int ok = 0;
      for (int r = 0; r < repeats; ++r) ok = od.get_trans(current, label, &t);
      if (ok == 1) {
        current = t.next;
        ++found;
      }
    }
  }
  benchmark::DoNotOptimize(found);
  const DX_SR::OnDemandWfst::Stats stats = od.stats();
  state.SetItemsProcessed(static_cast<std::int64_t>(stats.lookups));
  state.counters["lookups_per_s"] =
      benchmark::Counter(static_cast<double>(stats.lookups), benchmark::Counter::kIsRate);
  state.counters["cache_hit_rate"] =
      stats.lookups == 0 ? 0.0 : static_cast<double>(stats.cache_hits) / static_cast<double>(stats.lookups);
}
BENCHMARK(BM_GetTrans)->Arg(1)->Arg(8);

}  // namespace
