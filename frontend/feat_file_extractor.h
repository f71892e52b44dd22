#pragma once

#include "frontend/extractor.h"
#include "frontend/extractor_config.h"

namespace DX_SR {

/// Pass-through stage for input that already consists of feature frames. Its
/// frame size is the section's "num_plp_dim" value taken unchanged as bytes per
/// frame (the decodable reads it that way), so configurations keep that meaning.
class FeatFileExtractor : public IExtractor {
public:
    explicit FeatFileExtractor(const ExtractorConfig& config) : m_frame_size(config.num_plp_dim) {}

    /// Copies the input to the output unchanged, partial frames included; returns 0.
    int32_t extract(const std::string& input, std::string& output) override {
        output = input;
        return 0;
    }
    int32_t input_feature_size() override { return 1; }
    int32_t feature_size() override { return m_frame_size; }
    int32_t reset() override { return 0; }

private:
    int32_t m_frame_size;  ///< bytes per frame, as configured
};

}  // namespace DX_SR
