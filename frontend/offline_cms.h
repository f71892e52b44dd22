#pragma once

#include <string>
#include <vector>

#include "frontend/extractor.h"

namespace DX_SR::FeatExtractors {

/// Offline normalisation: keeps the recording's frames and, at its end (empty
/// input), emits each as (x - mean) / deviation over the whole recording
/// (sample deviation; 1 where the spread is not positive). Recordings of one
/// frame or none emit nothing. A repeated end emits nothing more.
class OfflineCms : public IExtractor {
public:
    /// Throws std::invalid_argument unless D >= 1.
    explicit OfflineCms(int32_t dim);

    int32_t extract(const std::string& input, std::string& output) override;
    int32_t input_feature_size() override { return 4 * m_dim; }
    int32_t feature_size() override { return 4 * m_dim; }
    int32_t reset() override;

private:
    int32_t m_dim;
    std::string m_frames;    ///< every byte received since reset
    size_t m_emitted = 0;    ///< frames already emitted
};

}  // namespace DX_SR::FeatExtractors
