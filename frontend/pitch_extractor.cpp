/*
 * Adapts PitchTrack to the extractor interface. Bytes become samples in m_joiner, the tracker
 * turns them into pitch values, and pitch_frames() writes those as output frames; an empty input
 * is passed on as the end of the recording.
 */
#include "frontend/pitch_extractor.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace DX_SR::FeatExtractors {

PitchExtractor::PitchExtractor(int32_t samp_period, int32_t frame_size, int32_t frame_shift)
    : m_frame_size(frame_size) {
    // The products are formed in 64 bits so that the range test sees the true value before the
    // narrowing casts. A frame of 400 samples at a period of 625 gives 250000, which is 25 ms.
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
    m_joiner.join(input, m_block);

    const int32_t* values = nullptr;
    const int32_t cmd = input.empty() ? PitchTrack::END : PitchTrack::MORE;
    const int32_t n = m_tracker->do_utterance(m_frame_size, m_block.data(), static_cast<int32_t>(m_block.size()),
                                              &values, cmd);
    if (n < 0) return -1;
    if (n == 0 || !values) return 0;
    pitch_frames(values, n, output);
    return 0;
}

int32_t PitchExtractor::reset() {
    m_joiner.reset();
    return m_tracker->reset();
}

}  // namespace DX_SR::FeatExtractors
