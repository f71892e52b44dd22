#include "frontend/pitch_extractor.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace DX_SR::FeatExtractors {

PitchExtractor::PitchExtractor(int32_t samp_period, int32_t frame_size, int32_t frame_shift)
    : m_frame_size(frame_size) {
    const int64_t window = static_cast<int64_t>(frame_size) * samp_period;
    const int64_t shift = static_cast<int64_t>(frame_shift) * samp_period;
    constexpr int64_t limit = std::numeric_limits<int32_t>::max();
    std::string why = "pitch window or shift out of range";
    if (window <= 0 || shift <= 0 || window > limit || shift > limit ||
        PitchTrack::check_settings(samp_period, static_cast<int32_t>(window), static_cast<int32_t>(shift), &why) != 0)
        throw std::invalid_argument(why);
    m_tracker = std::make_unique<PitchTrack>(samp_period, static_cast<int32_t>(window), static_cast<int32_t>(shift));
    m_tracker->reset();
}

int32_t PitchExtractor::extract(const std::string& input, std::string& output) {
    output.clear();
    m_block.clear();
    size_t pos = 0;
    if (!m_odd.empty() && !input.empty()) {
        const unsigned char lo = static_cast<unsigned char>(m_odd[0]);
        const unsigned char hi = static_cast<unsigned char>(input[0]);
        m_block.push_back(static_cast<int16_t>(lo | (hi << 8)));
        m_odd.clear();
        pos = 1;
    }
    const size_t whole = (input.size() - pos) / 2;
    const size_t old = m_block.size();
    m_block.resize(old + whole);
    if (whole) std::memcpy(m_block.data() + old, input.data() + pos, whole * 2);
    pos += whole * 2;
    if (pos < input.size()) m_odd.assign(1, input[pos]);

    const int32_t* values = nullptr;
    const int32_t cmd = input.empty() ? PitchTrack::END : PitchTrack::MORE;
    const int32_t n = m_tracker->do_utterance(m_frame_size, m_block.data(), static_cast<int32_t>(m_block.size()),
                                              &values, cmd);
    if (n < 0) return -1;
    if (n == 0 || !values) return 0;
    output.resize(static_cast<size_t>(n) * 4);
    for (int32_t i = 0; i < n; ++i) {
        const float v = static_cast<float>(values[i]) / 100.0f;
        std::memcpy(&output[static_cast<size_t>(i) * 4], &v, 4);
    }
    return 0;
}

int32_t PitchExtractor::reset() {
    m_odd.clear();
    return m_tracker->reset();
}

}  // namespace DX_SR::FeatExtractors
