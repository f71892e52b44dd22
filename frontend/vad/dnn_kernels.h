#pragma once

// Single-precision kernels of the detector network. Every kernel has an AVX2+FMA path,
// taken at run time when the processor has both, and a scalar path that performs the
// same fused multiply-adds in the same lane order, so the two give identical floats.

#include <cstdint>

#include "frontend/vad/dnn_matrix.h"

namespace yk_corvath_asr_acoustic::dnn {

/// True when the AVX2+FMA paths run on this processor (read once).
bool use_avx2_fma();

/// Dot product of a and b over n rounded up to a multiple of 8 (the caller guarantees
/// the spare floats exist): two 4-lane accumulators (elements 8i..8i+3 and 8i+4..8i+7)
/// fed by fused multiply-adds, added lane by lane, then ((l0 + l1) + (l2 + l3)).
float dot_product(const float* a, const float* b, uint64_t n);
float dot_product_scalar(const float* a, const float* b, uint64_t n);
float dot_product_avx2(const float* a, const float* b, uint64_t n);

/// Y = X times W transposed: Y(r, c) = dot(row r of X, row c of W). False, with
/// "matrix dim not right" logged and Y emptied, when the column counts differ or Y
/// cannot be sized.
bool matrix_times(const float_matrix& W, const float_matrix& X, float_matrix& Y);

/// out(i) = 1 / (1 + E(i)), E approximating e^-in(i) by a degree-7 polynomial on the
/// reduced argument (saturating to 0 and 1 beyond |x| 87.3), over n rounded up to a
/// multiple of 8. in and out may be the same array.
void apply_sigmoid_sse(const float* in, float* out, uint64_t n);
void apply_sigmoid_scalar(const float* in, float* out, uint64_t n);
void apply_sigmoid_avx2(const float* in, float* out, uint64_t n);

/// Plain sigmoid: 1 / (e^-x + 1) in double when x > 0, else e / (e + 1) with e = expf(x).
void apply_sigmoid(const float* in, float* out, uint64_t n);

/// out(i) = a(i) + b(i) over n rounded up to a multiple of 8.
void vector_plus_sse(const float* a, const float* b, float* out, uint64_t n);
void vector_plus(const float* a, const float* b, float* out, uint64_t n);

/// Row-wise log-softmax of the first n values, in place: x - max - ln(sum e^(x - max)).
/// The maximum is the row's own, so rows of very negative values stay finite.
void apply_log_softmax(float* row, uint64_t n);

}  // namespace yk_corvath_asr_acoustic::dnn
