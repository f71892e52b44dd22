/*
 * Works in two passes: the first finds the largest computed entry, the second sums the
 * exponentials of the differences from it, none of which exceeds about 1. Each pass takes blocks
 * of four and finishes the remaining entries singly. For {-2, 0, -2} the maximum is -2, the sum 1
 * + 1, and the result -2 + ln 2, about -1.307.
 */
#include "recognizer/acoustic/log_sum_exp.h"

#include <emmintrin.h>

#include <cmath>
#include <limits>

#include "recognizer/acoustic/sse_mathfun.h"

namespace DX_SR {

namespace {
constexpr float kLow = std::numeric_limits<float>::lowest();
}  // namespace

float log_sum_exp_computed(const float* x, int32_t n) {
    if (x == nullptr || n <= 0) return kLow;
    const __m128 zero = _mm_setzero_ps();
    const __m128 low = _mm_set1_ps(kLow);
    // Uncomputed entries read as log zero for the maximum.
    __m128 vmax = low;
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 v = _mm_loadu_ps(x + i);
        const __m128 keep = _mm_cmpneq_ps(v, zero);
        vmax = _mm_max_ps(vmax, _mm_or_ps(_mm_and_ps(keep, v), _mm_andnot_ps(keep, low)));
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, vmax);
    float top = kLow;
    for (float v : lanes) top = v > top ? v : top;
    for (int32_t j = i; j < n; ++j)
        if (x[j] != 0.0f && x[j] > top) top = x[j];
    if (top <= kLow) return kLow;

    const __m128 vtop = _mm_set1_ps(top);
    __m128d sum_lo = _mm_setzero_pd(), sum_hi = _mm_setzero_pd();
    for (i = 0; i + 4 <= n; i += 4) {
        const __m128 v = _mm_loadu_ps(x + i);
        // The mask drops uncomputed entries: with a maximum of -50, a stored 0 would otherwise add
        // e^50 and swamp the sum.
        const __m128 e = _mm_and_ps(_mm_cmpneq_ps(v, zero), DNN::exp_ps(_mm_sub_ps(v, vtop)));
        sum_lo = _mm_add_pd(sum_lo, _mm_cvtps_pd(e));
        // The conversion reads only the two low floats, so the upper pair is moved down first.
        sum_hi = _mm_add_pd(sum_hi, _mm_cvtps_pd(_mm_movehl_ps(e, e)));
    }
    alignas(16) double halves[2];
    _mm_store_pd(halves, _mm_add_pd(sum_lo, sum_hi));
    double sum = halves[0] + halves[1];
    for (int32_t j = i; j < n; ++j)
        if (x[j] != 0.0f) sum += static_cast<double>(DNN::exp_ps_scalar(x[j] - top));
    return static_cast<float>(static_cast<double>(top) + std::log(sum));
}

}  // namespace DX_SR
