/*
 * Scores frames with a feed-forward network in float arithmetic, in two stages. update_batch keeps
 * a copy of the batch, plans which frames to compute and runs the layers before the last, leaving
 * their result in hidden_. calc then finishes one frame with the last layer and writes into the
 * buffers the batch points at, so it depends on the hidden_, plan_ and batch_ok_ left by the
 * latest update_batch. The HMM queries go through tables() and touch no batch state.
 */
#include "recognizer/acoustic/dnn_model.h"

#include <cfloat>
#include <cstring>

#include "recognizer/acoustic/dnn_kernels.h"
#include "recognizer/frame/sr_report.h"

namespace DX_SR::DNN {

namespace {
constexpr const char* kSource = "src/DnnModel";
}

// Confidence mode, window and vector size are taken over once, so later changes to them in the
// resource go unseen; the scale is read again at each calc.
DnnModel::DnnModel(DnnModelResource* resource) : resource_(resource) {
    set_conf_type(resource->calc_confidence == 1 ? CONF_POSTERIOR : CONF_NONE);
    frame_window_ = resource->frame_window;
    input_vec_size_ = resource->input_vec_size;
}

int32_t DnnModel::gmm_index(const int& hmm, const int& state) {
    return tables().gmm_index(hmm, state);
}

int32_t DnnModel::getNumStates(int hmm) { return tables().num_states(hmm); }

float DnnModel::getTeeLogProb(int hmm) { return tables().tee_log_prob(hmm); }

const float* const* DnnModel::getTransMat(int hmm) { return tables().trans_mat(hmm); }

int32_t DnnModel::set_vec_size_and_frame_window(int size) {
    if (size != input_vec_size_ || size <= 0 || size % 4 != 0) {
        SR_REPORT(kSource, "EXIT vec_size == input_vec_size");
        return -1;
    }
    return 0;
}

bool DnnModel::usable() const {
    // With a single layer, components[0] and components.back() would be the same layer, run once
    // by update_batch and again by calc.
    if (resource_->component_count() < 2) {
        SR_REPORT(kSource, " Invalid Dnn model, component size less than 2!");
        return false;
    }
    // The window sums read whole lanes of each frame.
    if (input_vec_size_ <= 0 || input_vec_size_ % 4 != 0) {
        SR_REPORT(kSource, "input_vec_size %d is not a positive multiple of 4", input_vec_size_);
        return false;
    }
    return true;
}

void DnnModel::update_batch(Batch& batch) {
    batch_ = batch;
    // Cleared before the early returns, so that a calc after a failed batch marks its frame
    // unscored instead of reading rows of an older batch.
    batch_ok_ = false;
    const int32_t outputs = resource_->dnn_output_cnt();
    if (!plan_batch(batch_, frame_window_, kSource, plan_) || !usable()) {
        mark_unscored(batch_, batch_.start_index, batch_.end_index, outputs);
        return;
    }
    const int32_t n = plan_.computed;
    first_layer_forward(resource_->components[0], batch_, plan_, frame_window_, input_vec_size_, hidden_);
    const int32_t last = resource_->component_count() - 1;
    for (int32_t i = 1; i < last; ++i) {
        const Component& layer = resource_->components[static_cast<size_t>(i)];
        if (!matrix_times(layer.weights, hidden_, products_)) {
            mark_unscored(batch_, batch_.start_index, batch_.end_index, outputs);
            return;
        }
        // hidden_ is the input of matrix_times, so it takes the new layer's shape only once the
        // products are done.
        hidden_.resize(products_.rows(), products_.cols());
        for (int32_t k = 0; k < n; ++k) {
            float* row = hidden_.row(k);
            vector_plus(products_.row(k), layer.bias.row(0), row, products_.cols());
            if (layer.type == 0)
                apply_sigmoid(row, row, products_.cols());
            else if (layer.type == 1)
                apply_log_softmax(row, row, products_.cols());
        }
    }
    // resize keeps old values when the storage fits, and products left from the previous batch
    // would be non-zero and pass for already computed.
    for (Matrix<float>* m : {&output_products_, &log_posteriors_, &final_scores_}) {
        m->resize(n, outputs);
        m->reset();
    }
    batch_ok_ = true;
}

void DnnModel::calc(const int* requested, const int& index) {
    const int32_t outputs = resource_->dnn_output_cnt();
    int32_t k = 0;
    const int32_t entry = scored_entry(batch_, plan_, index, k);
    if (entry < 0 || requested == nullptr) return;
    if (!batch_ok_ || k >= plan_.computed) {
        mark_unscored(batch_, entry, entry + 1, outputs);
        return;
    }
    const Component& layer = resource_->components.back();
    if (!matrix_times(layer.weights, hidden_, output_products_, requested, k)) {
        mark_unscored(batch_, entry, entry + 1, outputs);
        return;
    }
    float* post = log_posteriors_.row(k);
    vector_plus(output_products_.row(k), layer.bias.row(0), post, outputs);
    if (layer.type == 1) apply_log_softmax(post, post, outputs, requested);
    // Posteriors are handed out here, before priors and scale change the values.
    if (do_calc_confidence() && batch_.posteriors != nullptr && batch_.posteriors[entry] != nullptr)
        std::memcpy(batch_.posteriors[entry], post, sizeof(float) * static_cast<size_t>(outputs));
    float* fin = final_scores_.row(k);
    // With log posterior −2, log prior −5 and scale 0.5 the score is (−2 + 5) × 0.5 = 1.5.
    vector_minus(post, resource_->state_output.row(0), fin, outputs);
    apply_scale(fin, resource_->scale, fin, outputs, requested);
    if (batch_.scores[entry] != nullptr)
        std::memcpy(batch_.scores[entry], fin, sizeof(float) * static_cast<size_t>(outputs));
}

}  // namespace DX_SR::DNN
