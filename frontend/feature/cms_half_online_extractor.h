#pragma once

#include <string>
#include <vector>

#include "frontend/feature/extractor_base.h"

namespace yk_asr_feature {

/// Half-online normalisation: frame t leaves as (x - mean) / deviation over the
/// first t + W frames of the recording (all of them near its end), so the stage
/// runs W frames behind its input until the end. A deviation below 1e-5, or one
/// of fewer than two frames, counts as 1.
class cms_half_online_extractor : public extractor_base {
public:
    /// Requires W >= 1 (checked by the servers).
    cms_half_online_extractor(int32_t dim, int32_t window);

    bool extract(const std::string& input, std::string& output, bool is_end) override;
    int32_t input_feature_size() override { return 4 * m_dim; }
    int32_t feature_size() override { return 4 * m_dim; }
    bool reset() override;

private:
    const float* xframe(int64_t t) const {
        return reinterpret_cast<const float*>(m_frames.data()) + t * m_dim;
    }

    int32_t m_dim;               ///< D
    int32_t m_window;            ///< look-ahead W in frames ("cms_win")
    std::vector<double> m_sum;   ///< per dimension: sum over the accumulated frames
    std::vector<double> m_sq;    ///< per dimension: sum of squares
    int64_t m_emitted = 0;       ///< frames emitted
    int64_t m_accumulated = 0;   ///< frames added to the sums
    std::string m_frames;        ///< whole frames received since the last reset
};

}  // namespace yk_asr_feature
