#pragma once

// Diagonal-covariance Gaussian mixtures estimated by EM with mixture splitting.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace enkit_train {

struct DiagGmm {
    int32_t dim = 0;
    std::vector<double> weights;             ///< per component, sum 1
    std::vector<std::vector<double>> means;  ///< per component, dim values
    std::vector<std::vector<double>> vars;   ///< per component, dim values
    size_t size() const { return weights.size(); }

    /// log sum_c w_c N(x; mean_c, var_c).
    double log_likelihood(const float* x) const;
    /// Refreshes the per-component constants log w - 0.5 (d log 2 pi + sum log var).
    void prepare();

private:
    std::vector<double> log_const_;
};

struct GmmOptions {
    int32_t max_components = 16;
    double frames_per_component = 40;  ///< a split needs this many frames per component after it
    int32_t iterations = 4;            ///< EM passes after each split (and at the start)
    double min_weight = 1e-3;          ///< components below this weight are dropped
};

/// Estimates a mixture from `frames` (pointers to dim values each). Variances never
/// fall below `floor` (per dimension). Splitting doubles the components (each one's
/// mean moved by +-0.2 standard deviations) while the data supports it. Deterministic.
/// With no frames the result is empty (size 0).
DiagGmm train_gmm(const std::vector<const float*>& frames, int32_t dim, const std::vector<double>& floor,
                  const GmmOptions& options);

}  // namespace enkit_train
