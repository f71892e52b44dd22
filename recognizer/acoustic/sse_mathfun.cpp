/*
 * Computes e^x, ln x, sine and cosine by reducing the argument to a small interval, running a
 * polynomial there and putting the power of two or the sign back through the float's bits. exp_ps
 * and log_ps each have a scalar twin that must be edited in step with it, down to the grouping of
 * the additions, or the two stop agreeing bit for bit. The three trigonometric entry points share
 * sincos_lanes, which skips a result whose pointer is null. Nothing is kept between calls.
 */
#include "recognizer/acoustic/sse_mathfun.h"

#include <cstdint>
#include <cstring>

namespace DX_SR::DNN {

namespace {

// The bounds keep the exponent built in exp_ps within its field: at the upper one fx is about
// 127.99999, so n is 127 and the biased exponent 254, still finite. At the lower one n is -127 and
// the biased exponent 0, which makes the factor zero.
constexpr float kExpHi = 88.3762589f;
constexpr float kExpLo = -88.3762589f;
constexpr float kLog2Ef = 1.44269502f;
// kExpC1 and kExpC2 add up to ln 2. The first has few significant bits, so its product with a
// small integer is exact and the second then supplies the missing low part.
constexpr float kExpC1 = 0.693359375f;
constexpr float kExpC2 = -2.12194442e-4f;
constexpr float kExpP[6] = {1.98756912e-4f, 1.39819994e-3f, 8.33345205e-3f, 4.16657962e-2f, 1.66666657e-1f, 5.0e-1f};
constexpr float kSqrtHf = 0.707106769f;
constexpr float kLogP[9] = {7.03768358e-2f, -1.15146101e-1f, 1.16769984e-1f, -1.24201410e-1f, 1.42493233e-1f,
                            -1.66680574e-1f, 2.00007141e-1f, -2.49999940e-1f, 3.33333313e-1f};
constexpr float kLogQ1 = -2.12194442e-4f;
constexpr float kLogQ2 = 0.693359375f;
// The three parts add up to -pi/4, split so that the early products lose few bits or none.
constexpr float kMinusDp1 = -0.78515625f;
constexpr float kMinusDp2 = -2.41875648e-4f;
constexpr float kMinusDp3 = -3.77489506e-8f;
constexpr float kSinCof[3] = {-1.95152956e-4f, 8.33216123e-3f, -1.66666552e-1f};
constexpr float kCosCof[3] = {2.44331568e-5f, -1.38873165e-3f, 4.16666456e-2f};
constexpr float kFopi = 1.27323949f;

uint32_t bits_of(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}
float float_of(uint32_t b) {
    float v;
    std::memcpy(&v, &b, 4);
    return v;
}
__m128 set1(float v) { return _mm_set1_ps(v); }
__m128 set1_bits(uint32_t b) { return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(b))); }

// The vector min/max return the second operand when the first comparison fails.
float lane_min(float a, float b) { return a < b ? a : b; }
float lane_max(float a, float b) { return a > b ? a : b; }

