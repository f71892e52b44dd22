#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/big_block.h"
#include "recognizer/acoustic/htk_models.h"

namespace DX_SR {

/// The acoustic model of type "gmm". Scores a block of frames GMM by GMM over one
/// flat array per GMM of component means, inverse variances and log normalisers with
/// the log weights folded in. Batch form 0: blocks of up to 12 frames from the decodable.
/// GMMs lie one after another, each with exactly its own components (no padding to the
/// largest mixture); the table holds each GMM's component count and first slot.
///
/// Scoring runs on one of three kernels, chosen at run time from what the processor has:
/// the plain loop (the reference, on any processor) over the arrays above, or a vector
/// kernel (AVX2+FMA, AVX-512) over a lane-packed copy described in gmm_kernels.h. Only
/// the arrays of the kernel in use are held. The vector kernels differ from the reference
/// by a few 1e-6 at most on real models (a fused multiply-add form, and one exp per
/// component and one log per GMM and frame instead of a chain of log-adds).
///
/// The flat and packed arrays are built once per set and kernel and shared, read-only,
/// by every model (channel) over that set; each model keeps only its batch and scratch.
/// Building is thread-safe. The set must not change while models over it live.
class HTKFlatModels : public HTKModels {
public:
    enum class Kernel : int32_t { kScalar = 0, kAvx2 = 1, kAvx512 = 2 };

    HTKFlatModels() = default;
    ~HTKFlatModels() override = default;

    /// True when this processor can run kernel k (the plain loop always).
    static bool kernel_supported(Kernel k);
    /// The fastest kernel this processor runs; init picks it.
    static Kernel best_kernel();

    /// Shares the set's records and builds the flat arrays for best_kernel(). The set
    /// must be finished (loaded), not hybrid, and outlive the model. Returns 0, or -1
    /// after a message ("fail to allocate memory for HTKFlatModels" when the flat arrays
    /// would pass 2^28 floats or cannot be allocated).
    int init(const GmmModelSet& set);
    /// Rebuilds the flat arrays for kernel k and scores with it from then on. Returns 0,
    /// or -1 after a message when the processor lacks k, the model is not initialised or
    /// memory fails (the model then holds no arrays and refuses to score).
    int use_kernel(Kernel k);
    Kernel kernel() const { return kernel_; }
    /// The copying step of init: conf type from the set's confidence switch, counts and
    /// records shared (not copied). Builds no flat arrays.
    void init_from_config(const GmmModelSet& set);

    int32_t gmm_index(const int& hmm, const int& state) override;
    /// The model set: outputs and transitions come from it alone.
    const void* layout_key() const override { return set_; }
    int32_t pre_calc_type() override { return 0; }
    void update_batch(Batch& batch) override { batch_ = batch; }
    /// Scores the whole batch for every requested output whose score at the start entry
    /// is still 0. With confidences on, fills the posteriors of every output of a frame:
    /// score less the normaliser, the log-sum over the outputs computed for that frame
    /// (log_sum_exp_computed), or log zero for an output not computed. A frame is
    /// normalised when this call scored outputs, when the batch keeps no normaliser for
    /// it, and at the start entry when its kept normaliser is still 0; otherwise its kept
    /// normaliser and posteriors stand (a second pass over a recording computes none).
    /// `index` is not used: the block is scored whole.
    void calc(const int* requested, const int& index) override;
    /// Frames normalised by calc since the model was made (one log-sum over a frame's
    /// scores each).
    int64_t normalisations() const { return normalisations_; }
    /// 0 when `size` equals the set's vector size, else -1.
    int32_t set_vec_size_and_frame_window(int size) override;
    int32_t gmm_count() override { return nGMMs; }
    /// A model over the same set, kernel and shared arrays, with the confidence setting.
    std::unique_ptr<IModels> clone_scorer() const override;

