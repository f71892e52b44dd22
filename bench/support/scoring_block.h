#pragma once

// A block of feature frames and their score rows, wired into a model batch, for the
// frame-scoring benchmarks. The values are random normal: scoring cost does not depend
// on them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

#include "recognizer/acoustic/i_models.h"

namespace yk_bench {

struct ScoringBlock {
  /// `count` frames of `dim` values drawn from `rng`, each with `outputs` scores.
  ScoringBlock(int count, int dim, int outputs, std::mt19937& rng)
      : frames(static_cast<std::size_t>(count), std::vector<float>(static_cast<std::size_t>(dim))),
        scores(static_cast<std::size_t>(count), std::vector<float>(static_cast<std::size_t>(outputs))),
        posteriors(static_cast<std::size_t>(count), nullptr),
        requested(static_cast<std::size_t>(outputs), 1) {
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (auto& f : frames)
      for (float& x : f) x = normal(rng);
    for (std::size_t t = 0; t < frames.size(); ++t) {
      frame_rows.push_back(frames[t].data());
      score_rows.push_back(scores[t].data());
    }
    batch.frames = frame_rows.data();
    batch.scores = score_rows.data();
    batch.posteriors = posteriors.data();
    batch.start_index = 0;
    batch.end_index = count;
    batch.array_length = count;
  }
  /// Zeroes every score: the models skip outputs whose score is already non-zero, so a
  /// pass that must score everything starts from cleared rows.
  void clear() {
    for (auto& s : scores) std::fill(s.begin(), s.end(), 0.0f);
  }
  /// True when no score is left at zero.
  bool all_scored() const {
    for (const auto& s : scores)
      if (std::count(s.begin(), s.end(), 0.0f) != 0) return false;
    return true;
  }
  // The batch points into the rows.
  ScoringBlock(const ScoringBlock&) = delete;
  ScoringBlock& operator=(const ScoringBlock&) = delete;

  std::vector<std::vector<float>> frames, scores;
  std::vector<float*> frame_rows, score_rows, posteriors;
  std::vector<int> requested;  // every output
  DX_SR::IModels::Batch batch;
};

/// The timed loop: each iteration of `state` scores every output of `model` on `block`
/// from cleared rows. Returns the frames scored.
template <class Model>
double score_every_iteration(benchmark::State& state, Model& model, ScoringBlock& block) {
  const std::size_t last_frame = block.scores.size() - 1, last_output = block.requested.size() - 1;
  for (auto _ : state) {
    block.clear();
    model.update_batch(block.batch);
    const int index = 0;
    model.calc(block.requested.data(), index);
    benchmark::DoNotOptimize(block.scores[last_frame][last_output]);
  }
  return static_cast<double>(state.iterations()) * static_cast<double>(block.scores.size());
}

/// The same over every output of a model set, on random frames from a fixed seed. Returns
/// the frames scored, or 0 after marking `state` failed when a score was left at zero.
template <class Model, class ModelSet>
double score_set_every_iteration(benchmark::State& state, Model& model, const ModelSet& set, int block_frames) {
  std::mt19937 rng(11);
  ScoringBlock block(block_frames, set.vecSize(), static_cast<int>(set.gmms().size()), rng);
  const double frames = score_every_iteration(state, model, block);
  if (!block.all_scored()) {
    state.SkipWithError("not every GMM was scored");
    return 0.0;
  }
  return frames;
}

}  // namespace yk_bench
