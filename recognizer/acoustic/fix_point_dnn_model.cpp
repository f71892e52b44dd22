/*
 * Scores frames with a network whose first layer runs in float and whose other layers run on 8-bit
 * integers. update_batch quantises the first layer's output and carries it through activations_
 * and accumulators_ up to the input of the last layer. calc then runs that layer for one frame and
 * writes into the buffers of the kept batch. It relies on the plan_, activations_ and batch_ok_ of
 * the latest update_batch, so a batch must pass through there before its frames reach calc.
 */
#include "recognizer/acoustic/fix_point_dnn_model.h"

#include <cfloat>
#include <cstring>

#include "recognizer/acoustic/dnn_kernels.h"
#include "recognizer/frame/sr_report.h"

namespace DX_SR::DNN {

namespace {
constexpr const char* kSource = "src/FixPointDnnModel";
}

FixPointDnnModel::FixPointDnnModel(FPDnnModelResource* resource) : resource_(resource) {
    set_conf_type(resource->calc_confidence == 1 ? CONF_POSTERIOR : CONF_NONE);
    frame_window_ = resource->frame_window;
    input_vec_size_ = resource->input_vec_size;
    // Quantised layer i reads activations_[i] and writes accumulators_[i]. Both are sized once, so
    // the resource's layer_count must not grow afterwards.
    activations_.resize(static_cast<size_t>(resource->layer_count));
    accumulators_.resize(static_cast<size_t>(resource->layer_count));
    first_out_.resize(1, resource->dnn_output_cnt());
    log_posteriors_.resize(1, resource->dnn_output_cnt());
}

int32_t FixPointDnnModel::gmm_index(const int& hmm, const int& state) {
    return tables().gmm_index(hmm, state);
}

int32_t FixPointDnnModel::getNumStates(int hmm) { return tables().num_states(hmm); }

float FixPointDnnModel::getTeeLogProb(int hmm) { return tables().tee_log_prob(hmm); }

const float* const* FixPointDnnModel::getTransMat(int hmm) { return tables().trans_mat(hmm); }

int32_t FixPointDnnModel::set_vec_size_and_frame_window(int size) {
    if (size != input_vec_size_) {
        SR_REPORT(kSource, "EXIT vec_size == input_vec_size");
        return -1;
    }
    return 0;
}

bool FixPointDnnModel::usable() const {
    // layer_count leaves out the float first layer, so the smallest model has three layers in all.
    // With a count of 0, activations_[0] would not exist.
    if (resource_->layer_count < 2) {
        SR_REPORT(kSource, " Invalid Dnn model, component size less than 2!");
        return false;
    }
    return true;
}

void FixPointDnnModel::update_batch(Batch& batch) {
    batch_ = batch;
    batch_ok_ = false;
    const int32_t outputs = resource_->dnn_output_cnt();
    if (!plan_batch(batch_, frame_window_, kSource, plan_) || !usable()) {
        mark_unscored(batch_, batch_.start_index, batch_.end_index, outputs);
        return;
    }
    const int32_t n = plan_.computed;
    first_layer_forward(resource_->first_layer, batch_, plan_, frame_window_, input_vec_size_, first_out_);
    // Range 1.0 is spread over 255 steps: an output of 1.0 becomes 255 and 0.2 becomes 51.
    linear_quantize(first_out_, activations_[0], 1.0f, 255.0f);
    const int32_t last = resource_->layer_count - 1;
    for (int32_t i = 0; i < last; ++i) {
        const FixPointComponent& layer = resource_->layers[static_cast<size_t>(i)];
        Matrix<int32_t>& acc = accumulators_[static_cast<size_t>(i)];
        Matrix<uint8_t>& next = activations_[static_cast<size_t>(i) + 1];
        matrix_times_uchar_char(layer.weights, activations_[static_cast<size_t>(i)], acc);
        matrix_plus_vector(acc, layer.bias.row(0), acc);
        next.resize(acc.rows(), acc.cols());
        // Undoes both quantisation scales, 255 for activations and 127 / weight_range for weights.
        // With weight_range 2, activation 1.0 times weight 2.0 is held as 255 × 127 = 32385, and
        // 32385 × 2 / 255 / 127 gives 2 again.
        const float factor = layer.weight_range / 255.0f / 127.0f;
        for (int32_t k = 0; k < n; ++k) apply_sigmoid_int2uchar(acc.row(k), next.row(k), acc.cols(), factor);
    }
    accumulators_[static_cast<size_t>(last)].resize(n, outputs);
    accumulators_[static_cast<size_t>(last)].reset();
    output_sums_.resize(n, outputs);
    log_posteriors_.resize(n, outputs);
    // resize keeps old values when the storage fits, so without this a row would start out with
    // scores of the previous batch.
    log_posteriors_.reset();
    batch_ok_ = true;
}

void FixPointDnnModel::calc(const int* requested, const int& index) {
    const int32_t outputs = resource_->dnn_output_cnt();
    int32_t k = 0;
    const int32_t entry = scored_entry(batch_, plan_, index, k);
    if (entry < 0 || requested == nullptr) return;
    if (!batch_ok_ || k >= plan_.computed) {
        // No context for this frame: log zero, never the perfect score 0.
        mark_unscored(batch_, entry, entry + 1, outputs);
        return;
    }
    const FixPointComponent& layer = resource_->layers.back();
    Matrix<int32_t>& acc = accumulators_.back();
    matrix_times_uchar_char(layer.weights, activations_.back(), acc, requested, k);
    matrix_plus_vector(acc, layer.bias.row(0), output_sums_, requested, k);
    float* row = log_posteriors_.row(k);
    apply_log_softmax_int2float(output_sums_.row(k), row, outputs, layer.weight_range / 255.0f / 127.0f, requested);
    if (do_calc_confidence() && batch_.posteriors != nullptr && batch_.posteriors[entry] != nullptr)
        std::memcpy(batch_.posteriors[entry], row, sizeof(float) * static_cast<size_t>(outputs));
    // Overwrites the log posteriors in place, so the posterior copy has to come first. Log
    // posterior −2 with log prior −5 becomes 3.
    vector_minus(row, resource_->state_output.row(0), row, outputs);
    const float scale = resource_->scale;
    if (!(scale == 1.0f)) apply_scale(row, scale, row, outputs, requested);
    if (batch_.scores[entry] != nullptr)
        std::memcpy(batch_.scores[entry], row, sizeof(float) * static_cast<size_t>(outputs));
}

}  // namespace DX_SR::DNN
