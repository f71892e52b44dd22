#pragma once

#include <cstdint>

#include "recognizer/acoustic/dnn_batch_steps.h"
#include "recognizer/acoustic/dnn_matrix.h"
#include "recognizer/acoustic/dnn_model_resource.h"
#include "recognizer/acoustic/i_models.h"

namespace DX_SR::DNN {

/// The single-precision twin of FixPointDnnModel over the float DnnModelResource: every
/// layer in float, the same batch and frame steps. The model factory never builds it;
/// it is the float reference of the fixed-point model. Differences: output products are
/// computed at most once per batch (entries still exactly 0 are computed), the scale is
/// applied always (non-requested outputs become 0 also at scale 1).
class DnnModel : public IModels {
public:
    /// The resource must outlive the model.
    explicit DnnModel(DnnModelResource* resource);
    ~DnnModel() override = default;

    int32_t gmm_index(const int& hmm, const int& state) override;
    int32_t getNumHMMs() override { return resource_->hmm_dnn_map.hmm_cnt(); }
    int32_t getInputVecSize() override { return input_vec_size_; }
    int32_t get_frame_window_size() override { return frame_window_; }
    int32_t get_frame_jump_size() override { return 2; }
    bool get_is_jump_wfst() override { return false; }
    int32_t getNumStates(int hmm) override;
    float getTeeLogProb(int hmm) override;
    const float* const* getTransMat(int hmm) override;
    int32_t pre_calc_type() override { return 1; }
    void update_batch(Batch& batch) override;
    void calc(const int* requested, const int& index) override;
    /// 0 when size equals input_vec_size (a positive multiple of 4); otherwise
    /// "vec_size == input_vec_size" on standard error and −1.
    int32_t set_vec_size_and_frame_window(int size) override;
    int32_t gmm_count() override { return resource_->dnn_output_cnt(); }

private:
    HmmTables tables() const { return HmmTables(resource_->hmm_dnn_map, resource_->transition_rows); }
    bool usable() const;

    Matrix<float> hidden_;           // computed frames × width of the current layer
    Matrix<float> products_;         // computed frames × width: weights × hidden
    Matrix<float> output_products_;  // computed frames × outputs, filled per requested entry
    Matrix<float> log_posteriors_;   // computed frames × outputs
    Matrix<float> final_scores_;     // computed frames × outputs
    DnnModelResource* resource_;     // shared, not owned
    int32_t frame_window_ = 0;       // from the resource
    int32_t input_vec_size_ = 0;     // from the resource
    Batch batch_;                    // the batch last passed to update_batch
    BatchPlan plan_;                 // its computed frames
    bool batch_ok_ = false;          // the batch was computed
};

}  // namespace DX_SR::DNN
