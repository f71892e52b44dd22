#pragma once

#include <cstdint>

#include "recognizer/acoustic/dnn_matrix.h"

// Arithmetic of the feed-forward DNN models on the padded rows of DNN::Matrix. The
// vector kernels process whole lanes (4 floats or ints, 16 bytes), so every row pointer
// must have its count rounded up to the lane readable (and, for kernels that write "four
// at a time", writable); matrices give that through their stride.
//
// Two paths compute every kernel: scalar code and SSE (SSSE3/SSE4.1, picked at run time).
// They give the same bits: the scalar code keeps the vector code's lane order.
namespace DX_SR::DNN {

enum class KernelPath : int32_t { Scalar = 0, Sse = 1 };

/// The path in use: SSE when the processor has SSSE3 and SSE4.1, unless forced.
KernelPath kernel_path();
/// Selects a path for the whole process (benchmarks, tests); SSE falls back to scalar
/// where the processor lacks it. Returns the path now in use.
KernelPath force_kernel_path(KernelPath path);

/// out = Σ a[i]·b[i] over n rounded up to 4, as four lane sums added (l0 + l1) + (l2 + l3).
void vector_product(const float* a, const float* b, float& out, const int& n);
/// The same for int32 with wrapping products and sums.
void vector_product(const int32_t* a, const int32_t* b, int32_t& out, const int& n);
/// Signed-byte weights w by unsigned-byte activations x over n rounded up to 16: each
/// pair x[2j]·w[2j] + x[2j+1]·w[2j+1] saturates to int16 before it is summed.
void vector_product(const int8_t* w, const uint8_t* x, int32_t& out, const int& n);

/// out[i] = a[i] + b[i] over n rounded up to 4.
void vector_plus(const float* a, const float* b, float* out, const int& n);
void vector_plus(const int32_t* a, const int32_t* b, int32_t* out, const int& n);
/// out[i] = a[i] − b[i], exactly n elements.
void vector_minus(const float* a, const float* b, float* out, const int& n);
/// out[i] = in[i] × scale where requested[i] ≥ 1, else 0; exactly n elements.
void apply_scale(const float* in, const float& scale, float* out, const int& n, const int* requested);
/// out = e/(1 + e), e = exp_ps(in), over n rounded up to 4.
void apply_sigmoid(const float* in, float* out, const int& n);
/// out = low byte of roundf(255 × σ(in × factor)) over n rounded up to 4.
void apply_sigmoid_int2uchar(const int32_t* in, uint8_t* out, const int& n, const float& factor);

/// Log-softmax: the shift starts at the smallest positive normal float, not at the row
/// maximum; only when the sum underflows to 0 is the true maximum used instead, so no
/// row ends in infinities. The float forms may run in place (in == out).
void apply_log_softmax(const float* in, float* out, const int& n);
/// Over the entries with requested[i] ≠ 0; others are not written.
void apply_log_softmax(const float* in, float* out, const int& n, const int* requested);
/// out[i] = float(in[i]) × factor, then log-softmax over all n.
void apply_log_softmax_int2float(const int32_t* in, float* out, const int& n, const float& factor);
/// The same over the entries with requested[i] > 0; others of out are not written.
void apply_log_softmax_int2float(const int32_t* in, float* out, const int& n, const float& factor,
                                 const int* requested);

/// Y := X.rows × W.rows; Y[f][o] = byte product of W row o and X row f over W.cols.
/// Returns false (Y untouched) when W.cols > X.stride.
bool matrix_times_uchar_char(const Matrix<int8_t>& W, const Matrix<uint8_t>& X, Matrix<int32_t>& Y);
/// Only row k, only outputs o with requested[o] ≠ 0; Y is not resized. False (nothing
/// written) when row k or an output lies outside Y or the widths do not fit.
bool matrix_times_uchar_char(const Matrix<int8_t>& W, const Matrix<uint8_t>& X, Matrix<int32_t>& Y,
                             const int* requested, const int& k);
/// R := A's shape; every row R[r] = A[r] + b (b holds A.cols values, padded to 4).
void matrix_plus_vector(const Matrix<int32_t>& A, const int32_t* b, Matrix<int32_t>& R);
/// R := A's shape; only row k (when it exists): R[k] = A[k] + b.
void matrix_plus_vector(const Matrix<int32_t>& A, const int32_t* b, Matrix<int32_t>& R, const int* requested,
                        const int& k);
/// R := B.rows × A.rows; R[j][i] = int product of A row i and B row j over A.cols.
bool matrix_times_int_int(const Matrix<int32_t>& A, const Matrix<int32_t>& B, Matrix<int32_t>& R);
/// A.cols ≠ B.cols: "matrix dim not right" on standard error, false, R untouched.
/// Else R := B.rows × A.rows, R[j][i] = float product of A row i and B row j.
bool matrix_times(const Matrix<float>& A, const Matrix<float>& B, Matrix<float>& R);
/// As above, then only for i with requested[i] ≠ 0 and R[k][i] exactly 0.0:
/// R[k][i] = product of A row i and B row k (k outside B: nothing computed).
bool matrix_times(const Matrix<float>& A, const Matrix<float>& B, Matrix<float>& R, const int* requested,
                  const int& k);

/// out := in's shape; out[r][c] = int(roundf((in[r][c] / range) × scale)), saturated to
/// int32 (bytes keep the low byte); padding of out is zeroed.
void linear_quantize(const Matrix<float>& in, Matrix<int8_t>& out, const float& range, const float& scale);
void linear_quantize(const Matrix<float>& in, Matrix<uint8_t>& out, const float& range, const float& scale);
void linear_quantize(const Matrix<float>& in, Matrix<int32_t>& out, const float& range, const float& scale);
/// Largest |row[i]| of n values, starting from 0.
float row_abs_max(const float* row, const int& n);
/// Largest row_abs_max over the rows (cols values each), starting from 0.
float matrix_abs_max(const Matrix<float>& m);

}  // namespace DX_SR::DNN
