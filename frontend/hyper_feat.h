#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontend/fmpe_resource.h"

namespace Fmpe {

/// The selected code-book mixtures of one frame with their posteriors.
struct BaseHFpair {
    int32_t count = 0;
    std::vector<int32_t> indices;
    std::vector<float> posteriors;
};

/// The fMPE transform over a stream of frames: each frame gets the offset M · h, h being
/// the code-book posteriors of the frames around it gathered into context slots. Frames
/// are held back until 9 later frames have arrived (all of them at the end).
class HyperFeat {
public:
    /// The resource must be loaded and outlive the transform.
    explicit HyperFeat(std::shared_ptr<const DX_SR::FmpeResource> resource);

    /// Forgets every frame.
    void reset();
    /// Takes whole frames of GetVecSize() bytes: 0, or −1 (nothing taken) with
    /// "error, feature size:<n> not right" on standard error when the bytes are not a
    /// whole number of frames.
    int add_data(const std::string& frames);
    /// Appends the frames that may be emitted (all when type is 1, else all but the
    /// last 9) to output, as floats. Returns 0.
    int get_data(std::string& output, int type);
    /// The selection and posteriors of one frame (dimension values).
    BaseHFpair CalcBaseHF(const float* frame) const;
    /// Frame size in bytes: 4 × dimension.
    int32_t GetVecSize() const { return 4 * dimension_; }

private:
    void GetContextHF(int64_t t);
    void ResetContextHF();

    std::shared_ptr<const DX_SR::FmpeResource> resource_;  // shared model
    int32_t code_words_ = 0;                              // code-word mixtures
    int32_t code_books_ = 0;                              // code-book mixtures
    int32_t dimension_ = 0;                               // feature values per frame
    int32_t context_size_ = 0;                            // context slots
    std::vector<std::vector<float>> accumulators_;        // per slot: weighted posteriors
    std::vector<std::vector<int32_t>> touched_;           // per slot: mixtures touched, in order
    std::vector<std::vector<uint8_t>> touched_flags_;     // per slot: touched flag per mixture
    std::deque<std::pair<std::vector<float>, BaseHFpair>> frames_;  // stored frames from first_kept_
    int64_t first_kept_ = 0;                              // stream index of frames_.front()
    int64_t received_ = 0;                                // frames received
    int64_t emitted_ = 0;                                 // frames emitted
};

}  // namespace Fmpe
