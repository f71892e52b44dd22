#include "frontend/feature/cms_offline_extractor.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace yk_asr_feature {

bool cms_offline_extractor::extract(const std::string& input, std::string& output, bool is_end) {
    output.clear();
    const size_t bytes = static_cast<size_t>(4) * m_dim;
    m_frames.append(input, 0, input.size() / bytes * bytes);
    if (!is_end) return true;
    const size_t n = m_frames.size() / bytes;
    if (n < 2) return true;
    std::vector<float> frames(n * m_dim);
    std::memcpy(frames.data(), m_frames.data(), n * bytes);
    for (int32_t d = 0; d < m_dim; ++d) {
        // Double sums: in float, a dimension holding a large constant (the log energy
        // -1e10 of digital silence) gets a mean thousands away from its value.
        double s = 0.0, q = 0.0;
        for (size_t t = 0; t < n; ++t) {
            const double x = frames[t * m_dim + d];
            s += x;
            q += x * x;
        }
        const double mu = s / static_cast<double>(n);
        const double r = q - s * mu;
        const double sigma = r > 0.0 ? std::sqrt(r / static_cast<double>(n - 1)) : 1.0;
        for (size_t t = 0; t < n; ++t)
            frames[t * m_dim + d] = static_cast<float>((frames[t * m_dim + d] - mu) / sigma);
    }
    output.assign(reinterpret_cast<const char*>(frames.data()), n * bytes);
    return true;
}

bool cms_offline_extractor::reset() {
    m_frames.clear();
    return true;
}

}  // namespace yk_asr_feature