    /// Scores GMM `gmm` for array entries [start, end) of the batch into its score
    /// buffers. Returns 1, or 2 (after a message) when the batch cannot be scored. Kept
    /// normalisers are left alone: calc is what keeps them in step with the scores.
    int32_t calc_feat_likelihood(const int& start, const int& end, const int& gmm);
    /// Stores a block size of 1 to 20 (kept for callers that size scratch space; the
    /// block scorer does not need it). Returns 0, or -1 outside that range.
    int setBlockSize(int bs);

    // Flat arrays of GMM g: per component slot, normaliser (log weight folded in),
    // mean vector and inverse-variance vector. Held only while the plain kernel is in
    // use; null otherwise.
    const float* fDet(int g) const { return normalisers_ ? normalisers_ + table_[g].first_slot : nullptr; }
    const float* fMean(int g) const {
        return means_ ? means_ + static_cast<size_t>(table_[g].first_slot) * flat_vec_size_ : nullptr;
    }
    const float* fVar(int g) const {
        return inv_vars_ ? inv_vars_ + static_cast<size_t>(table_[g].first_slot) * flat_vec_size_ : nullptr;
    }
    /// Component slots of the flat arrays: the sum of the mixtures' component counts.
    int32_t component_slots() const { return comp_slots_; }
    /// True when both models score from the same shared arrays.
    bool shares_arrays_with(const HTKFlatModels& other) const {
        return arrays_ != nullptr && arrays_ == other.arrays_;
    }

private:
    struct TableEntry {
        int32_t components;  // components of GMM g
        int32_t first_slot;  // its first component slot
    };
    struct PackedEntry {
        size_t values;   // first float of GMM g's lane groups in packed_
        size_t norms;    // first float of its group normalisers in packed_norms_
        int32_t groups;  // lane groups (components rounded up to the lane count)
        int32_t lanes;   // 4, 8 or 16 components per group
    };

    // The arrays one set gives one kernel; never written once built.
    struct Arrays {
        base_tools::big_array<float> block;                    // plain kernel: normalisers, means, inverse variances
        std::vector<PackedEntry> packed_table;                 // vector kernels: entry g describes GMM g
        base_tools::big_array<float> packed;                   // a = mean·s, s = √(1/var), per lane
        base_tools::big_array<float> packed_norms;             // normaliser + log weight per lane
        uint64_t widest = 0;                                   // most lanes of one GMM (groups × lanes)
    };

    int build_plain_arrays(Arrays& out) const;
    int build_packed_arrays(int32_t max_lanes, Arrays& out) const;
    /// The arrays of kernel k over the attached set: those another model built, or new.
    std::shared_ptr<const Arrays> shared_arrays(Kernel k, int& status) const;
    void drop_arrays();

    int32_t flat_vec_size_ = 0;          // copy of vecSize
    int32_t comp_slots_ = 0;             // sum of the mixtures' nComps
    std::vector<TableEntry> table_;      // entry g describes GMM g
    std::shared_ptr<const Arrays> arrays_;  // the kernel's arrays, shared with the set's other models
    const float* block_ = nullptr;       // arrays_->block (plain kernel), else null
    const float* normalisers_ = nullptr; // log normaliser + log weight per slot
    const float* means_ = nullptr;       // means per slot
    const float* inv_vars_ = nullptr;    // 1 / variance per slot
    Kernel kernel_ = Kernel::kScalar;    // kernel that scores, with its arrays built
    const PackedEntry* packed_table_ = nullptr;  // arrays_->packed_table (vector kernels), else null
    const float* packed_ = nullptr;              // arrays_->packed
    const float* packed_norms_ = nullptr;        // arrays_->packed_norms
    std::vector<float> scratch_;                 // one tile's component scores (this model's own)
    int32_t block_size_ = 0;
    Batch batch_;                        // copy of the last batch
    int64_t normalisations_ = 0;         // frames normalised by calc
};

}  // namespace DX_SR
