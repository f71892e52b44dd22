// Arc look-up throughput of a grammar network with back-off: a unigram root state
// over the whole vocabulary and history states with a few bigram arcs each and a
// back-off arc to the root, so most look-ups take one back-off step.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "recognizer/decoding/gram_wfst_network.h"

namespace {

constexpr std::uint32_t kVocab = 5000;
constexpr std::uint32_t kHistories = 2000;
constexpr std::uint32_t kBigrams = 24;
constexpr std::uint32_t kPhi = kVocab + 1;

void build(DX_SR::GramWfstNetwork& net) {
  std::mt19937 rng(7);
  std::vector<DX_SR::GramWfstTrans> arcs;
  std::vector<DX_SR::GramWfstState> states(kHistories + 1);
  // State 0: unigrams, labels 1..kVocab, each to a history state.
  states[0].set(0, kVocab, DX_SR::GramWfstState::kNotFinal);
  for (std::uint32_t w = 1; w <= kVocab; ++w) {
    DX_SR::GramWfstTrans t;
    t.toState = 1 + w % kHistories;
    t.weight = -static_cast<float>(rng() % 1000) / 100.0f;
    t.set_label(w);
    arcs.push_back(t);
  }
  for (std::uint32_t h = 1; h <= kHistories; ++h) {
    states[h].set(static_cast<std::uint32_t>(arcs.size()), kBigrams + 1, DX_SR::GramWfstState::kNotFinal);
    DX_SR::GramWfstTrans backoff;
    backoff.toState = 0;
    backoff.weight = -0.7f;
    arcs.push_back(backoff);  // label 0 first
    std::uint32_t label = 0;
    for (std::uint32_t b = 0; b < kBigrams; ++b) {
      label += 1 + rng() % (kVocab / kBigrams - 1);
      DX_SR::GramWfstTrans t;
      t.toState = 1 + label % kHistories;
      t.weight = -static_cast<float>(rng() % 500) / 100.0f;
      t.set_label(label);
      arcs.push_back(t);
    }
  }
  net.nStates = net.nStatesAlloc = kHistories + 1;
  net.maxState = kHistories;
  net.states = new DX_SR::GramWfstState[states.size()];
  std::copy(states.begin(), states.end(), net.states);
  net.nTransitions = net.nTransitionsAlloc = static_cast<std::uint32_t>(arcs.size());
  net.transitions = new DX_SR::GramWfstTrans[arcs.size()];
  std::copy(arcs.begin(), arcs.end(), net.transitions);
  net.maxOutTransitions = kVocab;
  if (net.verify() != 0) std::abort();
}

void BM_GramLookupWithBackoff(benchmark::State& state) {
  DX_SR::GramWfstNetwork net;
  build(net);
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
  build(net);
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
