#pragma once

#include "recognizer/acoustic/nnet/component.h"
#include "recognizer/acoustic/nnet/vector.h"

namespace yk_decoder {

/// Projected LSTM layer with peepholes: per frame t (σ logistic, ⊙ element-wise)
///   g = tanh(U_g x + V_g r' + b_g)       i = σ(U_i x + V_i r' + b_i + p_i ⊙ c')
///   f = σ(U_f x + V_f r' + b_f + p_f ⊙ c')   c = clamp(g ⊙ i + f ⊙ c', ±50)
///   o = σ(U_o x + V_o r' + b_o + p_o ⊙ c)  r = P (o ⊙ tanh c)   (output row = r)
/// with c', r' the previous frame's cell and projection. Gate rows are in the order
/// g, i, f, o. Dimensions: I input, R = output (projection), K cells.
///
/// The state (cell then projection of the last frame, real values, one row per stream,
/// K + R columns) lives in the caller's float matrix, so consecutive blocks of one
/// utterance form one sequence. The layer itself is read-only after ReadData (which
/// also fixes the stream count at 1), so networks on several threads may share it.
class LstmProjectedStreams : public Component {
public:
    LstmProjectedStreams(int32_t input_dim, int32_t output_dim)
        : Component(input_dim, output_dim), recur_dim(output_dim) {}
    ComponentType GetType() const override { return kLstmProjectedStreams; }
    void WriteData(std::ostream& /*os*/, bool /*binary*/) const override {}

    using Component::PropagateFnc;
    /// 16-bit form over T = rows of in frames; out gets T × R at a data-chosen magnitude.
    /// The state must have nstream_ rows (NnetError otherwise).
    void PropagateFnc(const Matrix<int16_t>& in, Matrix<int16_t>& out, Matrix<int16_t>& short_scratch,
                      Matrix<int32_t>& int_scratch, Matrix<float>& state) const override;
    /// Float form with the same K + R state.
    void PropagateFnc(const Matrix<float>& in, Matrix<float>& out, Matrix<float>& scratch,
                      Matrix<float>& state) const override;
    /// "<CellDim>" K "<ClipGradient>" clip, then the weights with their shapes checked
    /// against the record; quantises.
    bool ReadData(std::istream& is, bool binary) override;

    /// Builds the 16-bit weights at magnitude 16384 / w.
    void Float2Short();
    /// K + R: the columns of a stream's state.
    int32_t GetPrevStateDim() const { return cell_dim + recur_dim; }
    int32_t CellDim() const { return cell_dim; }
    int32_t NumStreams() const { return nstream_; }
    /// The quantisation reference w.
    float QuantReference() const { return quant_ref_; }

private:
    int32_t cell_dim = 0;    // K
    int32_t recur_dim;       // R
    int32_t nstream_ = 0;    // parallel streams; 1 once read
    float gradient_clip = 0.0f;
    Matrix<float> gate_x_weights;  // 4K × I
    Matrix<int16_t> gate_x_short;
    Matrix<float> gate_r_weights;  // 4K × R
    Matrix<int16_t> gate_r_short;
    Vector<float> gate_bias;       // 4K
    Vector<int32_t> gate_bias_q;   // gate_bias at magnitude 2048 × 16384 / w
    Vector<float> peephole_in, peephole_forget, peephole_out;  // K each
    Vector<int32_t> peephole_in_int, peephole_forget_int, peephole_out_int;
    Matrix<float> proj_weights;    // R × K
    Matrix<int16_t> proj_short;
    float quant_ref_ = 1.0f;       // w
};

}  // namespace yk_decoder
