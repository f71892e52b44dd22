/*
 * Float kernels for matrix products, sigmoids, vector sums and log-softmax. The dot product and
 * the block sigmoid have an AVX2/FMA form and a scalar form that follow the same steps, and a
 * check made once per process picks between them. These kernels and the vector sums work in blocks
 * of eight, so their buffers must be accessible up to n rounded up to a multiple of eight;
 * apply_sigmoid and apply_log_softmax touch exactly n elements.
 */
#include "frontend/vad/dnn_kernels.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>

#include "base/logger.h"
#include "recognizer/acoustic/nnet/cpu_features.h"

namespace yk_corvath_asr_acoustic::dnn {

namespace {

// Rounds up to a multiple of eight: 13 gives 16, 16 stays 16 and 0 stays 0.
uint64_t round8(uint64_t n) { return (n + 7) / 8 * 8; }

constexpr float kLog2e = 1.44269502f;
// The high and low parts add up to ln 2; subtracting them one after the other keeps more precision
// in the remainder than a single float constant would.
constexpr float kLn2Hi = 0.693359375f;
constexpr float kLn2Lo = -0.000212194442f;
// kC2 to kC7 are the Taylor coefficients 1/2! to 1/7! of the exponential.
constexpr float kC2 = 0.5f;
constexpr float kC3 = 0.166666672f;
constexpr float kC4 = 0.0416666679f;
constexpr float kC5 = 0.00833333377f;
constexpr float kC6 = 0.00138888892f;
constexpr float kC7 = 0.000198412701f;
// Within this limit k stays in -126..126, so the biased exponent k + 127 stays in 1..253, that of
// a normal float.
constexpr float kExpLimit = 87.3f;
constexpr float kPow2Bias = 8388735.0f;  // 2^23 + 127

// Computes e^-x by writing t = -x as k ln 2 + r, evaluating a polynomial in r and scaling by 2^k.
// For x = -1, t is 1, k is 1, r is about 0.3069, the polynomial gives about 1.3591, and doubling
// that gives 2.7183.
float exp_neg_scalar(float x) {
    const float t = -x;
    // The negated comparison also sends NaN into this branch, where it is returned unchanged.
    if (!(std::fabs(t) < kExpLimit)) {
        if (std::isnan(t)) return t;
        return t >= 0.0f ? INFINITY : 0.0f;
    }
    const float k = std::nearbyint(t * kLog2e);
    float r = std::fmaf(-k, kLn2Hi, t);
    r = std::fmaf(-k, kLn2Lo, r);
    const float r2 = r * r;
    const float r4 = r2 * r2;
    const float a = std::fmaf(r, kC3, kC2);
    const float b = std::fmaf(r, kC5, kC4);
    const float c = std::fmaf(r, kC7, kC6);
    // The terms are grouped in pairs, so that p = 1 + r + r2 * (a + r2 * b + r4 * c).
    float inner = std::fmaf(r2, b, a);
    inner = std::fmaf(r4, c, inner);
    const float p = std::fmaf(r2, inner, 1.0f + r);
    uint32_t bits;
    // Between 2^23 and 2^24 a float has a spacing of 1, so the low mantissa bits of the sum hold k
    // + 127 as an integer. Shifting left by 23 moves it into the exponent field and pushes the old
    // exponent out: k = 1 leaves 128 there, which is 2.0f.
    const float biased = k + kPow2Bias;
    std::memcpy(&bits, &biased, sizeof bits);
    bits <<= 23;
    float pow2;
    std::memcpy(&pow2, &bits, sizeof pow2);
    return p * pow2;
}

// Eight-lane form of exp_neg_scalar. It cannot branch per lane, so it computes the polynomial for
// all lanes and then blends in the results for out-of-range ones.
__attribute__((target("avx2,fma"))) __m256 exp_neg_avx2(__m256 x) {
    const __m256 t = _mm256_sub_ps(_mm256_setzero_ps(), x);
    const __m256 abs_t = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), t);
    const __m256 in_range = _mm256_cmp_ps(abs_t, _mm256_set1_ps(kExpLimit), _CMP_LT_OQ);
    const __m256 k = _mm256_round_ps(_mm256_mul_ps(t, _mm256_set1_ps(kLog2e)),
                                     _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m256 r = _mm256_fnmadd_ps(k, _mm256_set1_ps(kLn2Hi), t);
    r = _mm256_fnmadd_ps(k, _mm256_set1_ps(kLn2Lo), r);
    const __m256 r2 = _mm256_mul_ps(r, r);
    const __m256 r4 = _mm256_mul_ps(r2, r2);
    const __m256 a = _mm256_fmadd_ps(r, _mm256_set1_ps(kC3), _mm256_set1_ps(kC2));
    const __m256 b = _mm256_fmadd_ps(r, _mm256_set1_ps(kC5), _mm256_set1_ps(kC4));
    const __m256 c = _mm256_fmadd_ps(r, _mm256_set1_ps(kC7), _mm256_set1_ps(kC6));
    __m256 inner = _mm256_fmadd_ps(r2, b, a);
    inner = _mm256_fmadd_ps(r4, c, inner);
    const __m256 p = _mm256_fmadd_ps(r2, inner, _mm256_add_ps(_mm256_set1_ps(1.0f), r));
    // Out-of-range lanes may hold any k; their result is replaced below.
    const __m256 k_safe = _mm256_and_ps(k, in_range);
    const __m256i bits =
        _mm256_slli_epi32(_mm256_castps_si256(_mm256_add_ps(k_safe, _mm256_set1_ps(kPow2Bias))), 23);
    const __m256 e = _mm256_mul_ps(p, _mm256_castsi256_ps(bits));
    const __m256 non_negative = _mm256_cmp_ps(t, _mm256_setzero_ps(), _CMP_GE_OQ);
    const __m256 is_nan = _mm256_cmp_ps(t, t, _CMP_UNORD_Q);
    // Out-of-range lanes become infinity for t >= 0 and zero otherwise. NaN fails that comparison
    // too, so the next blend puts it back.
    __m256 outside = _mm256_blendv_ps(_mm256_setzero_ps(), _mm256_set1_ps(INFINITY), non_negative);
    outside = _mm256_blendv_ps(outside, t, is_nan);
    return _mm256_blendv_ps(outside, e, in_range);
}

// Both features are required, since the fast kernels are compiled for AVX2 and FMA together.
bool detect_avx2_fma() { return yk_decoder::cpu_has_avx2() && __builtin_cpu_supports("fma") != 0; }

}  // namespace

