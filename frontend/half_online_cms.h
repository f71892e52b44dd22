#pragma once

#include <string>
#include <vector>

#include "frontend/extractor.h"

namespace DX_SR::FeatExtractors {

/// Half-online normalisation: frame t leaves as (x - mean) / deviation over the
/// first t + w frames of the recording (fewer at its end), so the stage runs w
/// frames behind its input and releases the last w at the end. A deviation below
/// 1e-5, or one of fewer than two frames, counts as 1. With a minimum m, the
/// statistics cover at least the first m frames: nothing leaves before m frames
/// have come (or the recording ends).
class HalfOnlineCms : public IExtractor {
public:
    /// Throws std::invalid_argument unless D >= 1, the window w >= 1 and m >= 0.
    HalfOnlineCms(int32_t dim, int32_t window, int32_t min_frames = 0);

    int32_t extract(const std::string& input, std::string& output) override;
    int32_t input_feature_size() override { return 4 * m_dim; }
    int32_t feature_size() override { return 4 * m_dim; }
    int32_t reset() override;

private:
    int32_t m_dim;
    int32_t m_window;              ///< look-ahead w in frames
    int32_t m_min_frames;          ///< frames the statistics cover at least (m)
    std::vector<double> m_sum;     ///< per dimension: sum of accumulated frames
    std::vector<double> m_sq;      ///< per dimension: sum of squares
    int64_t m_emitted = 0;         ///< frames emitted
    int64_t m_accumulated = 0;     ///< frames added to the sums
    std::string m_frames;          ///< every byte received since reset
};

}  // namespace DX_SR::FeatExtractors
