/*
 * Fits a mixture of diagonal Gaussians to feature frames and scores frames against it. train_gmm
 * starts from one Gaussian over all frames, then repeatedly splits each component in two, refines
 * the result with em_step and prunes it with drop_light, until a limit is reached or a split
 * brings no growth. Frames are read through the caller's pointers, so they must stay valid and
 * hold dim values each during the call. Scores are summed as logarithms, because the densities
 * themselves could underflow.
 */
#include "gmm.h"

#include <algorithm>
#include <cmath>

namespace enkit_train {

namespace {

constexpr double kLog2Pi = 1.8378770664093453;

// Adds two probabilities given as logarithms. With the larger one factored out the exponent is at
// most 0 and cannot overflow. The early return also covers two minus infinities, whose difference
// would be NaN.
double log_add(double a, double b) {
    if (a < b) std::swap(a, b);
    if (b == -INFINITY) return a;
    return a + std::log1p(std::exp(b - a));
}

// One EM pass: new weights, means and variances from the current mixture.
void em_step(DiagGmm& g, const std::vector<const float*>& frames, const std::vector<double>& floor) {
    const size_t K = g.size(), D = static_cast<size_t>(g.dim);
    g.prepare();
    std::vector<double> occ(K, 0), post(K);
    std::vector<std::vector<double>> s1(K, std::vector<double>(D, 0)), s2(K, std::vector<double>(D, 0));
    // The part of each component's log density that does not depend on the frame, worked out once
    // per pass.
    std::vector<double> lc(K);
    for (size_t k = 0; k < K; ++k) {
        double det = 0;
        for (size_t d = 0; d < D; ++d) det += std::log(g.vars[k][d]);
        lc[k] = std::log(g.weights[k]) - 0.5 * (static_cast<double>(D) * kLog2Pi + det);
    }
    std::vector<std::vector<double>> inv(K, std::vector<double>(D));
    for (size_t k = 0; k < K; ++k)
        for (size_t d = 0; d < D; ++d) inv[k][d] = 1.0 / g.vars[k][d];
    for (const float* x : frames) {
        double total = -INFINITY;
        for (size_t k = 0; k < K; ++k) {
            double s = 0;
            const double* m = g.means[k].data();
            const double* iv = inv[k].data();
            for (size_t d = 0; d < D; ++d) {
                const double e = x[d] - m[d];
                s += e * e * iv[d];
            }
            post[k] = lc[k] - 0.5 * s;
            total = log_add(total, post[k]);
        }
        for (size_t k = 0; k < K; ++k) {
            // Dividing by the total, here a subtraction of logs, gives the component's share of
            // the frame. Scores of -10 and -12 total about -9.87, which gives shares of 0.88 and
            // 0.12.
            const double p = std::exp(post[k] - total);
            if (p < 1e-8) continue;
            occ[k] += p;
            for (size_t d = 0; d < D; ++d) {
                s1[k][d] += p * x[d];
                s2[k][d] += p * static_cast<double>(x[d]) * x[d];
            }
        }
    }
    const double n = static_cast<double>(frames.size());
    DiagGmm next;
    next.dim = g.dim;
    for (size_t k = 0; k < K; ++k) {
        // Written as a negation so that a NaN occupancy is dropped as well.
        if (!(occ[k] > 1.0)) continue;  // starved component
        std::vector<double> m(D), v(D);
        for (size_t d = 0; d < D; ++d) {
            m[d] = s1[k][d] / occ[k];
            // Mean square minus squared mean can come out at zero or slightly below through
            // rounding or identical frames. The floor keeps the later logarithm and division
            // usable, so its entries must be positive.
            v[d] = std::max(s2[k][d] / occ[k] - m[d] * m[d], floor[d]);
        }
        next.weights.push_back(occ[k] / n);
        next.means.push_back(std::move(m));
        next.vars.push_back(std::move(v));
    }
    // If no component survives, the mixture from before the pass stays.
    if (next.size() == 0) return;
    double sum = 0;
    for (double w : next.weights) sum += w;
    // Dropped components and skipped tiny shares leave the sum below one. Weights 0.5 and 0.3
    // become 0.625 and 0.375.
    for (double& w : next.weights) w /= sum;
    g = std::move(next);
}

// Removes components below min_weight and rescales the remaining weights without refitting means
// or variances. A mixture of one component, or one where all are too light, is left unchanged.
void drop_light(DiagGmm& g, double min_weight) {
    if (g.size() <= 1) return;
    DiagGmm kept;
    kept.dim = g.dim;
    for (size_t k = 0; k < g.size(); ++k)
        if (g.weights[k] >= min_weight) {
            kept.weights.push_back(g.weights[k]);
            kept.means.push_back(g.means[k]);
            kept.vars.push_back(g.vars[k]);
        }
    if (kept.size() == 0) return;
    double sum = 0;
    for (double w : kept.weights) sum += w;
    for (double& w : kept.weights) w /= sum;
    g = std::move(kept);
}

}  // namespace

// Caches each component's log weight and normaliser for log_likelihood. Call it again after
// changing weights or variances, or the scores use the old constants.
void DiagGmm::prepare() {
    log_const_.resize(size());
    for (size_t k = 0; k < size(); ++k) {
        double det = 0;
        for (int32_t d = 0; d < dim; ++d) det += std::log(vars[k][static_cast<size_t>(d)]);
        log_const_[k] = std::log(weights[k]) - 0.5 * (dim * kLog2Pi + det);
    }
}

double DiagGmm::log_likelihood(const float* x) const {
    double total = -INFINITY;
    for (size_t k = 0; k < size(); ++k) {
        double s = 0;
        for (int32_t d = 0; d < dim; ++d) {
            const double e = x[d] - means[k][static_cast<size_t>(d)];
            s += e * e / vars[k][static_cast<size_t>(d)];
        }
        // A component without a cached constant counts with 0, so an unprepared mixture gives no
        // true likelihood. A mixture without components scores minus infinity.
        total = log_add(total, (k < log_const_.size() ? log_const_[k] : 0.0) - 0.5 * s);
    }
    return total;
}

DiagGmm train_gmm(const std::vector<const float*>& frames, int32_t dim, const std::vector<double>& floor,
                  const GmmOptions& options) {
    DiagGmm g;
    g.dim = dim;
    // Unusable input returns a mixture of size 0, which the caller can test for.
    if (frames.empty() || dim < 1 || floor.size() != static_cast<size_t>(dim)) return g;
    const size_t D = static_cast<size_t>(dim);
    std::vector<double> m(D, 0), v(D, 0);
    for (const float* x : frames)
        for (size_t d = 0; d < D; ++d) {
            m[d] += x[d];
            v[d] += static_cast<double>(x[d]) * x[d];
        }
    const double n = static_cast<double>(frames.size());
    for (size_t d = 0; d < D; ++d) {
        m[d] /= n;
        v[d] = std::max(v[d] / n - m[d] * m[d], floor[d]);
    }
    g.weights = {1.0};
    g.means = {m};
    g.vars = {v};
    // Both limits are tested on the doubled size. With 300 frames, 50 frames per component and a
    // maximum of 8, it grows to 2 and 4, then stops because 8 would need 400.
    while (static_cast<int32_t>(g.size()) * 2 <= options.max_components &&
           n >= options.frames_per_component * static_cast<double>(g.size() * 2)) {
        const size_t before = g.size();
        DiagGmm split;
        split.dim = dim;
        for (size_t k = 0; k < before; ++k)
            for (const double sign : {1.0, -1.0}) {
                std::vector<double> mm = g.means[k];
                // Identical copies would receive equal shares in each pass and never separate, so
                // the means move 0.2 standard deviations apart each way: mean 1 with variance 4
                // gives 1.4 and 0.6.
                for (size_t d = 0; d < D; ++d) mm[d] += sign * 0.2 * std::sqrt(g.vars[k][d]);
                split.weights.push_back(g.weights[k] / 2);
                split.means.push_back(std::move(mm));
                split.vars.push_back(g.vars[k]);
            }
        g = std::move(split);
        for (int32_t it = 0; it < options.iterations; ++it) em_step(g, frames, floor);
        drop_light(g, options.min_weight);
        // The pruned result is kept even when it is no larger than before the split.
        if (g.size() <= before) break;  // the data did not take the split
    }
    // Splitting and pruning build new mixtures without cached constants, so they are filled in
    // before the result is returned.
    g.prepare();
    return g;
}

}  // namespace enkit_train
