#pragma once

#include <cstdint>
#include <string>

#include "recognizer/acoustic/i_models.h"
#include "recognizer/acoustic/lstm_dnn_model_resource.h"
#include "recognizer/acoustic/nnet/matrix.h"
#include "recognizer/acoustic/nnet/nnet.h"

namespace DX_SR::DNN {

/// The per-channel LSTM acoustic model over a shared LSTMDnnModelResource. It scores a
/// whole batch in update_batch (batch form 2): the batch's frames go through its own
/// network, which keeps the channel's recurrent state from batch to batch and resets it
/// at a batch whose calc start is frame 0. Scores are the log posteriors minus the log
/// prior, times jp_frame when the decoder jumps too, times the resource's scale.
class LSTMDnnModel : public IModels {
public:
    /// The resource must be loaded (loadModel and read_config succeeded) and outlive
    /// the model.
    LSTMDnnModel(LSTMDnnModelResource* resource, int32_t device_id);

    /// The map's output for that state; state −1 gives hmm itself; −1 outside the map.
    int32_t gmm_index(const int& hmm, const int& state) override;
    int32_t getNumHMMs() override { return resource_->map.hmm_cnt(); }
    int32_t getInputVecSize() override { return input_vec_size_; }
    int32_t get_frame_window_size() override { return frame_window_; }
    int32_t get_frame_jump_size() override { return resource_->jp_frame; }
    bool get_is_jump_wfst() override { return resource_->is_jump_wfst; }
    /// 0 outside the map.
    int32_t getNumStates(int hmm) override;
    /// Element [0][n − 1] of the HMM's transition matrix; log zero outside the map.
    float getTeeLogProb(int hmm) override;
    /// Null outside the map.
    const float* const* getTransMat(int hmm) override;
    int32_t pre_calc_type() override { return 2; }
    /// Scores every frame of the batch (see the class comment). Network rows beyond the
    /// array are dropped; entries past the network's rows keep their buffers.
    void update_batch(Batch& batch) override;
    void calc(const int* /*requested*/, const int& /*index*/) override {}
    /// −1 for a size below 1 or one that does not divide the network's input dimension.
    int32_t set_vec_size_and_frame_window(int size) override;
    int32_t gmm_count() override { return net_.OutputDim(); }
    /// The first (rows × cols × 4, rounded down to 16) bytes of the prior's storage: 1,
    /// or 0 with out emptied when there are fewer than 16.
    int32_t GetMagData(std::string& out) override;
    /// Copies in over those bytes of this model's own copy of the prior (the shared
    /// resource is not written): 1, or 0 when the length differs.
    int32_t UpdateMagData(const std::string& in) override;
    int32_t get_device_id() override { return net_.GetDeviceID(); }

private:
    HmmTables tables() const { return HmmTables(resource_->map, resource_->transition_rows); }
    int32_t prior_bytes() const;

    LSTMDnnModelResource* resource_;   // shared, not owned
    int32_t frame_window_ = 0;         // network input dimension / input_vec_size
    int32_t input_vec_size_ = 0;       // feature values per frame
    Batch batch_;                      // the batch last passed to update_batch
    yk_decoder::Nnet net_;             // this channel's network and recurrent state
    yk_decoder::Matrix<float> feats_;  // the batch's frames, one row each
    yk_decoder::Matrix<float> scores_;      // log posteriors minus the log prior
    yk_decoder::Matrix<float> posteriors_;  // log posteriors
};

}  // namespace DX_SR::DNN
