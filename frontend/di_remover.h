#pragma once

#include <cstdint>
#include <string>

#include "frontend/extractor.h"
#include "frontend/remove_di_voice_stream.h"

namespace DX_SR::FeatExtractors {

/// Beep remover: cuts a tone of about 1.5 kHz found among the first frames of a
/// recording (8000 and 16000 Hz; other rates pass unchanged). Audio is held until
/// 0.314 s have arrived or the recording ends. The cut is counted in the
/// removed-frame count in 10 ms frames, so word times stay on the host's time line.
class DiRemover : public IExtractor {
public:
    /// `rate` in Hz; throws std::invalid_argument below 100.
    explicit DiRemover(int32_t rate);

    int32_t extract(const std::string& input, std::string& output) override;
    int32_t input_feature_size() override { return 1; }
    int32_t feature_size() override { return 1; }
    int32_t reset() override;

private:
    int32_t m_samples_per_frame;            ///< samples in 10 ms
    REMOVEDI::RemoveDiVoiceStream m_stream; ///< the beep analysis
};

}  // namespace DX_SR::FeatExtractors
