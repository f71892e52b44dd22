#pragma once

#include <cstdint>

#include "recognizer/acoustic/nnet/matrix.h"
#include "recognizer/acoustic/nnet/vector.h"

// Kernels of the float path: single precision throughout, magnitudes neither read nor
// written. Shape mismatches are NnetError (with the EXIT line on standard error).
namespace yk_decoder {

namespace SSE {

/// out = Σ a[i] × b[i] in a fixed order: four lanes s0 … s3; for each block of eight,
/// s_l += a[8k+l]·b[8k+l] + a[8k+4+l]·b[8k+4+l] (both products rounded, then added, then
/// added to the lane); out = (s0 + s1) + (s2 + s3); then the tail one element at a time.
/// Every path below gives the same float bit for bit.
void vector_product(const float* a, const float* b, float& out, int32_t n);
/// Scalar reference of the same order.
void vector_product_ref(const float* a, const float* b, float& out, int32_t n);
/// 128-bit path (any x86-64).
void vector_product_sse(const float* a, const float* b, float& out, int32_t n);
/// 256-bit path; only on a processor with AVX (cpu_has_avx()).
void vector_product_avx(const float* a, const float* b, float& out, int32_t n);

}  // namespace SSE

/// dst(i, j) = (beta = 1 ? dst(i, j) : 0) + dot(row i of v1, row j of v2).
void AddMatMat(Matrix<float>& dst, const Matrix<float>& v1, const Matrix<float>& v2, int32_t beta);
/// The same only for the columns j with pos[j] ≠ 0 (one flag per row of v2).
void AddMatMat(Matrix<float>& dst, const Matrix<float>& v1, const Matrix<float>& v2, int32_t beta,
               const int32_t* pos);
/// dst(r, c) = dst(r, c) + float(alpha) × v[c].
void AddVecToRows(Matrix<float>& dst, const Vector<float>& v, int32_t alpha);
/// dst(r, c) = src(r, c) + float(alpha) × v[c]; dst must already have src's shape.
void AddVecToRows(Matrix<float>& dst, const Matrix<float>& src, const Vector<float>& v, int32_t alpha);
/// dst(i, j) = dst(i, j) × float(beta) + m1(i, j) × v2[j].
void AddMatMatDiagVec(Matrix<float>& dst, const Matrix<float>& m1, const Vector<float>& v2, int32_t beta);
/// dst(i, j) = dst(i, j) × float(beta) + v1(i, j) × v2(i, j).
void AddMatMatElements(Matrix<float>& dst, const Matrix<float>& v1, const Matrix<float>& v2, int32_t beta);
/// dst = 1 ÷ (e^−x + 1).
void ApplySigmoid(Matrix<float>& dst, const Matrix<float>& src);
/// 1 for x > 10, −1 for x < −10, else (e^x − e^−x) ÷ (e^x + e^−x).
void ApplyTanh(Matrix<float>& dst, const Matrix<float>& src);
/// Row-wise natural-log softmax; each src row is left shifted by its maximum (see
/// apply_log_softmax).
void ApplySoftmax(Matrix<float>& dst, Matrix<float>& src);
/// Row-wise log softmax over the columns with pos[c] ≠ 0 (one flag per column).
void ApplySoftmaxByPos(Matrix<float>& dst, Matrix<float>& src, const int32_t* pos);

/// One row: in[i] −= m, out[i] = in[i] − ln Σ e^in, where m is the larger of the row
/// maximum and the smallest normal float (a row entirely ≤ 0 is not shifted). When every
/// exponential of a row far below zero underflows, the row is shifted by its own maximum
/// instead, so no output is infinite.
void apply_log_softmax(float* in, float* out, int32_t n);
/// The same over the positions with pos[i] ≠ 0; other positions of in and out untouched.
void apply_log_softmax_bypos(float* in, float* out, int32_t n, const int32_t* pos);
/// out[i] = 1 ÷ (e^−in[i] + 1) for every i < n; the mask is not consulted.
void apply_log_sigmoid_bypos(const float* in, float* out, int32_t n, const int32_t* pos);

/// Zeroes dst's whole capacity, then dst[r] = Σ of row r of src in column order.
void AddColSumMat(Vector<float>& dst, const Matrix<float>& src);
/// dst(r, c) = dst(r, c) × alpha + v[r] × beta.
void AddVecToCols(Matrix<float>& dst, const Vector<float>& v, float alpha, float beta);
/// v[i] ×= s.
void VecScale(Vector<float>& v, float s);
/// v[i] = v[i] raised to p.
void ApplyPow(Vector<float>& v, float p);
/// v[i] = 1 ÷ v[i] where v[i] ≠ 0; zeros stay 0.
void InvertElements(Vector<float>& v);
/// dst(r, c) = src(r, c) × v[r]; v needs at least as many elements as the rows.
void MulRowVec(Matrix<float>& dst, const Matrix<float>& src, const Vector<float>& v);

}  // namespace yk_decoder
