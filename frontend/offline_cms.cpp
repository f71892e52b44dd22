/*
 * Stores the incoming frames until an empty input marks the end, then normalises them with
 * statistics taken over everything stored. m_emitted counts the frames already sent, and reset()
 * must run before an unrelated recording.
 */
#include "frontend/offline_cms.h"

#include "frontend/cms_stats.h"

#include <cstring>
#include <stdexcept>

namespace DX_SR::FeatExtractors {

OfflineCms::OfflineCms(int32_t dim, int32_t static_dim, int32_t tail_margin)
    : m_dim(dim), m_static_dim(static_dim), m_tail_margin(tail_margin) {
    if (dim < 1) throw std::invalid_argument("normalisation needs at least one dimension");
}

int32_t OfflineCms::extract(const std::string& input, std::string& output) {
    output.clear();
    if (!input.empty()) {
        m_frames += input;
        return 0;
    }
    const size_t bytes = static_cast<size_t>(4) * m_dim;
    const size_t n = m_frames.size() / bytes;
    // Both the stored frames and the count survive an end. If 100 frames were emitted and 20 more
    // arrive, the next end emits only those 20, normalised with statistics drawn from all 120.
    if (n <= 1 || m_emitted >= n) return 0;
    std::vector<double> mean, dev;
    offline_cms_stats(m_frames, speech_end(m_frames, n, m_dim, m_static_dim, m_tail_margin), m_dim, mean, dev);
    std::vector<float> x(m_dim);
    output.resize((n - m_emitted) * bytes);
    for (size_t f = m_emitted; f < n; ++f) {
        std::memcpy(x.data(), m_frames.data() + f * bytes, bytes);
        for (int32_t d = 0; d < m_dim; ++d) x[d] = static_cast<float>((x[d] - mean[d]) / dev[d]);
        std::memcpy(&output[(f - m_emitted) * bytes], x.data(), bytes);
    }
    m_emitted = n;
    return 0;
}

int32_t OfflineCms::reset() {
    m_frames.clear();
    m_emitted = 0;
    return 0;
}

}  // namespace DX_SR::FeatExtractors
