#pragma once

#include <cstdint>
#include <vector>

#include "recognizer/acoustic/dnn_batch_steps.h"
#include "recognizer/acoustic/dnn_matrix.h"
#include "recognizer/acoustic/fp_dnn_model_resource.h"
#include "recognizer/acoustic/i_models.h"

namespace DX_SR::DNN {

/// The per-channel acoustic model of type "dnn" over a shared FPDnnModelResource
/// (batch form 1). update_batch runs the float first layer and the 8-bit hidden layers
/// for every second frame of the batch; calc then computes, for one frame, only the
/// outputs the decoder requests: log-softmax over those, the posterior copy when
/// confidences are on, minus the log priors, times the scale when it is not 1.
/// Frames that cannot be scored (a batch without context, an unusable resource) get
/// the lowest float in their score buffers.
class FixPointDnnModel : public IModels {
public:
    /// The resource must outlive the model.
    explicit FixPointDnnModel(FPDnnModelResource* resource);
    ~FixPointDnnModel() override = default;

    /// The map's output for that state; −1 outside the map.
    int32_t gmm_index(const int& hmm, const int& state) override;
    int32_t getNumHMMs() override { return resource_->hmm_dnn_map.hmm_cnt(); }
    int32_t getInputVecSize() override { return input_vec_size_; }
    int32_t get_frame_window_size() override { return frame_window_; }
    int32_t get_frame_jump_size() override { return 2; }
    bool get_is_jump_wfst() override { return false; }
    /// 0 outside the map.
    int32_t getNumStates(int hmm) override;
    /// Element [0][n − 1] of the HMM's transition matrix; log zero outside the map.
    float getTeeLogProb(int hmm) override;
    /// Null outside the map.
    const float* const* getTransMat(int hmm) override;
    int32_t pre_calc_type() override { return 1; }
    void update_batch(Batch& batch) override;
    /// `requested` has gmm_count() entries; `index` is the array index of the frame.
    void calc(const int* requested, const int& index) override;
    /// 0 when size equals input_vec_size; otherwise "vec_size == input_vec_size" on
    /// standard error and −1 (the binding fails).
    int32_t set_vec_size_and_frame_window(int size) override;
    int32_t gmm_count() override { return resource_->dnn_output_cnt(); }

private:
    HmmTables tables() const { return HmmTables(resource_->hmm_dnn_map, resource_->transition_rows); }
    bool usable() const;

    Matrix<float> first_out_;                   // computed frames × first-layer outputs
    Matrix<float> log_posteriors_;              // computed frames × outputs; then final scores
    Matrix<int32_t> output_sums_;               // computed frames × outputs: accumulators + bias
    std::vector<Matrix<uint8_t>> activations_;  // entry i: input of quantised layer i
    std::vector<Matrix<int32_t>> accumulators_;  // entry i: output of quantised layer i
    FPDnnModelResource* resource_;              // shared, not owned
    int32_t frame_window_ = 0;                  // from the resource
    int32_t input_vec_size_ = 0;                // from the resource
    Batch batch_;                               // the batch last passed to update_batch
    BatchPlan plan_;                            // its computed frames
    bool batch_ok_ = false;                     // the batch was computed
};

}  // namespace DX_SR::DNN
