#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "frontend/extractor.h"
#include "frontend/fmpe_resource.h"
#include "frontend/hyper_feat.h"

namespace DX_SR::FeatExtractors {

/// The fMPE stage: float frames in, the same frames plus their fMPE offset out, 9
/// frames behind until the end of the recording.
class HyperFeatExtractor : public IExtractor {
public:
    /// The resource must be loaded.
    explicit HyperFeatExtractor(std::shared_ptr<const FmpeResource> resource) : hyper_(std::move(resource)) {}

    /// −1 (nothing emitted) when the input is not a whole number of frames.
    int32_t extract(const std::string& input, std::string& output) override;
    int32_t input_feature_size() override { return hyper_.GetVecSize(); }
    int32_t feature_size() override { return hyper_.GetVecSize(); }
    int32_t reset() override {
        hyper_.reset();
        return 0;
    }

private:
    Fmpe::HyperFeat hyper_;  // the transform and its held frames
};

}  // namespace DX_SR::FeatExtractors
