/*
 * Gathers 16-bit samples into blocks, keeps or drops each by its variance, and passes the rest
 * through once the first second has been examined. Input may be cut anywhere, since an unfinished
 * block waits in m_block for the next call; an empty input flushes it. Call reset before another
 * recording.
 */
#include "frontend/dead_wave_remover.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace DX_SR::FeatExtractors {

namespace {

bool is_wavbuf_alive(const std::string& bytes, float threshold) {
    const size_t n = bytes.size() / 2;
    if (n < 3) return true;
    float sum = 0.0f;
    std::vector<int16_t> x(n);
    std::memcpy(x.data(), bytes.data(), n * 2);
    for (int16_t v : x) sum += v;
    const float mean = sum / static_cast<float>(n);
    float var = 0.0f;
    for (int16_t v : x) var += (v - mean) * (v - mean);
    // Samples alternating 0 and 1 have variance 0.25, which is not above the threshold, so they
    // count as dead; alternating 0 and 2 gives 1 and is alive.
    return var / static_cast<float>(n) > threshold;
}

}  // namespace

DeadWaveRemover::DeadWaveRemover(int32_t rate, int32_t frame_shift)
    : m_frame_shift(frame_shift), m_byte_limit(2 * static_cast<int64_t>(rate)) {
    if (rate < 1 || frame_shift < 1)
        throw std::invalid_argument("dead-wave remover needs a positive rate and frame shift");
}

void DeadWaveRemover::judge_block(std::string& output) {
    if (is_wavbuf_alive(m_block, m_threshold)) {
        output += m_block;
    } else {
        m_removed_samples += static_cast<int64_t>(m_block.size() / 2);
        // Dividing the running total keeps the remainders: with a shift of 160, ten dropped blocks
        // make one frame, while each block alone would round to 0.
        m_nframes_removed = static_cast<int32_t>(m_removed_samples / m_frame_shift);
    }
    m_block.clear();
    m_examined += 2 * BLOCK_SAMPLES;
}

int32_t DeadWaveRemover::extract(const std::string& input, std::string& output) {
    output.clear();
    if (input.empty()) {
        if (!m_block.empty()) judge_block(output);
        return 0;
    }
    size_t pos = 0;
    const size_t block_bytes = 2 * BLOCK_SAMPLES;
    while (pos < input.size()) {
        // m_block is empty here, because m_examined grows only in judge_block, which clears it;
        // the rest can be appended without losing order.
        if (m_examined >= m_byte_limit) {
            output.append(input, pos, std::string::npos);
            break;
        }
        const size_t take = std::min(block_bytes - m_block.size(), input.size() - pos);
        m_block.append(input, pos, take);
        pos += take;
        if (m_block.size() == block_bytes) judge_block(output);
    }
    return 0;
}

int32_t DeadWaveRemover::reset() {
    m_examined = 0;
    m_block.clear();
    m_removed_samples = 0;
    m_nframes_removed = 0;
    return 0;
}

}  // namespace DX_SR::FeatExtractors