bool use_avx2_fma() {
    static const bool has = detect_avx2_fma();
    return has;
}

float dot_product_scalar(const float* a, const float* b, uint64_t n) {
    float acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const uint64_t end = round8(n);
    for (uint64_t i = 0; i < end; i += 8)
        for (int l = 0; l < 8; ++l) acc[l] = std::fmaf(a[i + l], b[i + l], acc[l]);
    // Adds the upper four lanes to the lower four, then sums in pairs, the same order as in
    // dot_product_avx2, because float addition depends on order.
    const float s0 = acc[0] + acc[4];
    const float s1 = acc[1] + acc[5];
    const float s2 = acc[2] + acc[6];
    const float s3 = acc[3] + acc[7];
    return (s0 + s1) + (s2 + s3);
}

__attribute__((target("avx2,fma"))) float dot_product_avx2(const float* a, const float* b, uint64_t n) {
    __m256 acc = _mm256_setzero_ps();
    const uint64_t end = round8(n);
    for (uint64_t i = 0; i < end; i += 8) acc = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), acc);
    const __m128 s = _mm_add_ps(_mm256_castps256_ps128(acc), _mm256_extractf128_ps(acc, 1));
    float l[4];
    _mm_storeu_ps(l, s);
    return (l[0] + l[1]) + (l[2] + l[3]);
}

float dot_product(const float* a, const float* b, uint64_t n) {
    return use_avx2_fma() ? dot_product_avx2(a, b, n) : dot_product_scalar(a, b, n);
}