// Sine or cosine (want_cos) of four lanes, steps 1-6 of the Cephes reduction.
void sincos_lanes(__m128 x, __m128* s, __m128* c) {
    const __m128 sign_mask = set1_bits(0x80000000u);
    const __m128 abs_mask = set1_bits(0x7FFFFFFFu);
    __m128 sign_in = _mm_and_ps(x, sign_mask);
    x = _mm_and_ps(x, abs_mask);
    __m128 y = _mm_mul_ps(x, set1(kFopi));
    __m128i j = _mm_cvttps_epi32(y);
    // Adding 1 and clearing the low bit rounds an odd octant up to the next even one, so the
    // remainder lies on either side of zero.
    j = _mm_add_epi32(j, _mm_set1_epi32(1));
    j = _mm_and_si128(j, _mm_set1_epi32(~1));
    y = _mm_cvtepi32_ps(j);
    const __m128i four = _mm_set1_epi32(4);
    const __m128i two = _mm_set1_epi32(2);
    // Bit 2 of j shifted by 29 lands on bit 31, the float's sign bit, so the XOR below negates the
    // lane.
    const __m128 flip = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(j, four), 29));
    // Cosine is negative for j = 2 and 4 and positive for 0 and 6 (modulo 8), which is the
    // inverted bit 2 of j - 2.
    const __m128 cos_sign =
        _mm_castsi128_ps(_mm_slli_epi32(_mm_andnot_si128(_mm_sub_epi32(j, two), four), 29));
    // All ones where j is a multiple of 4; there sine uses the sine polynomial, elsewhere the two
    // swap roles.
    const __m128 choice = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(j, two), _mm_setzero_si128()));
    x = _mm_add_ps(x, _mm_mul_ps(y, set1(kMinusDp1)));
    x = _mm_add_ps(x, _mm_mul_ps(y, set1(kMinusDp2)));
    x = _mm_add_ps(x, _mm_mul_ps(y, set1(kMinusDp3)));
    const __m128 z = _mm_mul_ps(x, x);
    __m128 pc = set1(kCosCof[0]);
    pc = _mm_add_ps(_mm_mul_ps(pc, z), set1(kCosCof[1]));
    pc = _mm_add_ps(_mm_mul_ps(pc, z), set1(kCosCof[2]));
    pc = _mm_mul_ps(_mm_mul_ps(pc, z), z);
    pc = _mm_sub_ps(pc, _mm_mul_ps(z, set1(0.5f)));
    pc = _mm_add_ps(pc, set1(1.0f));
    __m128 ps = set1(kSinCof[0]);
    ps = _mm_add_ps(_mm_mul_ps(ps, z), set1(kSinCof[1]));
    ps = _mm_add_ps(_mm_mul_ps(ps, z), set1(kSinCof[2]));
    ps = _mm_mul_ps(_mm_mul_ps(ps, z), x);
    ps = _mm_add_ps(ps, x);
    if (s != nullptr) {
        // Sine is odd, so the sign removed from the input comes back here; cosine is even and
        // ignores it.
        __m128 r = _mm_or_ps(_mm_and_ps(choice, ps), _mm_andnot_ps(choice, pc));
        *s = _mm_xor_ps(_mm_xor_ps(r, sign_in), flip);
    }
    if (c != nullptr) {
        __m128 r = _mm_or_ps(_mm_and_ps(choice, pc), _mm_andnot_ps(choice, ps));
        *c = _mm_xor_ps(r, cos_sign);
    }
}

}  // namespace

// Splits x into n * ln 2 + r and returns e^r * 2^n. For x = -1, fx is -0.943, n becomes -1 and r
// is -0.307, so the result is 0.736 / 2 = 0.368.
__m128 exp_ps(__m128 x) {
    // x has to be the first operand: a NaN lane then yields kExpHi and never reaches the integer
    // conversion.
    x = _mm_min_ps(x, set1(kExpHi));
    x = _mm_max_ps(x, set1(kExpLo));
    __m128 fx = _mm_add_ps(_mm_mul_ps(x, set1(kLog2Ef)), set1(0.5f));
    const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(fx));
    // Conversion truncates towards zero, which is one too high for negative fractions; subtracting
    // 1 in those lanes makes it a floor.
    const __m128 above = _mm_cmpgt_ps(t, fx);
    fx = _mm_sub_ps(t, _mm_and_ps(above, set1(1.0f)));
    x = _mm_sub_ps(x, _mm_mul_ps(fx, set1(kExpC1)));
    x = _mm_sub_ps(x, _mm_mul_ps(fx, set1(kExpC2)));
    const __m128 z = _mm_mul_ps(x, x);
    __m128 y = set1(kExpP[0]);
    for (int i = 1; i < 6; ++i) y = _mm_add_ps(_mm_mul_ps(y, x), set1(kExpP[i]));
    y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(y, z), x), set1(1.0f));
    __m128i n = _mm_cvttps_epi32(fx);
    // Writes n + 127 into the exponent field, which is the float 2^n.
    n = _mm_slli_epi32(_mm_add_epi32(n, _mm_set1_epi32(0x7f)), 23);
    return _mm_mul_ps(y, _mm_castsi128_ps(n));
}

