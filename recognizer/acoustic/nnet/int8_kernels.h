#pragma once

#include <cstdint>

#include "recognizer/acoustic/nnet/matrix.h"
#include "recognizer/acoustic/nnet/vector.h"

// Kernels of the 8-bit path: int8 activations and weights (activations at magnitude 127)
// with int32 products. beta and keep_mag mean what they mean for the 16-bit kernels
// (int16_kernels.h); shape mismatches are NnetError with the same condition texts.
// Not on the evaluation path: only the 8-bit sigmoid layer refers to these.
namespace yk_decoder {

namespace SSE {

/// out = the smallest of 127 and p[0] … p[n − 1].
void vector_char_min(const int8_t* p, int8_t& out, int32_t n);
/// Adds c (byte wrap-around) to every byte of the 16-byte blocks covering n elements;
/// p must hold ⌈n ÷ 16⌉ × 16 bytes.
void vector_char_plus(int8_t* p, int8_t c, int32_t n);
/// out = Σ of the signed bytes of the blocks covering n.
void vector_self_char_plus(const int8_t* p, int32_t& out, int32_t n);
/// out = Σ over the blocks covering n of saturate16(a[2k]·b[2k] + a[2k+1]·b[2k+1]), a read
/// as unsigned and b as signed bytes (the unsigned-by-signed multiply-add).
void vector_product_char_char(const int8_t* a, const int8_t* b, int32_t& out, int32_t n);

}  // namespace SSE

/// dst (+)= v1 × transpose(v2) by the offset method: each row of v1 is shifted to
/// non-negative values, multiplied unsigned-by-signed, and offset × row sum of v2 is
/// taken off again. Values of v1 must lie in −127 … 127 (NnetError "min > -128").
/// The rows are shifted in zero-padded copies, so v1 is not modified and row padding
/// is never read.
void AddMatMat(Matrix<int32_t>& dst, const Matrix<int8_t>& v1, const Matrix<int8_t>& v2, int32_t beta,
               int32_t keep_mag);
/// dst (+)= m1 × diag(v2): trunc(float(v2[j] × m1(i, j)) × s + float(dst(i, j))).
void AddMatMatDiagVec(Matrix<int32_t>& dst, const Matrix<int8_t>& m1, const Vector<int8_t>& v2, int32_t beta,
                      int32_t keep_mag);
/// dst (+)= v1 ⊙ v2: trunc(float(v2 × v1) × s + float(dst)).
void AddMatMatElements(Matrix<int32_t>& dst, const Matrix<int8_t>& v1, const Matrix<int8_t>& v2, int32_t beta,
                       int32_t keep_mag);
/// 127 ÷ (e^−x + 1) truncated, x = src ÷ src.Mag(); dst's magnitude becomes 127.
void ApplySigmoid(Matrix<int8_t>& dst, const Matrix<int32_t>& src);
/// 127 × tanh(x) truncated (±127 beyond |x| > 10); dst's magnitude becomes 127.
void ApplyTanh(Matrix<int8_t>& dst, const Matrix<int32_t>& src);

}  // namespace yk_decoder
