/*
 * Serves as an independent reference for fMPE checks: one set of parameters is both saved to disk
 * and evaluated here by plain loops. The constructor fills the parameters, and `write` serialises
 * them into four files. `transform` asks `posteriors` for each frame's mixture weights, which rest
 * on `log_gauss`, then adds matrix-weighted sums over neighbouring frames to the input. Edits to
 * the public fields must come before `write`, or the files and the computed result no longer
 * describe the same model.
 */
#pragma once

// A tiny fMPE model (2 code words, 4 code-book mixtures, dimension 2) written to files
// by the library's writers, and the transform worked out directly in double precision.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/fmpe_resource.h"

namespace yk_test {

// The sizes are also literals in the loops and index sums below (4 mixtures, 7 windows, 28 = 7 × 4
// columns), so resizing the model means changing them together.
struct TinyFmpe {
    Fmpe::GMMParam cb, cw;
    std::vector<std::vector<int32_t>> map = {{0, 1}, {2, 3}};
    int32_t context = 7;
    // Row-major by output dimension, then window, then mixture: dimension 1, window 2, mixture 3
    // sits at 28 + 8 + 3 = 39.
    std::vector<float> matrix;  // 2 × (7 × 4)

    TinyFmpe() {
        cb.mixtures = 4;
        cb.dimension = 2;
        cb.pfWeightBuf = {0.25f, 0.25f, 0.25f, 0.25f};
        cb.pfMeanBuf = {-1.0f, -1.0f, -0.5f, -1.5f, 1.0f, 1.0f, 1.5f, 0.5f};
        cb.pfDiagCovBuf = {1.0f, 2.0f, 0.5f, 1.0f, 1.5f, 1.0f, 1.0f, 0.8f};
        cw.mixtures = 2;
        cw.dimension = 2;
        cw.pfWeightBuf = {0.5f, 0.5f};
        cw.pfMeanBuf = {-1.0f, -1.0f, 1.0f, 1.0f};
        cw.pfDiagCovBuf = {0.5f, 0.5f, 0.5f, 0.5f};
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> u(-0.5f, 0.5f);
        for (int i = 0; i < 2 * 28; ++i) matrix.push_back(u(rng));
    }

    // `dir` must already exist, since opening an output stream creates no folders.
    void write(const std::filesystem::path& dir) const {
        std::ofstream(dir / "cb.bin", std::ios::binary) << gmm_bytes(cb);
        std::ofstream(dir / "cw.bin", std::ios::binary) << gmm_bytes(cw);
        std::ostringstream m;
        DX_SR::FmpeResource::write_map(m, map, 4);
        std::ofstream(dir / "map.bin", std::ios::binary) << m.str();
        std::ostringstream x;
        DX_SR::FmpeResource::write_matrix(x, 2, 28, matrix);
        std::ofstream(dir / "mat.bin", std::ios::binary) << x.str();
    }
    static std::string gmm_bytes(const Fmpe::GMMParam& g) {
        std::ostringstream os;
        DX_SR::FmpeResource::write_gmm(os, g);
        return os.str();
    }

    /// ln N(x; mean, 1/inv_var) of mixture k, from the Gaussian density.
    static double log_gauss(const Fmpe::GMMParam& g, int k, const std::vector<float>& x) {
        double v = 0.0;
        for (int d = 0; d < g.dimension; ++d) {
            const double iv = g.pfDiagCovBuf[static_cast<size_t>(k * g.dimension + d)];
            const double diff = x[static_cast<size_t>(d)] - g.pfMeanBuf[static_cast<size_t>(k * g.dimension + d)];
            // `pfDiagCovBuf` holds inverse variances, so it multiplies the squared difference.
            v += 0.5 * std::log(iv / (2.0 * M_PI)) - 0.5 * diff * diff * iv;
        }
        return v;
    }

    /// Posteriors over the 4 code-book mixtures (0 where not selected or pruned).
    std::vector<double> posteriors(const std::vector<float>& x, int top_best, double beam) const {
        // Mixture weights are left out: they are equal within each model, so they change neither
        // the ranking nor the normalised result. At x = (-1, -1) the scores are about -2.53 and
        // -4.53, so code word 0 leads and `top_best` 1 selects mixtures 0 and 1.
        std::vector<double> w = {log_gauss(cw, 0, x), log_gauss(cw, 1, x)};
        std::vector<int> order = {0, 1};
        if (w[1] > w[0]) order = {1, 0};
        std::vector<int> books;
        // `top_best` may not exceed 2, the length of `order`.
        for (int i = 0; i < top_best; ++i)
            for (int g : map[static_cast<size_t>(order[static_cast<size_t>(i)])]) books.push_back(g);
        double best = -1e300;
        for (int g : books) best = std::max(best, log_gauss(cb, g, x));
        double sum = 0.0;
        for (int g : books)
            if (log_gauss(cb, g, x) >= best - beam) sum += std::exp(log_gauss(cb, g, x));
        std::vector<double> h(4, 0.0);
        for (int g : books)
            if (log_gauss(cb, g, x) >= best - beam) h[static_cast<size_t>(g)] = std::exp(log_gauss(cb, g, x)) / sum;
        return h;
    }

    /// The transformed frames of a whole recording.
    std::vector<std::vector<double>> transform(const std::vector<std::vector<float>>& frames, int top_best,
                                               double beam) const {
        // The windows tile offsets -9 to 9 without overlap, and each weight is about one over the
        // window's length.
        const int first[7] = {-9, -5, -2, 0, 1, 3, 6}, last[7] = {-6, -3, -1, 0, 2, 5, 9};
        const double weight[7] = {0.25, 0.333333, 0.5, 1.0, 0.5, 0.333333, 0.25};
        const int n = static_cast<int>(frames.size());
        std::vector<std::vector<double>> h;
        for (const auto& f : frames) h.push_back(posteriors(f, top_best, beam));
        std::vector<std::vector<double>> out;
        for (int t = 0; t < n; ++t) {
            std::vector<double> y = {frames[static_cast<size_t>(t)][0], frames[static_cast<size_t>(t)][1]};
            for (int j = 0; j < 7; ++j)
                for (int u = t + first[j]; u <= t + last[j]; ++u) {
                    // Frames beyond either end are dropped without rescaling: at t = 4, window 1
                    // covers -1 to 1 and sums two frames, still at 0.333333 each.
                    if (u < 0 || u >= n) continue;
                    for (int g = 0; g < 4; ++g)
                        for (int d = 0; d < 2; ++d)
                            y[static_cast<size_t>(d)] += weight[j] * h[static_cast<size_t>(u)][static_cast<size_t>(g)] *
                                                         matrix[static_cast<size_t>(d * 28 + j * 4 + g)];
                }
            out.push_back(y);
        }
        return out;
    }
};

}  // namespace yk_test
