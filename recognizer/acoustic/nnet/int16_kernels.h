#pragma once

#include <cstdint>

#include "recognizer/acoustic/nnet/matrix.h"
#include "recognizer/acoustic/nnet/vector.h"

// Kernels of the 16-bit fixed-point path. Operands carry magnitudes (stored = real ×
// magnitude); the int32 product of two int16 values has the product of their magnitudes.
// Parameters: beta = 0 zeroes dst first, 1 accumulates; keep_mag = 1 keeps dst's
// magnitude and scales each product into it, otherwise dst takes the operands' product
// magnitude (with beta = 1 its old contents are requantised to it first). Accumulations
// into int32 are done in float and truncated toward zero; sums outside the int32 range
// saturate. Shape mismatches are NnetError (with the EXIT line on standard error).
// The hot loops have an AVX2 path, taken when the processor has AVX2, and a scalar
// reference that gives the same integers.
namespace yk_decoder {

// --- dot product ---

/// *out += Σ a[i] × b[i] for i < n, wrapping modulo 2^32. Scalar reference.
void dotprod_ref(const int16_t* a, const int16_t* b, int32_t* out, uint64_t n);
/// The same with 256-bit multiply-adds; only on a processor with AVX2 (cpu_has_avx2()).
void dotprod_avx2(const int16_t* a, const int16_t* b, int32_t* out, uint64_t n);
/// The same through the fastest path this processor has.
void dotprod(const int16_t* a, const int16_t* b, int32_t* out, uint64_t n);

// --- row primitives (the loops behind the kernels; both paths exposed for tests) ---

/// out[i] = int32→int16 requantisation of in[i] by the factor r (see LinearQuantize).
void requantize_row_ref(const int32_t* in, int16_t* out, int32_t n, float r);
void requantize_row_avx2(const int32_t* in, int16_t* out, int32_t n, float r);
/// dst[i] = trunc(float(int32(a[i]) × b[i]) × s + float(dst[i])).
void mul_elements_row_ref(const int16_t* a, const int16_t* b, int32_t* dst, int32_t n, float s);
void mul_elements_row_avx2(const int16_t* a, const int16_t* b, int32_t* dst, int32_t n, float s);

// --- matrix kernels ---

/// dst (+)= v1 × transpose(v2): dst(i, j) = trunc(float(dst(i, j)) + float(dot) × s).
void AddMatMat(Matrix<int32_t>& dst, const Matrix<int16_t>& v1, const Matrix<int16_t>& v2, int32_t beta,
               int32_t keep_mag);
/// The same only for the columns j with pos[j] ≠ 0 (pos holds one flag per row of v2),
/// storing trunc(float(dot) × s); other columns keep their contents. beta must be 0.
void AddMatMat(Matrix<int32_t>& dst, const Matrix<int16_t>& v1, const Matrix<int16_t>& v2, int32_t beta,
               int32_t keep_mag, const int32_t* pos);

/// dst(r, c) = v[c] × alpha + dst(r, c) in wrapping int32, after requantising dst to
/// v's magnitude when the two differ.
void AddVecToRows(Matrix<int32_t>& dst, const Vector<int32_t>& v, int32_t alpha);
/// dst = src + alpha × v on every row: dst takes src's magnitude and shape; when v's
/// magnitude differs, v itself is requantised in place to dst's and keeps that.
void AddVecToRows(Matrix<int32_t>& dst, const Matrix<int32_t>& src, Vector<int32_t>& v, int32_t alpha);

/// dst (+)= m1 × diag(v2): p = (float(m1) × s) × float(v2[j]), summed with dst in double
/// and saturated to int32.
void AddMatMatDiagVec(Matrix<int32_t>& dst, const Matrix<int32_t>& m1, const Vector<int32_t>& v2, int32_t beta,
                      int32_t keep_mag);
/// On 16-bit operands: trunc(float(v2[j] × m1(i, j)) × s + float(dst(i, j))).
void AddMatMatDiagVec(Matrix<int32_t>& dst, const Matrix<int16_t>& m1, const Vector<int16_t>& v2, int32_t beta,
                      int32_t keep_mag);

/// dst (+)= v1 ⊙ v2: trunc((float(v1) × s) × float(v2) + float(dst)).
void AddMatMatElements(Matrix<int32_t>& dst, const Matrix<int32_t>& v1, const Matrix<int32_t>& v2, int32_t beta,
                       int32_t keep_mag);
/// On 16-bit operands: trunc(float(v2 × v1) × s + float(dst)), the product exact in int32.
void AddMatMatElements(Matrix<int32_t>& dst, const Matrix<int16_t>& v1, const Matrix<int16_t>& v2, int32_t beta,
                       int32_t keep_mag);

/// dst = src × to ÷ from, rounded half away from zero in float; results above 32767
/// become 32766 and below −32768 become −32767. dst takes src's shape and the magnitude
/// src.Mag() × (to ÷ from); the result is then checked with CompareMat. from = 0 (an
/// all-zero source) stores zeros with the finite magnitude src.Mag() × to.
void LinearQuantize(Matrix<int16_t>& dst, const Matrix<int32_t>& src, float from, float to);

/// 2048 ÷ (e^−x + 1) truncated, x = src ÷ src.Mag(); dst's magnitude becomes 2048.
void ApplySigmoid(Matrix<int16_t>& dst, const Matrix<int32_t>& src);
void ApplySigmoid(Matrix<int32_t>& dst, const Matrix<int32_t>& src);
/// 2048 × tanh(x) truncated (±2048 beyond |x| > 10); dst's magnitude becomes 2048.
void ApplyTanh(Matrix<int16_t>& dst, const Matrix<int32_t>& src);

/// Natural-log softmax of each row of src's real values into dst (magnitude untouched).
void ApplySoftmax(Matrix<float>& dst, const Matrix<int32_t>& src);
/// One row: out[i] = float(in[i]) × scale, then the log softmax. The shift is the larger
/// of the row maximum and the smallest normal float; when every exponential of a row
/// far below zero underflows, the row is shifted by its own maximum instead, so no
/// output is infinite.
void apply_log_softmax_int2float(const int32_t* in, float* out, const int32_t& n, const float& scale);

}  // namespace yk_decoder
