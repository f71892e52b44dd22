/*
 * Builds the ordered layer list of a network, holds the log prior beside it and decides whether
 * the two can run together. Read takes records from Component::Read until it gets a null layer,
 * checking that neighbouring widths fit. ReadPrior fills the prior independently, so CheckRunnable
 * is meaningful only after both.
 */
#include "recognizer/acoustic/nnet/component_group.h"

#include <cmath>

#include "recognizer/acoustic/nnet/nnet_error.h"
#include "recognizer/acoustic/nnet/nnet_io.h"

namespace yk_decoder {

namespace {
constexpr const char* kSource = "nnet/component_group.cpp";
}  // namespace

// Adds to the layers already held, and a failure clears those too, not just the ones from this
// call.
bool ComponentGroup::Read(std::istream& is, bool binary) {
    while (true) {
        std::unique_ptr<Component> layer;
        if (!Component::Read(is, binary, layer)) {
            components_.clear();
            return false;
        }
        if (layer == nullptr) return true;
        // A layer with 120 outputs followed by one expecting 100 inputs fails here; the first
        // layer has no predecessor to match.
        if (!components_.empty() && components_.back()->OutputDim() != layer->InputDim()) {
            nnet_report(kSource, __LINE__,
                        "Dimensionality mismatch! Previous layer output:" +
                            std::to_string(components_.back()->OutputDim()) +
                            " Current layer input:" + std::to_string(layer->InputDim()));
            components_.clear();
            return false;
        }
        components_.push_back(std::move(layer));
    }
}

bool ComponentGroup::ReadPrior(std::istream& is, bool binary) {
    // Without the binary flag nothing is read and the prior stays as it was, yet the result is
    // true.
    if (!binary) return true;
    return ReadMatrix2(is, prior);
}

const Component& ComponentGroup::Comp(int32_t i) const {
    YK_NNET_CHECK(kSource, i >= 0 && static_cast<size_t>(i) < components_.size());
    return *components_[static_cast<size_t>(i)];
}

std::string ComponentGroup::CheckRunnable() const {
    const size_t n = components_.size();
    if (n < 2) return "the network needs an affine and a softmax layer";
    // With 5 layers this covers 0 to 2, leaving 3 for the affine check and 4 for the softmax; with
    // 2 layers the loop does not run.
    for (size_t i = 0; i + 2 < n; ++i)
        if (components_[i]->GetType() != Component::kLstmProjectedStreams)
            return "layer " + std::to_string(i) + " is not an LSTM layer";
    if (components_[n - 2]->GetType() != Component::kAffineTransform) return "the last layer but one is not affine";
    const Component& last = *components_[n - 1];
    if (last.GetType() != Component::kSoftmax) return "the last layer is not a softmax";
    if (last.InputDim() != last.OutputDim()) return "the softmax changes the dimension";
    // Only row 0 is used as the prior, so additional rows are accepted.
    if (prior.NumRows() < 1 || prior.NumCols() != last.OutputDim())
        return "the prior has " + std::to_string(prior.NumCols()) + " values for " +
               std::to_string(last.OutputDim()) + " outputs";
    // A log prior of log zero (or NaN) would give its output an infinite (or NaN) score.
    for (int32_t c = 0; c < last.OutputDim(); ++c)
        if (!std::isfinite(prior.Row(0)[c])) return "the prior holds a value that is not finite";
    return "";
}

}  // namespace yk_decoder