float exp_ps_scalar(float x) {
    x = lane_min(x, kExpHi);
    x = lane_max(x, kExpLo);
    float fx = x * kLog2Ef + 0.5f;
    // x is clamped, so fx fits an int.
    const float t = static_cast<float>(static_cast<int32_t>(fx));
    // Subtracting 0.0f mirrors the vector form, where the masked-off lanes subtract zero.
    fx = t > fx ? t - 1.0f : t - 0.0f;
    x = x - fx * kExpC1;
    x = x - fx * kExpC2;
    const float z = x * x;
    float y = kExpP[0];
    for (int i = 1; i < 6; ++i) y = y * x + kExpP[i];
    y = y * z + x + 1.0f;
    const int32_t n = static_cast<int32_t>(fx);
    return y * float_of(static_cast<uint32_t>(n + 0x7f) << 23);
}

// Splits x into m * 2^e with m between about 0.707 and 1.414 and adds ln m to e * ln 2. For x = 10
// the mantissa 0.625 with e = 4 becomes 1.25 with e = 3, giving 0.2231 + 2.0794 = 2.3026.
__m128 log_ps(__m128 x) {
    // Taken before the clamp, which would hide zero and negative inputs.
    const __m128 invalid = _mm_cmple_ps(x, _mm_setzero_ps());
    // Raises subnormals to the smallest normal number, because the exponent extraction below needs
    // a normalised mantissa.
    x = _mm_max_ps(x, set1_bits(0x00800000u));
    __m128i emm0 = _mm_srli_epi32(_mm_castps_si128(x), 23);
    x = _mm_and_ps(x, set1_bits(0x807FFFFFu));
    x = _mm_or_ps(x, set1(0.5f));
    emm0 = _mm_sub_epi32(emm0, _mm_set1_epi32(0x7f));
    __m128 e = _mm_add_ps(_mm_cvtepi32_ps(emm0), set1(1.0f));
    // Mantissas below sqrt(0.5) are doubled and e lowered by one; adding x again after subtracting
    // 1 gives 2x - 1 without a branch.
    const __m128 mask = _mm_cmplt_ps(x, set1(kSqrtHf));
    const __m128 tmp = _mm_and_ps(x, mask);
    x = _mm_sub_ps(x, set1(1.0f));
    e = _mm_sub_ps(e, _mm_and_ps(set1(1.0f), mask));
    x = _mm_add_ps(x, tmp);
    const __m128 z = _mm_mul_ps(x, x);
    __m128 y = set1(kLogP[0]);
    for (int i = 1; i < 9; ++i) y = _mm_add_ps(_mm_mul_ps(y, x), set1(kLogP[i]));
    y = _mm_mul_ps(_mm_mul_ps(y, x), z);
    // The small part of e * ln 2 joins the polynomial first and the large part comes last, so the
    // low bits are not lost early.
    y = _mm_add_ps(y, _mm_mul_ps(e, set1(kLogQ1)));
    y = _mm_sub_ps(y, _mm_mul_ps(z, set1(0.5f)));
    x = _mm_add_ps(_mm_add_ps(x, y), _mm_mul_ps(e, set1(kLogQ2)));
    return _mm_or_ps(x, invalid);
}

float log_ps_scalar(float x) {
    const bool invalid = x <= 0.0f;
    x = lane_max(x, float_of(0x00800000u));
    const uint32_t b = bits_of(x);
    const int32_t biased = static_cast<int32_t>(b >> 23);
    x = float_of((b & 0x807FFFFFu) | bits_of(0.5f));
    float e = static_cast<float>(biased - 0x7f) + 1.0f;
    if (x < kSqrtHf) {
        const float tmp = x;
        x = x - 1.0f;
        e = e - 1.0f;
        x = x + tmp;
    } else {
        x = x - 1.0f;
        e = e - 0.0f;
        x = x + 0.0f;
    }
    const float z = x * x;
    float y = kLogP[0];
    for (int i = 1; i < 9; ++i) y = y * x + kLogP[i];
    y = y * x * z;
    y = y + e * kLogQ1;
    y = y - z * 0.5f;
    x = x + y + e * kLogQ2;
    // The same all-ones NaN that OR-ing the mask produces in the vector form.
    return invalid ? float_of(0xFFFFFFFFu) : x;
}

__m128 sin_ps(__m128 x) {
    __m128 s;
    sincos_lanes(x, &s, nullptr);
    return s;
}

__m128 cos_ps(__m128 x) {
    __m128 c;
    sincos_lanes(x, nullptr, &c);
    return c;
}

void sincos_ps(__m128 x, __m128* s, __m128* c) { sincos_lanes(x, s, c); }

}  // namespace DX_SR::DNN
