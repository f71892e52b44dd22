#pragma once

#include <cstdint>
#include <string>

#include "frontend/extractor.h"

namespace DX_SR::FeatExtractors {

/// Drops the flat start of a recording: 16-bit PCM passes unchanged from the
/// first 4-sample window (windows every 2 samples) whose absolute deviation from
/// its mean reaches 5.0. Removed samples are counted exactly over the whole
/// recording and converted once into frame shifts for the removed-frame count.
/// A recording flat throughout yields no output.
class ZeroHeadRemover : public IExtractor {
public:
    static constexpr int32_t WIN_SIZE = 8;  ///< bytes per window (4 samples)

    /// `frame_shift` in samples; throws std::invalid_argument below 1.
    explicit ZeroHeadRemover(int32_t frame_shift);

    int32_t extract(const std::string& input, std::string& output) override;
    int32_t input_feature_size() override { return 1; }
    int32_t feature_size() override { return 1; }
    int32_t reset() override;

    /// Samples dropped since the last reset.
    int64_t samples_removed() const { return m_removed_samples; }

private:
    int32_t m_frame_shift;        ///< samples per frame, for the removed-frame count
    std::string m_held;           ///< bytes not yet judged
    int32_t m_detecting = 1;      ///< 1 until the first non-flat window
    int64_t m_removed_samples = 0;
};

}  // namespace DX_SR::FeatExtractors
