/*
 * Buffers 16-bit samples until a window that is not flat turns up, then releases the buffer from
 * that window on and copies later input straight through until reset.
 */
#include "frontend/zero_head_remover.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace DX_SR::FeatExtractors {

namespace {

// Samples 0, 0, 0, 3 have mean 0.75 and total deviation 4.5, so they count as flat; 0, 0, 0, 4
// give 6 and do not.
bool is_zero(const char* bytes) {
    int16_t x[4];
    std::memcpy(x, bytes, sizeof(x));
    const float mean = (static_cast<float>(x[0]) + x[1] + x[2] + x[3]) / 4.0f;
    float dev = 0.0f;
    for (int16_t v : x) dev += std::fabs(static_cast<float>(v) - mean);
    return dev < 5.0f;
}

}  // namespace

ZeroHeadRemover::ZeroHeadRemover(int32_t frame_shift) : m_frame_shift(frame_shift) {
    if (frame_shift < 1) throw std::invalid_argument("zero-head remover needs a frame shift of at least 1 sample");
}

int32_t ZeroHeadRemover::extract(const std::string& input, std::string& output) {
    output.clear();
    if (!m_detecting) {
        output = input;
        return 0;
    }
    m_held += input;
    const size_t n = m_held.size() > 4 ? (m_held.size() - 4) / 4 : 0;
    if (n == 0) return 0;
    size_t i = 0;
    while (i < n && is_zero(m_held.data() + 4 * i)) ++i;
    if (i == n) {
        // The last 4 to 7 bytes stay, because the next window starts there and needs bytes still
        // to come.
        m_held.erase(0, 4 * n);
    } else {
        m_detecting = 0;
        output.assign(m_held, 4 * i, std::string::npos);
        m_held.clear();
    }
    m_removed_samples += static_cast<int64_t>(2 * i);
    m_nframes_removed = static_cast<int32_t>(m_removed_samples / m_frame_shift);
    return 0;
}

int32_t ZeroHeadRemover::reset() {
    m_held.clear();
    m_detecting = 1;
    m_removed_samples = 0;
    m_nframes_removed = 0;
    return 0;
}

}  // namespace DX_SR::FeatExtractors
