/*
 * Normalises each frame with running sums that reach a fixed number of frames ahead of it. Every
 * call appends to the stored frames, extends the sums as far as the next frame needs, and writes
 * that frame out. Sums and counters persist between calls until reset.
 */
#include "frontend/feature/cms_half_online_extractor.h"

#include <algorithm>
#include <vector>

#include "frontend/cms_stats.h"

namespace yk_asr_feature {

cms_half_online_extractor::cms_half_online_extractor(int32_t dim, int32_t window) : m_dim(dim), m_window(window) {
    reset();
}

bool cms_half_online_extractor::extract(const std::string& input, std::string& output, bool is_end) {
    output.clear();
    const size_t bytes = static_cast<size_t>(4) * m_dim;
    m_frames.append(input, 0, input.size() / bytes * bytes);
    const int64_t T = static_cast<int64_t>(m_frames.size() / bytes);
    // With a window of 3 and T = 5, frames 0 and 1 leave, using the first 3 and 4 frames; a flush
    // then releases frames 2 to 4, each using all 5.
    const int64_t target = is_end ? T : std::max<int64_t>(0, T - m_window);
    std::vector<float> y(static_cast<size_t>(m_dim));
    for (int64_t t = m_emitted; t < target; ++t) {
        const int64_t upto = std::min<int64_t>(T, t + m_window);
        for (; m_accumulated < upto; ++m_accumulated) {
            const float* x = xframe(m_accumulated);
            for (int32_t d = 0; d < m_dim; ++d) {
                m_sum[d] += x[d];
                m_sq[d] += static_cast<double>(x[d]) * x[d];
            }
        }
        const float* x = xframe(t);
        for (int32_t d = 0; d < m_dim; ++d) {
            double mean = 0.0, dev = 1.0;
            DX_SR::FeatExtractors::half_online_cms_stats(m_sum[d], m_sq[d], m_accumulated, mean, dev);
            y[d] = static_cast<float>((x[d] - mean) / dev);
        }
        output.append(reinterpret_cast<const char*>(y.data()), bytes);
    }
    // Input after a flush can put target below m_emitted; the maximum keeps frames from leaving
    // twice.
    m_emitted = std::max(m_emitted, target);
    return true;
}

bool cms_half_online_extractor::reset() {
    m_sum.assign(static_cast<size_t>(m_dim), 0.0);
    m_sq.assign(static_cast<size_t>(m_dim), 0.0);
    m_emitted = 0;
    m_accumulated = 0;
    m_frames.clear();
    return true;
}

}  // namespace yk_asr_feature
