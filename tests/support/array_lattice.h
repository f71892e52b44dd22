#pragma once

// Builds array-form word lattices (the form lattice extraction writes) for tests.

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "recognizer/frame/i_lattice.h"

namespace yk_test {

struct LatticeArc {
  int from;
  int to;
  float ac;
  float lm;
  float conf_sum = 0.0f;
  int conf_count = 0;
};

/// Fills `lattice` with one state per word ("" for no word) and the arcs in the given
/// order (each state's out-list keeps that order). Labels: words numbered from 1 in
/// order of first appearance, or taken from `labels` when it names the word.
inline void build_array_lattice(DX_SR::ILattice& lattice, const std::vector<std::string>& words,
                                const std::vector<LatticeArc>& arcs, float version = 2.0f,
                                const std::map<std::string, int>& labels = {}) {
  lattice.clear_forms();
  lattice.version = version;
  lattice.num_states = static_cast<int>(words.size());
  lattice.num_arcs = static_cast<int>(arcs.size());
  lattice.states = new DX_SR::ILattice::State[words.size()];
  lattice.arcs = arcs.empty() ? nullptr : new DX_SR::ILattice::Arc[arcs.size()];
  std::map<std::string, int> numbered = labels;
  for (std::size_t i = 0; i < words.size(); ++i) {
    DX_SR::ILattice::State& s = lattice.states[i];
    std::strncpy(s.word, words[i].c_str(), sizeof(s.word) - 1);
    s.index = static_cast<int>(i);
    s.frame = static_cast<int>(i) * 10;
    if (!words[i].empty()) {
      auto it = numbered.find(words[i]);
      if (it == numbered.end()) it = numbered.emplace(words[i], static_cast<int>(numbered.size()) + 1).first;
      s.label = it->second;
    }
  }
  std::vector<DX_SR::ILattice::Arc*> out_tail(words.size(), nullptr);
  for (std::size_t k = 0; k < arcs.size(); ++k) {
    DX_SR::ILattice::Arc& a = lattice.arcs[k];
    a.from = &lattice.states[arcs[k].from];
    a.to = &lattice.states[arcs[k].to];
    a.ac_score = arcs[k].ac;
    a.lm_score = arcs[k].lm;
    a.score = arcs[k].ac + arcs[k].lm;
    a.conf_sum = arcs[k].conf_sum;
    a.conf_count = arcs[k].conf_count;
    if (out_tail[arcs[k].from] == nullptr) {
      a.from->out_arcs = &a;
    } else {
      out_tail[arcs[k].from]->next_out = &a;
    }
    out_tail[arcs[k].from] = &a;
    a.next_in = a.to->in_arcs;
    a.to->in_arcs = &a;
  }
}

/// The chains under the root of an N-best lattice, in out-list order: each chain's words
/// joined by blanks (no-word states skipped) and the sum of its arcs' scores.
struct ChainSummary {
  std::string words;
  float score = 0.0f;
  float ac = 0.0f;
  float lm = 0.0f;
};

inline std::vector<ChainSummary> chains_of(const DX_SR::ILattice& nbest) {
  std::vector<ChainSummary> out;
  if (nbest.start == nullptr) return out;
  for (const DX_SR::ILattice::Arc* a = nbest.start->out_arcs; a != nullptr; a = a->next_out) {
    ChainSummary c;
    for (const DX_SR::ILattice::State* s = a->to; s != nullptr;) {
      if (s->word[0] != '\0') c.words += (c.words.empty() ? "" : " ") + std::string(s->word);
      if (s->out_arcs == nullptr) break;
      c.score += s->out_arcs->score;
      c.ac += s->out_arcs->ac_score;
      c.lm += s->out_arcs->lm_score;
      s = s->out_arcs->to;
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace yk_test
