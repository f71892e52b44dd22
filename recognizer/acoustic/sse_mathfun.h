#pragma once

#include <emmintrin.h>

// Four-lane single-precision exponential, logarithm, sine and cosine (Cephes
// polynomials), SSE2. The DNN sigmoids use exp_ps, so its bits decide the fixed-point
// model's hidden activations. The *_scalar forms do the same operations in the same
// order on one float and give the same bits as any lane of the vector forms.
namespace DX_SR::DNN {

/// e^x per lane; inputs are clamped to ±88.3762589, and below about −87.68 the result
/// is exactly 0.
__m128 exp_ps(__m128 x);
/// ln x per lane; lanes with x ≤ 0 give a NaN.
__m128 log_ps(__m128 x);
__m128 sin_ps(__m128 x);
__m128 cos_ps(__m128 x);
/// Writes sin x and cos x.
void sincos_ps(__m128 x, __m128* s, __m128* c);

float exp_ps_scalar(float x);
float log_ps_scalar(float x);

}  // namespace DX_SR::DNN