// Sets Y[r][c] to the dot product of row r of X and row c of W, that is, X times W transposed.
// With X of 10 x 40 and W of 64 x 40, Y becomes 10 x 64. Rows are read in blocks of eight, so any
// padding after the last column takes part in the sum and must contribute zero.
bool matrix_times(const float_matrix& W, const float_matrix& X, float_matrix& Y) {
    if (W.cols() != X.cols()) {
        YK_LOG(3, "%s matrix dim not right", "matrix_times");
        Y.resize(0, 0);
        return false;
    }
    if (!Y.resize(X.rows(), W.rows())) {
        YK_LOG(3, "%s failed, matrix alloc memory failed", "my_malloc");
        return false;
    }
    const bool fast = use_avx2_fma();
    for (uint64_t r = 0; r < X.rows(); ++r) {
        float* y = Y.row(r);
        const float* x = X.row(r);
        for (uint64_t c = 0; c < W.rows(); ++c)
            y[c] = fast ? dot_product_avx2(x, W.row(c), W.cols()) : dot_product_scalar(x, W.row(c), W.cols());
    }
    return true;
}

void apply_sigmoid_scalar(const float* in, float* out, uint64_t n) {
    const uint64_t end = round8(n);
    // For a very negative input the exponential is infinite and the quotient becomes 0; for a very
    // large one it is 0 and the result is 1.
    for (uint64_t i = 0; i < end; ++i) out[i] = 1.0f / (1.0f + exp_neg_scalar(in[i]));
}

__attribute__((target("avx2,fma"))) void apply_sigmoid_avx2(const float* in, float* out, uint64_t n) {
    const __m256 one = _mm256_set1_ps(1.0f);
    const uint64_t end = round8(n);
    for (uint64_t i = 0; i < end; i += 8) {
        const __m256 e = exp_neg_avx2(_mm256_loadu_ps(in + i));
        _mm256_storeu_ps(out + i, _mm256_div_ps(one, _mm256_add_ps(one, e)));
    }
}

void apply_sigmoid_sse(const float* in, float* out, uint64_t n) {
    if (use_avx2_fma())
        apply_sigmoid_avx2(in, out, n);
    else
        apply_sigmoid_scalar(in, out, n);
}

// Handles exactly n elements, without the padding that the block versions need. The branch keeps
// the argument of exp at or below zero, so the exponential cannot overflow for large inputs of
// either sign.
void apply_sigmoid(const float* in, float* out, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) {
        const float x = in[i];
        if (x > 0.0f) {
            out[i] = static_cast<float>(1.0 / (std::exp(-static_cast<double>(x)) + 1.0));
        } else {
            const float e = std::exp(x);
            out[i] = e / (e + 1.0f);
        }
    }
}

void vector_plus(const float* a, const float* b, float* out, uint64_t n) {
    // Writes whole blocks: n = 10 writes 16 elements of out.
    const uint64_t end = round8(n);
    for (uint64_t i = 0; i < end; ++i) out[i] = a[i] + b[i];
}

void vector_plus_sse(const float* a, const float* b, float* out, uint64_t n) {
    // A plain sum rounds the same in any width; the compiler vectorises it.
    vector_plus(a, b, out, n);
}

void apply_log_softmax(float* row, uint64_t n) {
    if (n == 0) return;
    // Subtracting the maximum first makes the largest exponential 1, so large scores cannot
    // overflow the sum. A row of 1000, 1000 becomes 0, 0, the sum is 2, and both results are -ln
    // 2, about -0.693.
    float m = row[0];
    for (uint64_t i = 1; i < n; ++i)
        if (row[i] > m) m = row[i];
    float s = 0.0f;
    for (uint64_t i = 0; i < n; ++i) {
        row[i] -= m;
        s += std::exp(row[i]);
    }
    const float log_s = std::log(s);
    for (uint64_t i = 0; i < n; ++i) row[i] -= log_s;
}

}  // namespace yk_corvath_asr_acoustic::dnn
