/*
 * Loads the weights of a projected recurrent layer, quantises them, and runs blocks of frames
 * through it in 16-bit or float arithmetic. ReadData must succeed first, since it sets the stream
 * count and calls Float2Short. Both propagation forms compute the input part of the gates for the
 * whole block, then step through time, because each frame needs the cell and projection of the one
 * before. Working values live in the caller's scratch matrices through column and row views, and
 * the state matrix carries the last frame into the next block.
 */
#include "recognizer/acoustic/nnet/lstm_projected_streams.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "recognizer/acoustic/nnet/float_kernels.h"
#include "recognizer/acoustic/nnet/int16_kernels.h"
#include "recognizer/acoustic/nnet/matrix_util.h"
#include "recognizer/acoustic/nnet/nnet_error.h"
#include "recognizer/acoustic/nnet/nnet_io.h"

namespace yk_decoder {

namespace {

constexpr const char* kSource = "nnet/lstm_projected_streams.cpp";

// The propagation code writes through these views and reads the results back through overlapping
// ones, so src must not be resized while a view of it is in use.
template <typename T>
Matrix<T> col_view(Matrix<T>& src, int32_t c, int32_t n) {
    Matrix<T> v(true);
    SetColRange(v, src, c, n);
    return v;
}

template <typename T>
Matrix<T> row_view(Matrix<T>& src, int32_t r, int32_t n) {
    Matrix<T> v(true);
    SetRowRange(v, src, r, n);
    return v;
}

// Returns false after reporting, which ends the condition chain in ReadData at the first bad
// weight. Vectors are passed as one column.
bool check_shape(const char* what, int32_t rows, int32_t cols, int32_t want_rows, int32_t want_cols) {
    if (rows == want_rows && cols == want_cols) return true;
    nnet_report(kSource, __LINE__,
                std::string("lstm ") + what + " is " + std::to_string(rows) + "x" + std::to_string(cols) +
                    ", the record needs " + std::to_string(want_rows) + "x" + std::to_string(want_cols));
    return false;
}

}  // namespace

bool LstmProjectedStreams::ReadData(std::istream& is, bool binary) {
    if (!ExpectToken(is, binary, "<CellDim>") || !ReadBasicType(is, binary, &cell_dim) ||
        !ExpectToken(is, binary, "<ClipGradient>") || !ReadBasicType(is, binary, &gradient_clip))
        return false;
    // The product is formed in 64 bits so that a huge cell_dim cannot overflow before it is
    // compared; after this, 4 * K is computed in int32.
    if (cell_dim <= 0 || int64_t{4} * cell_dim > kMaxReadElements) {
        nnet_report(kSource, __LINE__, "error cell dim " + std::to_string(cell_dim));
        return false;
    }
    const int32_t K = cell_dim, I = input_dim_, R = output_dim_;
    // The order of the reads is the order of the record. A failure part-way leaves the members
    // read so far replaced, so the layer should not be used after false.
    if (!ReadMatrix(is, binary, gate_x_weights) ||
        !check_shape("gate_x_weights", gate_x_weights.NumRows(), gate_x_weights.NumCols(), 4 * K, I) ||
        !ReadMatrix(is, binary, gate_r_weights) ||
        !check_shape("gate_r_weights", gate_r_weights.NumRows(), gate_r_weights.NumCols(), 4 * K, R) ||
        !ReadVec(is, binary, gate_bias) || !check_shape("gate_bias", gate_bias.Dim(), 1, 4 * K, 1) ||
        !ReadVec(is, binary, peephole_in) || !check_shape("peephole_in", peephole_in.Dim(), 1, K, 1) ||
        !ReadVec(is, binary, peephole_forget) ||
        !check_shape("peephole_forget", peephole_forget.Dim(), 1, K, 1) || !ReadVec(is, binary, peephole_out) ||
        !check_shape("peephole_out", peephole_out.Dim(), 1, K, 1) || !ReadMatrix(is, binary, proj_weights) ||
        !check_shape("proj_weights", proj_weights.NumRows(), proj_weights.NumCols(), R, K))
        return false;
    // This has to precede Float2Short, which derives the shared reference w from the largest
    // weights.
    if (!AllFinite(gate_x_weights) || !AllFinite(gate_r_weights) || !AllFinite(gate_bias) ||
        !AllFinite(peephole_in) || !AllFinite(peephole_forget) || !AllFinite(peephole_out) ||
        !AllFinite(proj_weights)) {
        nnet_report(kSource, __LINE__, "lstm weights hold a value that is not finite");
        return false;
    }
    // Fixed here, before the layer is shared, so propagation never writes the layer.
    nstream_ = 1;
    Float2Short();
    return true;
}

// All weights share one reference w, never below 1, so their magnitude is 16384 / w. With w = 1 a
// weight of 0.5 is stored as 8192; if the largest gate weight is 2, w is 2 and that weight becomes
// 16384.
void LstmProjectedStreams::Float2Short() {
    float w = 1.0f;
    w = std::max(w, gate_x_weights.MaxAbs());
    w = std::max(w, gate_r_weights.MaxAbs());
    // Projection weights beyond 32767 / 16384 × w would wrap in 16 bits: widen w just
    // enough for them (models whose projection fits keep the usual w).
    const float proj_max = proj_weights.MaxAbs();
    // With w = 1 and a largest projection weight of 3, 3 × 16384 = 49152 is too big, so w becomes
    // about 1.50005 and the weight is stored as about 32767.
    if (static_cast<double>(proj_max) * 16384.0 / w > 32767.0) w = proj_max * (16384.0f / 32767.0f);
    quant_ref_ = w;
    LinearQuantize(gate_x_short, gate_x_weights, w, 16384.0f);
    LinearQuantize(gate_r_short, gate_r_weights, w, 16384.0f);
    LinearQuantize(proj_short, proj_weights, w, 16384.0f);
    LinearQuantize(peephole_in_int, peephole_in, w, 16384.0f);
    LinearQuantize(peephole_forget_int, peephole_forget, w, 16384.0f);
    LinearQuantize(peephole_out_int, peephole_out, w, 16384.0f);
    // The bias is added at the gate scratch's magnitude Q, which depends on w only.
    const float q = 2048.0f * (16384.0f / w);
    LinearQuantize(gate_bias_q, gate_bias, 1.0f, q);
}

// Gate sums and projections are kept at the fixed magnitude Q, while 16-bit operands are rescaled
// at each step to use their range. Where a kernel call ends in two numbers they are beta and
// keep_mag; 1, 1 adds to the gate sums without moving them from Q.
void LstmProjectedStreams::PropagateFnc(const Matrix<int16_t>& in, Matrix<int16_t>& out,
                                        Matrix<int16_t>& short_scratch, Matrix<int32_t>& int_scratch,
                                        Matrix<float>& state) const {
    out.SetZero();
    const int32_t S = nstream_;
    YK_NNET_CHECK(kSource, nstream_ > 0);
    YK_NNET_CHECK(kSource, in.NumRows() % nstream_ == 0);
    YK_NNET_CHECK(kSource, state.NumRows() == nstream_ && state.NumCols() == GetPrevStateDim());
    const int32_t T = in.NumRows() / S;
    // An empty block leaves the state as it was, so the sequence continues unchanged with the next
    // block.
    if (T == 0) return;
    const int32_t K = cell_dim, R = recur_dim;
    // Product magnitude of a 16-bit value at 2048 and a gate weight. It must equal the q used for
    // gate_bias_q in Float2Short.
    const float Q = 2048.0f * gate_x_short.Mag();

    // One block of S rows is enough here, because these operands are overwritten at each time
    // step.
    short_scratch.Resize(S, 8 * K + R);
    short_scratch.SetZero();
    short_scratch.SetMag(2048.0f);
    Matrix<int16_t> sg = col_view(short_scratch, 0, K), si = col_view(short_scratch, K, K),
                    so = col_view(short_scratch, 3 * K, K), sh = col_view(short_scratch, 6 * K, K),
                    sm = col_view(short_scratch, 7 * K, K), sr = col_view(short_scratch, 8 * K, R);

    // Row block 0 holds the incoming state and block t holds frame t, so the previous frame is
    // always S rows up. With S = 1 and T = 3 the state is in row 0 and the frames are in rows 1 to
    // 3.
    int_scratch.Resize((T + 2) * S, 7 * K + R);
    int_scratch.SetZero();
    int_scratch.SetMag(Q);
    Matrix<int32_t> zg = col_view(int_scratch, 0, K), zi = col_view(int_scratch, K, K),
                    zf = col_view(int_scratch, 2 * K, K), zo = col_view(int_scratch, 3 * K, K),
                    zc = col_view(int_scratch, 4 * K, K), zm = col_view(int_scratch, 6 * K, K),
                    zr = col_view(int_scratch, 7 * K, R), zgifo = col_view(int_scratch, 0, 4 * K);

    // Input part and bias for every frame at once, at magnitude Q.
    Matrix<int32_t> gifo_frames = row_view(zgifo, S, T * S);
    // The input may arrive at any magnitude; keep_mag = 1 scales its products into Q.
    AddMatMat(gifo_frames, in, gate_x_short, 0, 1);
    AddVecToRows(gifo_frames, gate_bias_q, 1);

    // State in, at magnitude Q.
    Matrix<float> state_c = col_view(state, 0, K), state_r = col_view(state, K, R);
    Matrix<int32_t> c0 = row_view(zc, 0, S), r0 = row_view(zr, 0, S);
    // With w = 1, Q is 2048 × 16384 = 33554432, and a cell at the limit of 50 becomes 1677721600,
    // which still fits int32. A larger w only lowers Q.
    LinearQuantize(c0, state_c, 1.0f, Q);
    LinearQuantize(r0, state_r, 1.0f, Q);
    float prev_c_mag = c0.Mag();

    for (int32_t t = 1; t <= T; ++t) {
        const int32_t row = t * S;
        Matrix<int32_t> c_prev = row_view(zc, row - S, S);
        // The cell rows do not stay at one magnitude: first it is that of the incoming state,
        // later that of the requantised cell. It is therefore carried from step to step and set on
        // the new view.
        c_prev.SetMag(prev_c_mag);
        Matrix<int32_t> r_prev = row_view(zr, row - S, S);
        // Scaling by the largest absolute value makes that entry 2048, whatever the size of the
        // projection. The magnitude of sr thus varies per step, and the next product scales it
        // back to Q. An all-zero projection gives zeros.
        LinearQuantize(sr, r_prev, static_cast<float>(r_prev.MaxAbs()), 2048.0f);

        Matrix<int32_t> gifo_t = row_view(zgifo, row, S);
        AddMatMat(gifo_t, sr, gate_r_short, 1, 1);
        Matrix<int32_t> zi_t = row_view(zi, row, S), zf_t = row_view(zf, row, S), zg_t = row_view(zg, row, S);
        // Only the input and forget gates look at the previous cell. The output gate needs the new
        // one and waits until zc_t is finished.
        AddMatMatDiagVec(zi_t, c_prev, peephole_in_int, 1, 1);
        AddMatMatDiagVec(zf_t, c_prev, peephole_forget_int, 1, 1);
        ApplySigmoid(si, zi_t);
        // The forget gate stays in int32, unlike si, because it is multiplied with the int32 cell
        // below.
        ApplySigmoid(zf_t, zf_t);
        ApplyTanh(sg, zg_t);

        Matrix<int32_t> zc_t = row_view(zc, row, S);
        // The first product replaces the row and sets its magnitude to 2048 × 2048 = 4194304; the
        // second is scaled into that, whatever magnitude c_prev has.
        AddMatMatElements(zc_t, sg, si, 0, 0);
        AddMatMatElements(zc_t, c_prev, zf_t, 1, 1);
        zc_t.ApplyFloor(-50.0f);
        zc_t.ApplyCeil(50.0f);
        // At magnitude 2048 the cell limit of 50 is stored as 102400, beyond 16 bits, so the cell
        // remains int32.
        LinearQuantize(zc_t, zc_t, zc_t.Mag(), 2048.0f);
        prev_c_mag = zc_t.Mag();

        Matrix<int32_t> zo_t = row_view(zo, row, S);
        AddMatMatDiagVec(zo_t, zc_t, peephole_out_int, 1, 1);
        ApplySigmoid(so, zo_t);
        ApplyTanh(sh, zc_t);

        Matrix<int32_t> zm_t = row_view(zm, row, S);
        AddMatMatElements(zm_t, so, sh, 0, 0);
        // Rescaled by its own maximum like sr, so that small outputs keep their precision in the
        // 16-bit projection product.
        LinearQuantize(sm, zm_t, static_cast<float>(zm_t.MaxAbs()), 2048.0f);
        Matrix<int32_t> zr_t = row_view(zr, row, S);
        // keep_mag = 1 leaves every projection row at Q, which lets the next step, the block
        // output and the saved state all read them at one magnitude.
        AddMatMat(zr_t, sm, proj_short, 0, 1);
    }

    Matrix<int32_t> r_frames = row_view(zr, S, T * S);
    // One factor serves the whole block and makes its largest entry 2048, so the magnitude of out
    // differs from block to block and must be read with the values.
    LinearQuantize(out, r_frames, static_cast<float>(r_frames.MaxAbs()), 2048.0f);

    Matrix<int32_t> c_last = row_view(zc, T * S, S), r_last = row_view(zr, T * S, S);
    // The state goes back to real values, each part from its own magnitude, so the next block may
    // start from a different one.
    LinearQuantize(state_c, c_last, prev_c_mag, 1.0f);
    LinearQuantize(state_r, r_last, Q, 1.0f);
}

// The same recurrence as the 16-bit form without any rescaling; the last number in a kernel call
// is beta. out is not resized here, so the caller must provide at least T * S rows of R columns.
void LstmProjectedStreams::PropagateFnc(const Matrix<float>& in, Matrix<float>& out, Matrix<float>& scratch,
                                        Matrix<float>& state) const {
    const int32_t S = nstream_;
    YK_NNET_CHECK(kSource, nstream_ > 0);
    YK_NNET_CHECK(kSource, in.NumRows() % nstream_ == 0);
    YK_NNET_CHECK(kSource, state.NumRows() == nstream_ && state.NumCols() == GetPrevStateDim());
    const int32_t T = in.NumRows() / S;
    if (T == 0) return;
    const int32_t K = cell_dim, R = recur_dim;
    scratch.Resize((T + 2) * S, 7 * K + R);
    scratch.SetZero();
    Matrix<float> zg = col_view(scratch, 0, K), zi = col_view(scratch, K, K), zf = col_view(scratch, 2 * K, K),
                  zo = col_view(scratch, 3 * K, K), zc = col_view(scratch, 4 * K, K),
                  zh = col_view(scratch, 5 * K, K), zm = col_view(scratch, 6 * K, K),
                  zr = col_view(scratch, 7 * K, R), zgifo = col_view(scratch, 0, 4 * K);

    Matrix<float> gifo_frames = row_view(zgifo, S, T * S);
    AddMatMat(gifo_frames, in, gate_x_weights, 0);
    AddVecToRows(gifo_frames, gate_bias, 1);
    // Each state row is split at column K, cell first and projection after it, and becomes the
    // frame before the first one.
    for (int32_t s = 0; s < S; ++s) {
        std::memcpy(zc.Row(s), state.Row(s), sizeof(float) * static_cast<size_t>(K));
        std::memcpy(zr.Row(s), state.Row(s) + K, sizeof(float) * static_cast<size_t>(R));
    }

    for (int32_t t = 1; t <= T; ++t) {
        const int32_t row = t * S;
        Matrix<float> c_prev = row_view(zc, row - S, S), r_prev = row_view(zr, row - S, S);
        Matrix<float> gifo_t = row_view(zgifo, row, S), zg_t = row_view(zg, row, S), zi_t = row_view(zi, row, S),
                      zf_t = row_view(zf, row, S), zo_t = row_view(zo, row, S), zc_t = row_view(zc, row, S),
                      zh_t = row_view(zh, row, S), zm_t = row_view(zm, row, S), zr_t = row_view(zr, row, S);
        AddMatMat(gifo_t, r_prev, gate_r_weights, 1);
        AddMatMatDiagVec(zi_t, c_prev, peephole_in, 1);
        AddMatMatDiagVec(zf_t, c_prev, peephole_forget, 1);
        ApplySigmoid(zi_t, zi_t);
        ApplySigmoid(zf_t, zf_t);
        ApplyTanh(zg_t, zg_t);
        // zg_t and zi_t must already be activated here, since both were overwritten in place just
        // above.
        AddMatMatElements(zc_t, zg_t, zi_t, 0);
        AddMatMatElements(zc_t, c_prev, zf_t, 1);
        zc_t.ApplyFloor(-50.0f);
        zc_t.ApplyCeil(50.0f);
        ApplyTanh(zh_t, zc_t);
        // This peephole uses the new, clamped cell, so it has to come after the clamp and before
        // the output gate's sigmoid.
        AddMatMatDiagVec(zo_t, zc_t, peephole_out, 1);
        ApplySigmoid(zo_t, zo_t);
        AddMatMatElements(zm_t, zh_t, zo_t, 0);
        AddMatMat(zr_t, zm_t, proj_weights, 0);
    }
    // Skips the S rows of incoming state at the top of zr, so output row 0 is the first frame.
    for (int32_t r = 0; r < T * S; ++r)
        std::memcpy(out.Row(r), zr.Row(S + r), sizeof(float) * static_cast<size_t>(R));
    // The state is replaced only after the last frame, from row block T, in the same layout as it
    // was read.
    for (int32_t s = 0; s < S; ++s) {
        std::memcpy(state.Row(s), zc.Row(T * S + s), sizeof(float) * static_cast<size_t>(K));
        std::memcpy(state.Row(s) + K, zr.Row(T * S + s), sizeof(float) * static_cast<size_t>(R));
    }
}

}  // namespace yk_decoder
