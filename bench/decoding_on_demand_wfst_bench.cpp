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

#include "recognizer/decoding/gram_wfst_network.h"
#include "recognizer/decoding/on_demand_wfst.h"

namespace {

constexpr std::uint32_t kVocab = 5000;
constexpr std::uint32_t kHistories = 2000;
constexpr std::uint32_t kBigrams = 24;
constexpr std::uint32_t kPhi = kVocab + 1;

void build(DX_SR::GramWfstNetwork& net, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<DX_SR::GramWfstTrans> arcs;
  std::vector<DX_SR::GramWfstState> states(kHistories + 1);
  states[0].set(0, kVocab, DX_SR::GramWfstState::kNotFinal);
  for (std::uint32_t w = 1; w <= kVocab; ++w) {
    DX_SR::GramWfstTrans t;
    t.toState = 1 + w % kHistories;
    t.weight = -static_cast<float>(rng() % 1000) / 100.0f;
    t.set_label(w);
    arcs.push_back(t);
  }
  for (std::uint32_t h = 1; h <= kHistories; ++h) {
    const auto first = static_cast<std::uint32_t>(arcs.size());
    DX_SR::GramWfstTrans back;
    back.toState = 0;
    back.weight = -0.5f;
    arcs.push_back(back);
    std::vector<std::uint32_t> words;
    while (words.size() < kBigrams) words.push_back(1 + rng() % kVocab);
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    for (std::uint32_t w : words) {
      DX_SR::GramWfstTrans t;
      t.toState = 1 + (w * 7 + h) % kHistories;
      t.weight = -static_cast<float>(rng() % 500) / 100.0f;
      t.set_label(w);
      arcs.push_back(t);
    }
    states[h].set(first, static_cast<std::uint32_t>(arcs.size()) - first, DX_SR::GramWfstState::kNotFinal);
  }
  net.nStates = net.nStatesAlloc = static_cast<std::uint32_t>(states.size());
  net.states = new DX_SR::GramWfstState[states.size()];
  std::copy(states.begin(), states.end(), net.states);
  net.nTransitions = net.nTransitionsAlloc = static_cast<std::uint32_t>(arcs.size());
  net.transitions = new DX_SR::GramWfstTrans[arcs.size()];
  std::copy(arcs.begin(), arcs.end(), net.transitions);
  net.maxState = kHistories;
  net.maxOutTransitions = kVocab;
}

void BM_GetTrans(benchmark::State& state) {
  DX_SR::GramWfstNetwork reverse, full;
  build(reverse, 7);
  build(full, 11);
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
