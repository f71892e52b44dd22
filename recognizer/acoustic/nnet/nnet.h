#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recognizer/acoustic/nnet/component.h"
#include "recognizer/acoustic/nnet/component_group.h"
#include "recognizer/acoustic/nnet/matrix.h"

namespace yk_decoder {

/// Forward pass of a loaded network over blocks of feature frames, in 16-bit fixed point.
/// The layers live in a shared ComponentGroup; a network adds what is private to one
/// model object: frame stacking and skipping, the buffers between layers, the recurrent
/// state of every LSTM layer and the prior subtraction. One network, one thread at a time.
///
/// Propagate (N input rows of F values, M = mg_frame, J = jp_frame): with J > 1 the
/// block is stacked into B = (N − M + J) / J rows, row b holding input rows
/// J·b … J·b + M − 1 side by side; the network runs on them and each result row is
/// repeated J times (B · J output rows). With J = 1 the input goes in unstacked (the
/// first layer's input must then be F). The raw output gets the log posteriors, the
/// output the log posteriors minus prior row 0.
class Nnet {
public:
    Nnet();
    Nnet(const Nnet&) = delete;
    Nnet& operator=(const Nnet&) = delete;

    /// Binds the group (not owned; must outlive the network) and sizes the LSTM states.
    void LoadComponent(const ComponentGroup* group, int32_t device_id);
    void SetJpFrame(int32_t jp_frame) { jp_frame_ = jp_frame; }
    void SetMgFrame(int32_t mg_frame) { mg_frame_ = mg_frame; }
    int32_t GetDeviceID() const { return -1; }
    int32_t NumComponents() const;
    const Component& GetComponent(int32_t i) const;
    /// Input dimension of the first layer, output dimension of the last one
    /// (NnetError "comp_group_->NumComponents() != 0" on an empty group).
    int32_t InputDim() const;
    int32_t OutputDim() const;
    void SetTrainOptions(const NnetTrainOptions& opts) { train_opts_ = opts; }
    /// Zeroes the recurrent state of every LSTM layer: one row per list element (the
    /// values are not read). The layers run one stream, so pass one element.
    void ResetLstmStreams(const std::vector<int32_t>& stream_reset_flag);

    /// Computes one block (see the class comment). A block shorter than mg_frame leaves
    /// the outputs as they were and returns true. False (reported) when the frame step is
    /// below 1 ("error set jpframe "), a layer's input width does not match, or the prior
    /// is shorter than the output. raw may be null.
    bool Propagate(const Matrix<float>& in, Matrix<float>* out, Matrix<float>* raw);

    /// First step of the selective evaluation (frame step 2 only): stacks the block and
    /// runs the layers up to the input of the last affine layer (layer count − 2), which
    /// it keeps, one int16 row per stacked row. False (reported) for a frame step other
    /// than 2, a network whose layer count − 2 is not an affine layer, or a layer that
    /// cannot take its input; a block shorter than mg_frame keeps nothing and is true.
    bool PropagateNoSoftmax(const Matrix<float>& in);
    /// Second step: the log posteriors minus prior row 0 (out) and the log posteriors
    /// (raw, may be null) of output frame q, computed only for the outputs whose flag is
    /// non-zero (flags: OutputDim() values). With frame step 2, frame 2k computes every
    /// flagged output of stacked row k and frame 2k + 1 only the flagged ones frame 2k
    /// did not; the log-softmax runs over every flagged output; entries not flagged are
    /// not written. With frame step 1 the caller's flags are used as they are. q / 2
    /// equal to the kept rows repeats the last computed frame; beyond that nothing is
    /// written. Returns whether out was written.
    bool GetSoftmaxLayer(Matrix<float>* out, Matrix<float>* raw, int32_t q, const int32_t* flags);

    /// The prior subtracted from the output: this network's own copy once one was set,
    /// else the group's (an empty matrix without a group).
    const Matrix<float>& Prior() const;
    /// Gives this network its own prior; the shared group stays untouched.
    void SetOwnPrior(const Matrix<float>& prior);

private:
    bool PropagateShort(const Matrix<float>& in, Matrix<float>* out);
    bool PropagateShortNoSoftmax(const Matrix<float>& in);
    /// Runs layer i between the buffers (out receives a softmax layer's result).
    bool RunLayer(int32_t i, Matrix<float>* out);
    void ConvertInMat(const Matrix<float>& in);
    void ConvertOutMat(Matrix<float>& out);

    Matrix<float> stacked_in;                // stacked input block (J > 1)
    Matrix<float> filter_out_;               // output rows before repetition (J > 1)
    int32_t mg_frame_ = 1;                   // frames stacked per network row
    int32_t jp_frame_ = 1;                   // one network row per jp_frame frames
    const ComponentGroup* comp_group_ = nullptr;  // bound layers, not owned
    std::vector<Matrix<float>> lstm_states;  // per layer: LSTM state (streams × (K + R))
    Matrix<int16_t> short_buf_a, short_buf_b;  // activations between layers
    Matrix<int16_t> lstm_short_scratch;
    Matrix<int32_t> affine_out_odd, affine_out_even;  // affine output by layer parity
    Matrix<int32_t> lstm_int_scratch;
    NnetTrainOptions train_opts_;
    Matrix<float> own_prior_;  // replaces the group's prior when set
    Matrix<int16_t> last_hidden;       // input of the last affine layer, one row per stacked row
    Matrix<int32_t> partial_product;   // one row: hidden × weights for the pending outputs
    Matrix<int32_t> partial_biased;    // partial_product + bias
    std::vector<int32_t> frame_flags;    // flags of the even frame of the current pair
    std::vector<int32_t> pending_flags;  // outputs still to compute for this frame
    bool has_own_prior_ = false;
};

}  // namespace yk_decoder
