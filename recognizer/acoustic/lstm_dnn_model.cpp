/*
 * Scores a channel's batches with its own network and writes the results into the decodable's
 * buffers, while topology queries are answered from tables over the shared resource.
 * set_vec_size_and_frame_window has to succeed first: it fixes the row width and the window, and
 * until then update_batch scores nothing. Batches must arrive in stream order, because the
 * recurrent state carries over from one to the next. A batch that cannot be scored leaves the
 * score buffers as they were.
 */
#include "recognizer/acoustic/lstm_dnn_model.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <new>

#include "recognizer/acoustic/nnet/nnet_error.h"

namespace DX_SR::DNN {

LSTMDnnModel::LSTMDnnModel(LSTMDnnModelResource* resource, int32_t device_id) : resource_(resource) {
    // Read once, at construction: a later change to the resource's switch does not reach this
    // model.
    set_conf_type(resource->calc_confidence == 1 ? CONF_POSTERIOR : CONF_NONE);
    net_.LoadComponent(resource->group.get(), device_id);
    net_.SetJpFrame(resource->jp_frame);
}

int32_t LSTMDnnModel::gmm_index(const int& hmm, const int& state) {
    if (state == -1) return hmm;
    return tables().gmm_index(hmm, state);
}

int32_t LSTMDnnModel::getNumStates(int hmm) { return tables().num_states(hmm); }

float LSTMDnnModel::getTeeLogProb(int hmm) { return tables().tee_log_prob(hmm); }

const float* const* LSTMDnnModel::getTransMat(int hmm) { return tables().trans_mat(hmm); }

int32_t LSTMDnnModel::set_vec_size_and_frame_window(int size) {
    const int32_t input = net_.InputDim();
    // The lower bound is tested first, which keeps the remainder from dividing by zero. With a
    // network input of 120, size 40 gives a window of 3 frames, while size 50 is refused.
    if (size < 1 || input % size != 0) {
        std::fprintf(stderr, "lstm_dnn_model.cpp:%d:feature size %d does not divide the network input %d\n", __LINE__,
                     size, input);
        return -1;
    }
    input_vec_size_ = size;
    frame_window_ = input / size;
    net_.SetMgFrame(frame_window_);
    return 0;
}

void LSTMDnnModel::update_batch(Batch& batch) {
    batch_ = batch;
    // A batch whose markers were reset has both indices at -1 and ends here, before the recurrent
    // state is touched.
    if (batch.end_index <= batch.start_index) return;
    const int32_t size = batch.array_length;
    // Network errors and failed allocations are caught below and end the call with a message.
    // Results are copied out only after this block, so no buffer is left half written by them.
    try {
        // A new utterance starts from a zero state even when its first batch scores nothing.
        if (batch.calc_start == 0) net_.ResetLstmStreams({1});
        if (size <= 0 || batch.frames == nullptr || batch.scores == nullptr || input_vec_size_ <= 0) return;
        // The network computes nothing for fewer frames than its window and would leave the
        // previous batch's rows in place: they must not be copied into this one.
        if (size < frame_window_) return;
        feats_.Resize(size, input_vec_size_);
        for (int32_t r = 0; r < size; ++r) {
            // One missing frame gives up the whole batch before Propagate, so the network does not
            // run on a partly filled matrix.
            if (batch.frames[r] == nullptr) return;
            std::memcpy(feats_.Row(r), batch.frames[r], sizeof(float) * static_cast<size_t>(input_vec_size_));
        }
        if (!net_.Propagate(feats_, &scores_, &posteriors_)) {
            std::fprintf(stderr, "lstm_dnn_model.cpp:%d:batch at frame %d not scored\n", __LINE__, batch.calc_start);
            return;
        }
    } catch (const yk_decoder::NnetError&) {
        std::fprintf(stderr, "lstm_dnn_model.cpp:%d:batch at frame %d not scored\n", __LINE__, batch.calc_start);
        return;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "lstm_dnn_model.cpp:%d:out of memory scoring frame %d\n", __LINE__, batch.calc_start);
        return;
    }
    // With a frame jump the network may give more rows than the array holds (the last
    // stacked row repeated) or fewer (a tail shorter than the window): only rows that
    // have an array entry are written.
    const int32_t rows = std::min({scores_.NumRows(), posteriors_.NumRows(), size});
    const int32_t outputs = scores_.NumCols();
    const float jump = resource_->is_jump_wfst ? static_cast<float>(resource_->jp_frame) : 1.0f;
    for (int32_t r = 0; r < rows; ++r) {
        float* score = batch.scores[r];
        if (score == nullptr) continue;
        std::memcpy(score, scores_.Row(r), sizeof(float) * static_cast<size_t>(outputs));
        if (batch.posteriors != nullptr && batch.posteriors[r] != nullptr)
            std::memcpy(batch.posteriors[r], posteriors_.Row(r), sizeof(float) * static_cast<size_t>(outputs));
        // Only the scores are weighted; the posteriors copied above stay plain log values. With
        // jp_frame 3, a jumping decoder and scale 0.1, a score of -2 becomes -6 and then -0.6.
        for (int32_t c = 0; c < outputs; ++c) {
            if (resource_->is_jump_wfst) score[c] *= jump;
            score[c] *= resource_->scale;
        }
    }
}

int32_t LSTMDnnModel::prior_bytes() const {
    const yk_decoder::Matrix<float>& prior = net_.Prior();
    // Widened to 64 bits before multiplying so that a large matrix cannot overflow the product. A
    // 1 x 10 prior has 40 bytes, which rounds down to 32, so its last two floats take no part in
    // the exchange.
    const int64_t bytes = static_cast<int64_t>(prior.NumRows()) * prior.NumCols() * 4;
    return static_cast<int32_t>(bytes / 16 * 16);
}

int32_t LSTMDnnModel::GetMagData(std::string& out) {
    const yk_decoder::Matrix<float>& prior = net_.Prior();
    out.clear();
    const int32_t bytes = prior_bytes();
    if (prior.Data() == nullptr || bytes < 16) return 0;
    out.assign(reinterpret_cast<const char*>(prior.Data()), static_cast<size_t>(bytes));
    return 1;
}

int32_t LSTMDnnModel::UpdateMagData(const std::string& in) {
    const int32_t bytes = prior_bytes();
    // The length must equal what GetMagData produces for a prior of this shape; anything else is
    // refused before a byte is copied.
    if (net_.Prior().Data() == nullptr || bytes < 16 || static_cast<int64_t>(in.size()) != bytes) return 0;
    // Starts from a full copy of the current prior, so values past the exchanged bytes keep their
    // contents when the copy is installed.
    yk_decoder::Matrix<float> mine(net_.Prior());
    std::memcpy(mine.Data(), in.data(), in.size());
    net_.SetOwnPrior(mine);
    return 1;
}

}  // namespace DX_SR::DNN
