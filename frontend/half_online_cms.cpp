/*
 * Normalises a stream of float frames with running statistics that look ahead of the frame being
 * emitted. Each extract call appends its input to the history, works out how far output may go,
 * and extends the sums for each frame before normalising it. An empty input marks the end and
 * releases the frames still held. Sums, counters and history carry over between calls, so reset
 * must come before the next recording.
 */
#include "frontend/half_online_cms.h"

#include "frontend/cms_stats.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace DX_SR::FeatExtractors {

HalfOnlineCms::HalfOnlineCms(int32_t dim, int32_t window, int32_t min_frames)
    : m_dim(dim), m_window(window), m_min_frames(min_frames) {
    if (dim < 1) throw std::invalid_argument("normalisation needs at least one dimension");
    if (window < 1) throw std::invalid_argument("half-online normalisation needs a window of at least 1 frame");
    if (min_frames < 0) throw std::invalid_argument("half-online normalisation needs a minimum of at least 0 frames");
    reset();
}

int32_t HalfOnlineCms::extract(const std::string& input, std::string& output) {
    output.clear();
    m_frames += input;
    const size_t bytes = static_cast<size_t>(4) * m_dim;
    const int64_t T = static_cast<int64_t>(m_frames.size() / bytes);
    // With window 3 and no minimum, 10 frames give target 7, so frames 0 to 6 leave; an empty
    // input then raises it to 10.
    const int64_t target = input.empty() ? T : T < m_min_frames ? 0 : std::max<int64_t>(0, T - m_window);
    if (target <= m_emitted) return 0;
    output.resize(static_cast<size_t>(target - m_emitted) * bytes);
    std::vector<float> x(m_dim);
    for (int64_t t = m_emitted; t < target; ++t) {
        // With window 3 and minimum 5, frame 0 uses five frames if that many have come.
        // m_accumulated only moves forward, so no frame enters the sums twice.
        const int64_t upto = std::min(T, std::max<int64_t>(t + m_window, m_min_frames));
        for (; m_accumulated < upto; ++m_accumulated) {
            std::memcpy(x.data(), m_frames.data() + static_cast<size_t>(m_accumulated) * bytes, bytes);
            for (int32_t d = 0; d < m_dim; ++d) {
                m_sum[d] += x[d];
                m_sq[d] += static_cast<double>(x[d]) * x[d];
            }
        }
        // The accumulation loop reuses x, so frame t must be read again here.
        std::memcpy(x.data(), m_frames.data() + static_cast<size_t>(t) * bytes, bytes);
        for (int32_t d = 0; d < m_dim; ++d) {
            double mean = 0.0, dev = 1.0;
            half_online_cms_stats(m_sum[d], m_sq[d], m_accumulated, mean, dev);
            x[d] = static_cast<float>((x[d] - mean) / dev);
        }
        std::memcpy(&output[static_cast<size_t>(t - m_emitted) * bytes], x.data(), bytes);
    }
    m_emitted = target;
    return 0;
}

int32_t HalfOnlineCms::reset() {
    m_sum.assign(m_dim, 0.0);
    m_sq.assign(m_dim, 0.0);
    m_emitted = 0;
    m_accumulated = 0;
    m_frames.clear();
    return 0;
}

}  // namespace DX_SR::FeatExtractors
