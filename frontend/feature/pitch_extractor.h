#pragma once

#include <string>
#include <vector>

#include "frontend/feature/extractor_base.h"
#include "frontend/pitch_track.h"
#include "frontend/sample_joiner.h"

namespace yk_asr_feature {

/// The one pitch tracker design, shared with the recogniser.
using PitchTrack = DX_SR::PitchTrack;

/// Pitch stage: audio bytes in, one float per tracker frame out (the frequency in
/// hertz divided by 100).
class pitch_extractor : public extractor_base {
public:
    /// Sample period in 100 ns units, window and shift in samples. Settings the
    /// tracker cannot run with leave the stage invalid (see `check`, `valid`).
    pitch_extractor(int32_t samp_period, int32_t window, int32_t shift);

    /// Whether the tracker supports these settings; the reason in `why` when not.
    static bool check(int32_t samp_period, int32_t window, int32_t shift, std::string* why);
    bool valid() const { return m_tracker.valid(); }

    /// False only for an invalid tracker.
    bool extract(const std::string& input, std::string& output, bool is_end) override;
    int32_t input_feature_size() override { return 1; }
    int32_t feature_size() override { return 4; }
    bool reset() override;

private:
    PitchTrack m_tracker;          ///< frequency tracker
    int32_t m_window;              ///< window length in samples
    DX_SR::FeatExtractors::SampleJoiner m_joiner;  ///< bytes to samples across calls
    std::vector<int16_t> m_block;  ///< samples of the current call
};

}  // namespace yk_asr_feature
