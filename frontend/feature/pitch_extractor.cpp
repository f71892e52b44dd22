/*
 * Turns audio bytes into samples, passes them to the tracker, and writes the values it returns as
 * output frames. Joiner and tracker both hold state between calls, so they are reset together. A
 * stage built with unsupported settings still exists, but its extract fails at once.
 */
#include "frontend/feature/pitch_extractor.h"

#include <cstring>
#include <limits>

namespace yk_asr_feature {

namespace {

// Window and shift in 100 ns units, or -1 when they do not fit in 32 bits.
int32_t to_period_units(int32_t samples, int32_t samp_period) {
    // Multiplying in 64 bits keeps the range test meaningful. For example, 400 samples of 625
    // units give 250000, which is 25 ms; a zero or negative product gives -1.
    const int64_t v = static_cast<int64_t>(samples) * samp_period;
    return v > 0 && v <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(v) : -1;
}

}  // namespace

bool pitch_extractor::check(int32_t samp_period, int32_t window, int32_t shift, std::string* why) {
    const int32_t w = to_period_units(window, samp_period);
    const int32_t s = to_period_units(shift, samp_period);
    if (w < 0 || s < 0) {
        if (why) *why = "pitch window or shift out of range";
        return false;
    }
    return PitchTrack::check_settings(samp_period, w, s, why) == 0;
}

pitch_extractor::pitch_extractor(int32_t samp_period, int32_t window, int32_t shift)
    : m_tracker(samp_period, to_period_units(window, samp_period), to_period_units(shift, samp_period)),
      m_window(window) {
    m_tracker.reset();
}

bool pitch_extractor::extract(const std::string& input, std::string& output, bool is_end) {
    output.clear();
    if (!m_tracker.valid()) return false;
    m_joiner.join(input, m_block);

    const int32_t* values = nullptr;
    const int32_t n = m_tracker.do_utterance(m_window, m_block.data(), static_cast<int32_t>(m_block.size()), &values,
                                             is_end ? PitchTrack::END : PitchTrack::MORE);
    // Zero frames is a success with empty output, as when the tracker needs more audio; a negative
    // count, or a positive one without values, is a failure.
    if (n <= 0 || values == nullptr) return n == 0;
    DX_SR::FeatExtractors::pitch_frames(values, n, output);
    return true;
}

bool pitch_extractor::reset() {
    m_joiner.reset();
    return m_tracker.reset() == 0;
}

}  // namespace yk_asr_feature
