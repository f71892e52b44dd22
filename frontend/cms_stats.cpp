/*
 * Computes the mean and deviation used to normalise features, either from a block of packed float
 * frames or from running sums, and finds how many frames remain once trailing silence is left out.
 * The functions keep no state between calls.
 */
#include "frontend/cms_stats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace DX_SR::FeatExtractors {

void offline_cms_stats(const std::string& frames, std::size_t n, int32_t dim, std::vector<double>& mean,
                       std::vector<double>& dev) {
    const std::size_t bytes = static_cast<std::size_t>(4) * dim;
    std::vector<double> sum(dim, 0.0), sq(dim, 0.0);
    std::vector<float> x(dim);
    for (std::size_t f = 0; f < n; ++f) {
        std::memcpy(x.data(), frames.data() + f * bytes, bytes);
        for (int32_t d = 0; d < dim; ++d) {
            sum[d] += x[d];
            sq[d] += static_cast<double>(x[d]) * x[d];
        }
    }
    mean.assign(dim, 0.0);
    dev.assign(dim, 1.0);
    for (int32_t d = 0; d < dim; ++d) {
        mean[d] = sum[d] / static_cast<double>(n);
        // Squared deviations without a second pass: 1, 2, 3 give sum 6, sq 14, mean 2, so r = 14 -
        // 12 = 2 and dev = sqrt(2 / 2) = 1. A single frame gives r = 0, so the division by n - 1 =
        // 0 is not reached.
        const double r = sq[d] - sum[d] * mean[d];
        if (r > 0.0) dev[d] = std::sqrt(r / static_cast<double>(n - 1));
    }
}

std::size_t speech_end(const std::string& frames, std::size_t n, int32_t dim, int32_t static_dim, int32_t margin) {
    if (margin < 0 || static_dim < 1 || static_dim > dim || n < 2) return n;
    const std::size_t bytes = static_cast<std::size_t>(4) * dim;
    if (frames.size() / bytes < n) return n;
    std::vector<double> level(n, 0.0);
    std::vector<float> x(static_dim);
    double loudest = -std::numeric_limits<double>::infinity();
    for (std::size_t t = 0; t < n; ++t) {
        std::memcpy(x.data(), frames.data() + t * bytes, x.size() * sizeof(float));
        for (const float v : x) level[t] += v;
        level[t] /= static_dim;
        if (level[t] > loudest) loudest = level[t];
    }
    std::size_t end = 0;
    for (std::size_t t = 0; t < n; ++t)
        if (level[t] > loudest - kSpeechDrop) end = t + 1;
    const std::size_t m = static_cast<std::size_t>(margin);
    // Subtracting avoids overflow of end + m for a large margin. With n = 100 and end = 60, margin
    // 20 gives 80 and margin 50 gives 100.
    const std::size_t to = n - end > m ? end + m : n;
    return to < 2 ? n : to;
}

void half_online_cms_stats(double sum, double sq, int64_t count, double& mean, double& dev) {
    const double a = static_cast<double>(count);
    mean = sum / a;
    dev = 1.0;
    // One frame would make the divisor a - 1 zero.
    if (count < 2) return;
    // Rounding can leave the spread slightly negative: that is no spread.
    dev = std::sqrt(std::max(0.0, sq - sum * mean) / (a - 1.0));
    if (dev < 1e-5) dev = 1.0;
}

}  // namespace DX_SR::FeatExtractors
