#include "frontend/cms_stats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
        const double r = sq[d] - sum[d] * mean[d];
        if (r > 0.0) dev[d] = std::sqrt(r / static_cast<double>(n - 1));
    }
}

void half_online_cms_stats(double sum, double sq, int64_t count, double& mean, double& dev) {
    const double a = static_cast<double>(count);
    mean = sum / a;
    dev = 1.0;
    if (count < 2) return;
    // Rounding can leave the spread slightly negative: that is no spread.
    dev = std::sqrt(std::max(0.0, sq - sum * mean) / (a - 1.0));
    if (dev < 1e-5) dev = 1.0;
}

}  // namespace DX_SR::FeatExtractors
