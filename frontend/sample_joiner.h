#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DX_SR::FeatExtractors {

/// Turns byte chunks of 16-bit little-endian audio into samples. A chunk may end in
/// the middle of a sample: its lone byte waits for the next chunk, so later samples
/// stay aligned.
class SampleJoiner {
public:
    /// Replaces `samples` with every whole sample that `input` completes.
    void join(const std::string& input, std::vector<int16_t>& samples);
    /// Forgets a waiting byte (a new recording).
    void reset() { m_odd.clear(); }

private:
    std::string m_odd;  ///< a lone byte waiting for the other half of its sample
};

/// Writes pitch values (hundredths of hertz, as the tracker gives them) as one float
/// feature per frame in hertz, replacing `output`.
void pitch_frames(const int32_t* values, int32_t n, std::string& output);

}  // namespace DX_SR::FeatExtractors
