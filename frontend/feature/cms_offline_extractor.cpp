/*
 * Buffers the recording's whole frames and emits nothing until the end call, which takes
 * statistics over all of them and writes out every normalised frame at once. The buffer survives
 * that call, so reset must run before the next recording or old frames would enter its statistics.
 */
#include "frontend/feature/cms_offline_extractor.h"

#include <cstring>
#include <vector>

#include "frontend/cms_stats.h"

namespace yk_asr_feature {

bool cms_offline_extractor::extract(const std::string& input, std::string& output, bool is_end) {
    output.clear();
    const size_t bytes = static_cast<size_t>(4) * m_dim;
    // Integer division drops a trailing partial frame: with m_dim 3 a frame is 12 bytes, so 30
    // bytes keep 24.
    m_frames.append(input, 0, input.size() / bytes * bytes);
    if (!is_end) return true;
    const size_t n = m_frames.size() / bytes;
    if (n < 2) return true;
    std::vector<double> mean, dev;
    DX_SR::FeatExtractors::offline_cms_stats(m_frames, n, m_dim, mean, dev);
    std::vector<float> frames(n * m_dim);
    std::memcpy(frames.data(), m_frames.data(), n * bytes);
    for (size_t t = 0; t < n; ++t)
        for (int32_t d = 0; d < m_dim; ++d)
            frames[t * m_dim + d] = static_cast<float>((frames[t * m_dim + d] - mean[d]) / dev[d]);
    output.assign(reinterpret_cast<const char*>(frames.data()), n * bytes);
    return true;
}

bool cms_offline_extractor::reset() {
    m_frames.clear();
    return true;
}

}  // namespace yk_asr_feature
