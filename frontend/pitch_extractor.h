#pragma once

#include <memory>
#include <string>

#include "frontend/extractor.h"
#include "frontend/pitch_track.h"
#include "frontend/sample_joiner.h"

namespace DX_SR::FeatExtractors {

/// Pitch stage: 16-bit PCM bytes in, one float per frame out, the tracker's
/// frequency in hertz divided by 100. Runs beside the static stage in a group.
class PitchExtractor : public IExtractor {
public:
    /// `samp_period` in 100 ns units, `frame_size` and `frame_shift` in samples.
    /// Throws std::invalid_argument for settings the tracker cannot run with
    /// (rates other than 8/16 kHz, windows too long for its FFT or too short for
    /// its correlation).
    PitchExtractor(int32_t samp_period, int32_t frame_size, int32_t frame_shift);

    int32_t extract(const std::string& input, std::string& output) override;
    int32_t input_feature_size() override { return 1; }
    int32_t feature_size() override { return 4; }
    int32_t reset() override;

private:
    int32_t m_frame_size;                 ///< window in samples handed to the tracker
    std::unique_ptr<PitchTrack> m_tracker;
    SampleJoiner m_joiner;                ///< bytes to samples across calls
    std::vector<int16_t> m_block;         ///< samples of the current call
};

}  // namespace DX_SR::FeatExtractors
