#pragma once

// A grammar network with back-off for the look-up benchmarks: a unigram root state
// over the whole vocabulary (labels 1..kVocab, each to a history state) and history
// states with a back-off arc to the root (label 0, first) and a few bigram arcs, so
// most look-ups take one back-off step.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "recognizer/decoding/gram_wfst_network.h"

namespace yk_bench {

constexpr std::uint32_t kVocab = 5000;
constexpr std::uint32_t kHistories = 2000;
constexpr std::uint32_t kBigrams = 24;
constexpr std::uint32_t kPhi = kVocab + 1;

inline void build_backoff_grammar(DX_SR::GramWfstNetwork& net, unsigned seed, float backoff_weight) {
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
    back.weight = backoff_weight;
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
  net.maxState = kHistories;
  net.states = new DX_SR::GramWfstState[states.size()];
  std::copy(states.begin(), states.end(), net.states);
  net.nTransitions = net.nTransitionsAlloc = static_cast<std::uint32_t>(arcs.size());
  net.transitions = new DX_SR::GramWfstTrans[arcs.size()];
  std::copy(arcs.begin(), arcs.end(), net.transitions);
  net.maxOutTransitions = kVocab;
  if (net.verify() != 0) std::abort();  // benchmark program, not library code
}

}  // namespace yk_bench
