#pragma once

#include <string>
#include <vector>

#include "frontend/feature/extractor_base.h"

namespace yk_asr_feature {

/// Offline normalisation: keeps the recording's frames and at its end emits every
/// one as (x - mean) / deviation over the whole recording (sample deviation; 1
/// where the spread is not positive). Fewer than two frames emit nothing.
class cms_offline_extractor : public extractor_base {
public:
    explicit cms_offline_extractor(int32_t dim) : m_dim(dim) {}

    bool extract(const std::string& input, std::string& output, bool is_end) override;
    int32_t input_feature_size() override { return 4 * m_dim; }
    int32_t feature_size() override { return 4 * m_dim; }
    bool reset() override;

private:
    std::string m_frames;  ///< whole frames received since the last reset
    int32_t m_dim;         ///< D
};

}  // namespace yk_asr_feature
