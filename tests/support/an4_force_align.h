#pragma once

// An independent forced alignment for tests over the converted an4 model: Gaussian
// mixtures evaluated here from the model's parameters and a plain Viterbi pass over a
// fixed sequence of HMMs (each may be marked skippable), on the model's own front end
// (an4kit::sphinx_features). Written apart from the engine's decoders and aligner, so
// that their times can be checked against it. Gives each unit's first and last frame
// (-1, -1 when skipped); `total`, when given, receives the best path's log-likelihood.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "an4_features.h"
#include "recognizer/acoustic/gmm_model_set.h"

namespace yk_test {

/// One HMM of the sequence (its index in the model) and whether the path may skip it.
struct Unit {
  int hmm;
  bool optional;
};

inline std::vector<std::pair<int, int>> force_align(const DX_SR::GmmModelSet& m, const an4kit::Frames& obs,
                                                    const std::vector<Unit>& units, double* total = nullptr) {
  const double kNone = -1e30;
  const std::size_t T = obs.size(), U = units.size();
  auto log_gmm = [&](int g, const std::vector<float>& x) {
    const auto& gmm = m.gmms()[static_cast<std::size_t>(g)];
    const auto& mix = m.mixtures()[static_cast<std::size_t>(gmm.mixtureInd)];
    double best = kNone, sum = 0;
    std::vector<double> terms;
    for (std::size_t c = 0; c < mix.meanVecInds.size(); ++c) {
      if (gmm.compWeights[c] <= 0) continue;
      const auto& mu = m.meanVecs()[static_cast<std::size_t>(mix.meanVecInds[c])].means;
      const auto& var = m.varVecs()[static_cast<std::size_t>(mix.varVecInds[c])].vars;
      double l = std::log(gmm.compWeights[c]);
      for (std::size_t d = 0; d < x.size(); ++d)
        l -= 0.5 * (std::log(2 * M_PI * var[d]) + (x[d] - mu[d]) * (x[d] - mu[d]) / var[d]);
      terms.push_back(l);
      best = std::max(best, l);
    }
    for (double l : terms) sum += std::exp(l - best);
    return best + std::log(sum);
  };
  auto trans = [&](int hmm, int from, int to) {
    const auto& tm = m.transMats()[static_cast<std::size_t>(m.hmms()[static_cast<std::size_t>(hmm)].transMatrixInd)];
    const auto& s = tm.sucs[static_cast<std::size_t>(from)];
    for (std::size_t k = 0; k < s.size(); ++k)
      if (s[k] == to) return static_cast<double>(std::log(tm.probs[static_cast<std::size_t>(from)][k]));
    return kNone;
  };
  // Positions: (unit, emitting state 1..n-2).
  std::vector<std::pair<int, int>> pos;
  std::vector<int> first_pos(U);
  for (std::size_t u = 0; u < U; ++u) {
    first_pos[u] = static_cast<int>(pos.size());
    const int n = m.hmms()[static_cast<std::size_t>(units[u].hmm)].nStates;
    for (int j = 1; j + 1 < n; ++j) pos.push_back({static_cast<int>(u), j});
  }
  const std::size_t P = pos.size();
  std::vector<std::vector<double>> score(T, std::vector<double>(P, kNone));
  std::vector<std::vector<int>> back(T, std::vector<int>(P, -1));
  // Entry score of unit u at frame t (after frame t-1): best exit of an earlier unit
  // with only skippable units (or a tee) between.
  auto entries = [&](std::size_t t) {
    std::vector<std::pair<double, int>> e(U, {kNone, -1});
    std::pair<double, int> carry = t == 0 ? std::pair<double, int>{0.0, -2} : std::pair<double, int>{kNone, -1};
    for (std::size_t u = 0; u < U; ++u) {
      e[u] = carry;
      const int hmm = units[u].hmm, n = m.hmms()[static_cast<std::size_t>(hmm)].nStates;
      std::pair<double, int> exit{kNone, -1};
      if (t > 0)
        for (int j = 1; j + 1 < n; ++j) {
          const int p = first_pos[u] + j - 1;
          const double v = score[t - 1][static_cast<std::size_t>(p)] + trans(hmm, j, n - 1);
          if (v > exit.first) exit = {v, p};
        }
      const double tee = trans(hmm, 0, n - 1);
      std::pair<double, int> next = exit;
      if (units[u].optional && carry.first > next.first) next = carry;
      if (tee > kNone && carry.first + tee > next.first) next = {carry.first + tee, carry.second};
      carry = next;
    }
    e.push_back(carry);  // after the last unit: the end
    return e;
  };
  for (std::size_t t = 0; t < T; ++t) {
    const auto e = entries(t);
    for (std::size_t p = 0; p < P; ++p) {
      const auto [u, j] = pos[p];
      const int hmm = units[static_cast<std::size_t>(u)].hmm;
      const int n = m.hmms()[static_cast<std::size_t>(hmm)].nStates;
      double best = kNone;
      int from = -1;
      if (e[static_cast<std::size_t>(u)].first > kNone) {
        const double v = e[static_cast<std::size_t>(u)].first + trans(hmm, 0, j);
        if (v > best) best = v, from = e[static_cast<std::size_t>(u)].second;
      }
      if (t > 0)
        for (int i = 1; i + 1 < n; ++i) {
          const int q = first_pos[static_cast<std::size_t>(u)] + i - 1;
          const double v = score[t - 1][static_cast<std::size_t>(q)] + trans(hmm, i, j);
          if (v > best) best = v, from = q;
        }
      if (best <= kNone / 2) continue;
      score[t][p] = best + log_gmm(m.hmms()[static_cast<std::size_t>(hmm)].gmmInds[static_cast<std::size_t>(j)],
                                   obs[t]);
      back[t][p] = from;
    }
  }
  std::vector<std::pair<int, int>> span(U, {-1, -1});
  int p = T == 0 ? -1 : entries(T).back().second;
  if (total != nullptr) *total = T == 0 ? kNone : entries(T).back().first;
  for (std::size_t t = T; t-- > 0 && p >= 0;) {
    const int u = pos[static_cast<std::size_t>(p)].first;
    auto& s = span[static_cast<std::size_t>(u)];
    if (s.second < 0) s.second = static_cast<int>(t);
    s.first = static_cast<int>(t);
    p = back[t][static_cast<std::size_t>(p)];
  }
  return span;
}

}  // namespace yk_test
