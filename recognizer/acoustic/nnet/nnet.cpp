/*
 * Runs blocks of feature rows through a chain of layers, working mostly on int16 data scaled per
 * block. Propagate evaluates a whole block and subtracts the prior. The selective path splits
 * this: PropagateNoSoftmax stops before the second-last layer and keeps that layer's input in
 * last_hidden, then GetSoftmaxLayer finishes one frame at a time for the flagged outputs.
 * LoadComponent comes first; LSTM states then carry over from block to block until
 * ResetLstmStreams clears them. The work buffers are members shared by both paths, so calls on one
 * object must not overlap.
 */
#include "recognizer/acoustic/nnet/nnet.h"

#include <algorithm>
#include <cstring>

#include "recognizer/acoustic/nnet/affine_transform.h"
#include "recognizer/acoustic/nnet/float_kernels.h"
#include "recognizer/acoustic/nnet/int16_kernels.h"
#include "recognizer/acoustic/nnet/lstm_projected_streams.h"
#include "recognizer/acoustic/nnet/matrix_util.h"
#include "recognizer/acoustic/nnet/nnet_error.h"

namespace yk_decoder {

namespace {
constexpr const char* kSource = "nnet/nnet.cpp";
}  // namespace

Nnet::Nnet() { train_opts_.learn_rate = 0.0f; }

// Keeps just the pointer, so the group must outlive its use here. There is one state slot per
// layer, indexed by layer number; slots of other layer types stay empty.
void Nnet::LoadComponent(const ComponentGroup* group, int32_t /*device_id*/) {
    comp_group_ = group;
    // Clearing first matters: resize alone would keep the previous network's states in the slots
    // that remain.
    lstm_states.clear();
    lstm_states.resize(group != nullptr ? static_cast<size_t>(group->NumComponents()) : 0);
    train_opts_.learn_rate = 0.0f;
}

// Zero for a missing group, which lets loops over the layers run without a null test of their own.
int32_t Nnet::NumComponents() const { return comp_group_ != nullptr ? comp_group_->NumComponents() : 0; }

const Component& Nnet::GetComponent(int32_t i) const {
    YK_NNET_CHECK(kSource, comp_group_ != nullptr);
    return comp_group_->Comp(i);
}

int32_t Nnet::InputDim() const {
    // An empty group has no first layer to ask, so this fails instead of returning 0.
    YK_NNET_CHECK(kSource, comp_group_ != nullptr && comp_group_->NumComponents() != 0);
    return comp_group_->Comp(0).InputDim();
}

int32_t Nnet::OutputDim() const {
    YK_NNET_CHECK(kSource, comp_group_ != nullptr && comp_group_->NumComponents() != 0);
    return comp_group_->Comp(comp_group_->NumComponents() - 1).OutputDim();
}

// The number of flags gives the number of streams, and the whole state of each LSTM layer is
// cleared whatever the flags hold.
void Nnet::ResetLstmStreams(const std::vector<int32_t>& stream_reset_flag) {
    const int32_t streams = static_cast<int32_t>(stream_reset_flag.size());
    for (int32_t i = 0; i < NumComponents(); ++i) {
        const Component& layer = comp_group_->Comp(i);
        if (layer.GetType() != Component::kLstmProjectedStreams) continue;
        const auto& lstm = static_cast<const LstmProjectedStreams&>(layer);
        Matrix<float>& state = lstm_states[static_cast<size_t>(i)];
        state.Resize(streams, lstm.GetPrevStateDim());
        // Needed even after Resize, which keeps old contents when the shape fits and leaves fresh
        // storage uninitialised.
        state.SetZero();
    }
}

// Joins M consecutive frames into one row and moves on by J frames. Ten frames with M = 3 and J =
// 2 give (10 − 3 + 2) / 2 = 4 rows, starting at frames 0, 2, 4 and 6; frame 9 is not used. Callers
// must ensure N ≥ M and J ≥ 1.
void Nnet::ConvertInMat(const Matrix<float>& in) {
    const int32_t N = in.NumRows(), F = in.NumCols(), M = mg_frame_, J = jp_frame_;
    const int32_t B = (N - M + J) / J;
    stacked_in.Resize(B, F * M);
    for (int32_t b = 0; b < B; ++b) {
        float* row = stacked_in.Row(b);
        for (int32_t k = 0; k < M; ++k)
            std::memcpy(row + static_cast<size_t>(k) * F, in.Row(J * b + k), sizeof(float) * static_cast<size_t>(F));
    }
}

// Repeats each result row J times to return to frame rate: 4 rows with J = 2 become 8, rows 0 and
// 1 both from row 0. The total can differ from the number of input frames, as 8 does from 10.
void Nnet::ConvertOutMat(Matrix<float>& out) {
    const int32_t J = jp_frame_, B = filter_out_.NumRows(), C = filter_out_.NumCols();
    out.Resize(B * J, C);
    for (int32_t q = 0; q < B * J; ++q)
        std::memcpy(out.Row(q), filter_out_.Row(q / J), sizeof(float) * static_cast<size_t>(C));
}

bool Nnet::Propagate(const Matrix<float>& in, Matrix<float>* out, Matrix<float>* raw) {
    YK_NNET_CHECK(kSource, NULL != out);
    if (jp_frame_ < 1) {
        nnet_report(kSource, __LINE__, "error set jpframe " + std::to_string(jp_frame_));
        return false;
    }
    if (mg_frame_ < 1) {
        nnet_report(kSource, __LINE__, "error set mgframe " + std::to_string(mg_frame_));
        return false;
    }
    // Too few frames is not an error: the call succeeds and leaves *out as it was, so the caller
    // must not take true as proof of new output.
    if (in.NumRows() < mg_frame_) return true;
    if (jp_frame_ > 1) {
        ConvertInMat(in);
        // The result goes to filter_out_ first because ConvertOutMat still has to repeat its rows
        // into *out.
        if (!PropagateShort(stacked_in, &filter_out_)) return false;
        ConvertOutMat(*out);
    } else if (!PropagateShort(in, out)) {
        return false;
    }
    // Copied before the prior is subtracted, so raw holds the network's own output.
    if (raw != nullptr) raw->CopyFromMat(*out);
    if (comp_group_ == nullptr || comp_group_->NumComponents() == 0) return true;
    const Matrix<float>& prior = Prior();
    // One prior row serves every frame. It may be longer than the output but not shorter. On
    // failure *out and raw have already been written.
    if (prior.NumRows() < 1 || prior.NumCols() < out->NumCols()) {
        nnet_report(kSource, __LINE__,
                    "prior has " + std::to_string(prior.NumCols()) + " values for " +
                        std::to_string(out->NumCols()) + " outputs");
        return false;
    }
    for (int32_t r = 0; r < out->NumRows(); ++r) vector_minus(out->Row(r), prior.Row(0), out->Row(r), out->NumCols());
    return true;
}

// A prior set through SetOwnPrior wins over the group's, also after another LoadComponent. The
// empty matrix is static so that the returned reference stays valid; callers detect it by its zero
// rows.
const Matrix<float>& Nnet::Prior() const {
    static const Matrix<float> kEmpty;
    if (has_own_prior_) return own_prior_;
    return comp_group_ != nullptr ? comp_group_->Prior() : kEmpty;
}

void Nnet::SetOwnPrior(const Matrix<float>& prior) {
    own_prior_.CopyFromMat(prior);
    has_own_prior_ = true;
}

// The largest absolute value in the block is mapped to 2048: a peak of 8 gives a factor of 256, so
// 2.0 is stored as 512. The scale therefore depends on the whole block, and a frame's integers can
// change with its neighbours. A block of zeros stays zero.
bool Nnet::PropagateShort(const Matrix<float>& in, Matrix<float>* out) {
    YK_NNET_CHECK(kSource, NULL != out);
    const int32_t n = NumComponents();
    if (n == 0) {
        out->CopyFromMat(in);  // a deep copy: the output never shares the input's storage
        return true;
    }
    LinearQuantize(short_buf_a, in, in.MaxAbs(), 2048.0f);
    for (int32_t i = 0; i < n; ++i)
        if (!RunLayer(i, out)) return false;
    return true;
}

// Parity of the layer number picks the buffers: an even layer reads short_buf_a and an odd one
// short_buf_b, and an LSTM writes the other. An affine layer writes the affine output of its own
// parity, which the next layer reads. For LSTM, LSTM, affine and a final layer the data goes a, b,
// a, affine_out_even, *out.
bool Nnet::RunLayer(int32_t i, Matrix<float>* out) {
    const Component& layer = comp_group_->Comp(i);
    const bool even = i % 2 == 0;
    bool ok = true;
    switch (layer.GetType()) {
        case Component::kLstmProjectedStreams: {
            Matrix<float>& state = lstm_states[static_cast<size_t>(i)];
            const auto& lstm = static_cast<const LstmProjectedStreams&>(layer);
            // A network used before its first reset starts from a zero state.
            if (state.NumRows() != lstm.NumStreams() || state.NumCols() != lstm.GetPrevStateDim()) {
                state.Resize(lstm.NumStreams(), lstm.GetPrevStateDim());
                state.SetZero();
            }
            ok = even ? layer.Propagate(short_buf_a, short_buf_b, lstm_short_scratch, lstm_int_scratch, state)
                      : layer.Propagate(short_buf_b, short_buf_a, lstm_short_scratch, lstm_int_scratch, state);
            break;
        }
        case Component::kAffineTransform:
            ok = even ? layer.Propagate(short_buf_a, affine_out_even) : layer.Propagate(short_buf_b, affine_out_odd);
            break;
        case Component::kSigmoid:
            break;
        default:
            // The selective path passes null here and takes no output from such a layer.
            if (out == nullptr) break;
            ok = even ? layer.Propagate(affine_out_odd, *out) : layer.Propagate(affine_out_even, *out);
            break;
    }
    if (!ok) nnet_report(kSource, __LINE__, "layer " + std::to_string(i) + " cannot take its input");
    return ok;
}

// Two is required because GetSoftmaxLayer maps frame q to hidden row q / 2.
bool Nnet::PropagateNoSoftmax(const Matrix<float>& in) {
    if (jp_frame_ != 2) {
        nnet_report(kSource, __LINE__, "selective evaluation needs jpframe 2, not " + std::to_string(jp_frame_));
        return false;
    }
    const int32_t n = NumComponents();
    if (n < 2 || comp_group_->Comp(n - 2).GetType() != Component::kAffineTransform) {
        nnet_report(kSource, __LINE__, "selective evaluation needs an affine layer before the last one");
        return false;
    }
    if (mg_frame_ < 1 || in.NumRows() < mg_frame_) {
        // Rows of an earlier block must not be read as this block's frames.
        last_hidden.Resize(0, last_hidden.NumCols());
        return mg_frame_ >= 1;
    }
    // The stacked row must fill the first layer's input exactly: 40 values per frame with
    // mg_frame_ = 3 need an input dimension of 120.
    if (in.NumCols() * mg_frame_ != InputDim()) {
        nnet_report(kSource, __LINE__, "block of " + std::to_string(in.NumCols()) + " values per frame for input " +
                                           std::to_string(InputDim()));
        return false;
    }
    ConvertInMat(in);
    return PropagateShortNoSoftmax(stacked_in);
}

bool Nnet::PropagateShortNoSoftmax(const Matrix<float>& in) {
    const int32_t n = NumComponents();
    if (n == 0) return true;
    LinearQuantize(short_buf_a, in, in.MaxAbs(), 2048.0f);
    for (int32_t i = 0; i < n; ++i) {
        if (i == n - 2) {
            // Picks the buffer that layer n − 2 would have read, by the same parity rule as
            // RunLayer. It is copied because the next block overwrites both buffers.
            last_hidden.CopyFromMat(i % 2 == 0 ? short_buf_a : short_buf_b);
            return true;
        }
        if (!RunLayer(i, nullptr)) return false;
    }
    return true;
}

// Frames 2k and 2k + 1 share hidden row k, and the odd one relies on flags saved by the even one,
// so the even frame must be asked for first.
bool Nnet::GetSoftmaxLayer(Matrix<float>* out, Matrix<float>* raw, int32_t q, const int32_t* flags) {
    const int32_t n = NumComponents();
    // A missing group counts as zero layers and is also turned away here, before comp_group_ is
    // used.
    if (out == nullptr || flags == nullptr || n < 2 || q < 0 || jp_frame_ < 1) return false;
    const Component& layer = comp_group_->Comp(n - 2);
    if (layer.GetType() != Component::kAffineTransform) {
        nnet_report(kSource, __LINE__, "selective evaluation needs an affine layer before the last one");
        return false;
    }
    const auto& affine = static_cast<const AffineTransform&>(layer);
    const int32_t outputs = affine.OutputDim();
    // Resizing to the same length keeps the values, so the even frame's flags survive until the
    // odd frame's call.
    frame_flags.resize(static_cast<size_t>(outputs), 0);
    pending_flags.resize(static_cast<size_t>(outputs), 0);
    if (jp_frame_ != 1) {
        if (q % jp_frame_ == 0) {
            std::copy(flags, flags + outputs, frame_flags.begin());
            std::copy(flags, flags + outputs, pending_flags.begin());
        } else {
            // Flags already set for the even frame are dropped: {1, 0, 1} followed by {1, 1, 0}
            // leaves {0, 1, 0} pending.
            for (int32_t d = 0; d < outputs; ++d)
                pending_flags[static_cast<size_t>(d)] = frame_flags[static_cast<size_t>(d)] > 0 ? 0 : flags[d];
        }
        q = q / 2;
    } else {
        // Without pairs every frame computes what its caller asks for.
        std::copy(flags, flags + outputs, pending_flags.begin());
    }
    const int32_t H = last_hidden.NumRows();
    if (q > H) return false;
    const Matrix<float>& prior = Prior();
    if (prior.NumRows() < 1 || prior.NumCols() < outputs) {
        nnet_report(kSource, __LINE__, "prior has " + std::to_string(prior.NumCols()) + " values for " +
                                           std::to_string(outputs) + " outputs");
        return false;
    }
    // One row past the end evaluates nothing and uses filter_out_ as the last call left it. With 4
    // hidden rows, frames 8 and 9 land here. *out is not resized, so it must already have that
    // shape.
    if (q == H) {
        if (H == 0 || out->NumRows() != filter_out_.NumRows() || out->NumCols() != filter_out_.NumCols()) {
            nnet_report(kSource, __LINE__, "out->NumRows() == filter_out_.NumRows() && out->NumCols() == filter_out_.NumCols()");
            return false;
        }
        for (int32_t r = 0; r < out->NumRows(); ++r)
            vector_minus(filter_out_.Row(r), prior.Row(0), out->Row(r), out->NumCols());
        return true;
    }
    Matrix<int16_t> hidden;
    // Sized beforehand because CopyFromMatByRow refuses a destination whose shape differs.
    hidden.Resize(1, last_hidden.NumCols());
    CopyFromMatByRow(hidden, last_hidden, q, 1);
    partial_product.Resize(1, outputs);
    partial_product.SetZero();
    AddMatMat(partial_product, hidden, affine.GetLinearityShort(), 0, 0, pending_flags.data());
    Vector<int32_t> bias;
    // Brings the bias to the product's scale so the integers can be added: at magnitude 4096 a
    // bias of 0.5 becomes 2048. It has to come after the product, whose magnitude it reads.
    LinearQuantize(bias, affine.GetBias(), 1.0f, partial_product.Mag());
    partial_biased.Resize(1, outputs);
    AddVecToRows(partial_biased, partial_product, bias, 1);
    // Dividing by its own magnitude turns the sums back into real values at magnitude 1: 6144 at
    // 4096 becomes 1.5.
    LinearQuantize2(filter_out_, partial_biased, partial_biased.Mag(), 1.0f);
    out->Resize(1, outputs);
    ApplySoftmaxByPos(*out, filter_out_, flags);
    // As in Propagate, raw is taken before the prior is subtracted.
    if (raw != nullptr) raw->CopyFromMat(*out);
    vector_minus(out->Row(0), prior.Row(0), out->Row(0), outputs);
    return true;
}

}  // namespace yk_decoder
