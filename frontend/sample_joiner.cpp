/*
 * Rebuilds 16-bit samples from arbitrarily split byte chunks and converts integer pitch values to
 * packed floats.
 */
#include "frontend/sample_joiner.h"

#include <cstring>

namespace DX_SR::FeatExtractors {

void SampleJoiner::join(const std::string& input, std::vector<int16_t>& samples) {
    samples.clear();
    size_t pos = 0;
    if (!m_odd.empty() && !input.empty()) {
        const unsigned char lo = static_cast<unsigned char>(m_odd[0]);
        const unsigned char hi = static_cast<unsigned char>(input[0]);
        // The waiting byte is the low half: 0x34 followed by 0x12 gives 0x1234.
        samples.push_back(static_cast<int16_t>(lo | (hi << 8)));
        m_odd.clear();
        pos = 1;
    }
    // pos is 1 if the first byte was used above, so five bytes then leave two whole samples.
    const size_t whole = (input.size() - pos) / 2;
    const size_t old = samples.size();
    samples.resize(old + whole);
    if (whole) std::memcpy(samples.data() + old, input.data() + pos, whole * 2);
    pos += whole * 2;
    if (pos < input.size()) m_odd.assign(1, input[pos]);
}

void pitch_frames(const int32_t* values, int32_t n, std::string& output) {
    output.resize(static_cast<size_t>(n) * 4);
    for (int32_t i = 0; i < n; ++i) {
        // A value of 12050 becomes 120.5f.
        const float v = static_cast<float>(values[i]) / 100.0f;
        std::memcpy(&output[static_cast<size_t>(i) * 4], &v, 4);
    }
}

}  // namespace DX_SR::FeatExtractors
