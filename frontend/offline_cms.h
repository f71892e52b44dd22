#pragma once

#include <string>
#include <vector>

#include "frontend/extractor.h"

namespace DX_SR::FeatExtractors {

/// Offline normalisation: keeps the recording's frames and, at its end (empty
/// input), emits each as (x - mean) / deviation over the whole recording
/// (sample deviation; 1 where the spread is not positive). Recordings of one
/// frame or none emit nothing. A repeated end emits nothing more.
/// With a tail margin of 0 or more the statistics end that many frames after the speech
/// (`speech_end` over the first `static_dim` dimensions), so that the silence a recording
/// ends with does not move them; every frame is emitted.
class OfflineCms : public IExtractor {
public:
    /// Throws std::invalid_argument unless D >= 1.
    explicit OfflineCms(int32_t dim, int32_t static_dim = 0, int32_t tail_margin = -1);

    int32_t extract(const std::string& input, std::string& output) override;
    int32_t input_feature_size() override { return 4 * m_dim; }
    int32_t feature_size() override { return 4 * m_dim; }
    int32_t reset() override;

private:
    int32_t m_dim;
    int32_t m_static_dim;    ///< dimensions the speech is found on
    int32_t m_tail_margin;   ///< frames kept after the speech; < 0: the whole recording
    std::string m_frames;    ///< every byte received since reset
    size_t m_emitted = 0;    ///< frames already emitted
};

}  // namespace DX_SR::FeatExtractors
