/*
 * Passes the input to hyper_, then collects finished frames; an empty input also flushes the held
 * ones.
 */
#include "frontend/hyper_feat_extractor.h"

namespace DX_SR::FeatExtractors {

int32_t HyperFeatExtractor::extract(const std::string& input, std::string& output) {
    output.clear();
    if (hyper_.add_data(input) != 0) return -1;
    return hyper_.get_data(output, input.empty() ? 1 : 0);
}

}  // namespace DX_SR::FeatExtractors
