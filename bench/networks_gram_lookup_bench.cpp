// Arc look-up throughput of a grammar network with back-off: a unigram root state
// over the whole vocabulary and history states with a few bigram arcs each and a
// back-off arc to the root, so most look-ups take one back-off step.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bench/support/backoff_grammar.h"
#include "recognizer/decoding/gram_wfst_network.h"

namespace {

using yk_bench::kHistories;
using yk_bench::kPhi;
using yk_bench::kVocab;

void BM_GramLookupWithBackoff(benchmark::State& state) {
  DX_SR::GramWfstNetwork net;
  yk_bench::build_backoff_grammar(net, 7, -0.7f);
  std::mt19937 rng(11);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> queries(4096);
  for (auto& q : queries) q = {1 + rng() % kHistories, 1 + rng() % kVocab};
  std::size_t i = 0;
  std::uint64_t found = 0;
  for (auto _ : state) {
    const auto& q = queries[i++ & 4095];
    std::uint32_t dest = 0;
    float weight = 0.0f;
    found += net.find_des_state(q.first, q.second, kPhi, 0.0f, &dest, &weight);
    benchmark::DoNotOptimize(weight);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GramLookupWithBackoff);

void BM_GramLookupExact(benchmark::State& state) {
  DX_SR::GramWfstNetwork net;
  yk_bench::build_backoff_grammar(net, 7, -0.7f);
  std::mt19937 rng(13);
  std::vector<std::uint32_t> words(4096);
  for (auto& w : words) w = 1 + rng() % kVocab;
  std::size_t i = 0;
  for (auto _ : state) {
    std::uint32_t dest = 0;
    float weight = 0.0f;
    benchmark::DoNotOptimize(net.find_des_state_nobow(0, words[i++ & 4095], 0.0f, &dest, &weight));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GramLookupExact);

}  // namespace
