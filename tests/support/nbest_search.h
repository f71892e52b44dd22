#pragma once

// Runs the arc-score N-best search of a word lattice by hand, with or without the
// completion bound, and keeps the global list as plain values so two runs can be
// compared path for path.

#include <cstdint>
#include <vector>

#include "recognizer/decoding/top_n_path.h"
#include "recognizer/frame/i_lattice.h"

namespace yk_test {

struct KeptPath {
  float score;
  float ac_score;
  float lm_score;
  std::vector<long> states;  // state indices from the start

  bool operator==(const KeptPath& o) const {
    return score == o.score && ac_score == o.ac_score && lm_score == o.lm_score && states == o.states;
  }
};

struct NBestRun {
  int status = -1;
  std::vector<KeptPath> kept;  // global list, worst first
  int paths = 0;               // paths taken from the pool
};

/// The search part of decode_n_best without a model: lists of 20 x n, the lattice's
/// scales, the given pool limit. Changes the lattice's marks and labels as a search does.
inline NBestRun run_nbest(DX_SR::ILattice& lattice, int n, bool bounded,
                          int max_paths = DX_SR::path_pool::kMaxPaths) {
  NBestRun run;
  DX_SR::ILattice::State* start = nullptr;
  DX_SR::ILattice::State* end = nullptr;
  if (DX_SR::adjust_latt(&lattice, nullptr, start, end) != 0 || start == nullptr || end == nullptr) return run;
  std::vector<DX_SR::top_n_path*> lists;
  for (int i = 0; i < lattice.num_states; ++i) {
    lists.push_back(new DX_SR::top_n_path(20 * n));
    lattice.states[i].paths = lists.back();
  }
  {
    DX_SR::path_pool pool(max_paths);
    DX_SR::top_n_path top(20 * n);
    DX_SR::latt_path* root = pool.create_path();
    root->state = start;
    root->label = start->label;
    root->refs = 1;
    start->visit_mark = 0;
    const DX_SR::completion_bound bound(lattice, lattice.lm_scale, lattice.ac_scale);
    DX_SR::dfs(root, &pool, &top, nullptr, lattice.lm_scale, lattice.ac_scale, bounded ? &bound : nullptr);
    for (auto* node = top.first(); node != nullptr; node = node->next) {
      KeptPath k{node->score, node->ac_score, node->lm_score, {}};
      for (const DX_SR::latt_path* p = node->path; p != nullptr; p = p->prev)
        k.states.insert(k.states.begin(), static_cast<long>(p->state - lattice.states));
      run.kept.push_back(std::move(k));
    }
    run.paths = pool.used();
  }
  for (int i = 0; i < lattice.num_states; ++i) {
    delete lists[static_cast<std::size_t>(i)];
    lattice.states[i].paths = nullptr;
  }
  run.status = 0;
  return run;
}

}  // namespace yk_test
