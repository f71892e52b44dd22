#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "recognizer/acoustic/htk_models.h"

namespace DX_SR {

/// The acoustic model of type "gmm". Scores a block of frames GMM by GMM over one
/// flat array per GMM of component means, inverse variances and log normalisers with
/// the log weights folded in. Batch form 0: blocks of up to 12 frames from the decodable.
/// GMMs lie one after another, each with exactly its own components (no padding to the
/// largest mixture); the table holds each GMM's component count and first slot.
class HTKFlatModels : public HTKModels {
public:
    HTKFlatModels() = default;
    ~HTKFlatModels() override = default;

    /// Shares the set's records and builds the flat arrays. The set must be finished
    /// (loaded), not hybrid, and outlive the model. Returns 0, or -1 after a message
    /// ("fail to allocate memory for HTKFlatModels" when the flat arrays would pass
    /// 2^28 floats or cannot be allocated).
    int init(const GmmModelSet& set);
    /// The copying step of init: conf type from the set's confidence switch, counts and
    /// records shared (not copied). Builds no flat arrays.
    void init_from_config(const GmmModelSet& set);

    int32_t gmm_index(const int& hmm, const int& state) override;
    int32_t pre_calc_type() override { return 0; }
    void update_batch(Batch& batch) override { batch_ = batch; }
    /// Scores the whole batch for every requested output whose score at the start entry
    /// is still 0; with confidences on, fills the posteriors of the requested outputs
    /// (score less the log-sum over the outputs computed for that frame). `index` is
    /// not used: the block is scored whole.
    void calc(const int* requested, const int& index) override;
    /// 0 when `size` equals the set's vector size, else -1.
    int32_t set_vec_size_and_frame_window(int size) override;
    int32_t gmm_count() override { return nGMMs; }

    /// Scores GMM `gmm` for array entries [start, end) of the batch into its score
    /// buffers. Returns 1, or 2 (after a message) when the batch cannot be scored.
    int32_t calc_feat_likelihood(const int& start, const int& end, const int& gmm);
    /// Stores a block size of 1 to 20 (kept for callers that size scratch space; the
    /// block scorer does not need it). Returns 0, or -1 outside that range.
    int setBlockSize(int bs);

    // Flat arrays of GMM g: per component slot, normaliser (log weight folded in),
    // mean vector and inverse-variance vector.
    const float* fDet(int g) const { return normalisers_ + table_[g].first_slot; }
    const float* fMean(int g) const { return means_ + static_cast<size_t>(table_[g].first_slot) * flat_vec_size_; }
    const float* fVar(int g) const { return inv_vars_ + static_cast<size_t>(table_[g].first_slot) * flat_vec_size_; }
    /// Component slots of the flat arrays: the sum of the mixtures' component counts.
    int32_t component_slots() const { return comp_slots_; }

private:
    struct TableEntry {
        int32_t components;  // components of GMM g
        int32_t first_slot;  // its first component slot
    };

    int32_t flat_vec_size_ = 0;          // copy of vecSize
    int32_t comp_slots_ = 0;             // sum of the mixtures' nComps
    std::vector<TableEntry> table_;      // entry g describes GMM g
    std::unique_ptr<float[]> block_;     // normalisers, means, inverse variances
    float* normalisers_ = nullptr;       // log normaliser + log weight per slot
    float* means_ = nullptr;             // means per slot
    float* inv_vars_ = nullptr;          // 1 / variance per slot
    int32_t block_size_ = 0;
    Batch batch_;                        // copy of the last batch
};

}  // namespace DX_SR
