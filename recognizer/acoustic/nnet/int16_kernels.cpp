/*
 * Does the fixed-point arithmetic of the network, where a stored integer stands for its value
 * times the matrix's magnitude. Product kernels first settle the magnitude of dst and the factor
 * for raw products, then add scaled products into 32-bit elements with saturation. LinearQuantize
 * narrows such results to 16 bits for further products; sigmoid and tanh write at magnitude 2048,
 * and softmax leaves fixed point for float. Magnitudes must therefore be right before a call,
 * since they decide the scaling. AVX2 and scalar row routines are picked by a processor check and
 * are written to give equal results.
 */
#include "recognizer/acoustic/nnet/int16_kernels.h"

#include <cmath>
#include <limits>
#include <string>

#include "recognizer/acoustic/nnet/cpu_features.h"
#include "recognizer/acoustic/nnet/matrix_util.h"
#include "recognizer/acoustic/nnet/nnet_error.h"
#include "recognizer/acoustic/nnet/saturate.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Guards the AVX2 code. Elsewhere the same names forward to the scalar routines, so the selection
// code compiles unchanged.
#define YK_NNET_X86 1
#endif

namespace yk_decoder {

namespace {

constexpr const char* kSource = "nnet/int16_kernels.cpp";

// Zeroing, scale and magnitude shared by the product kernels: returns the factor that
// brings one raw product to dst's magnitude.
float prepare_destination(Matrix<int32_t>& dst, float mag1, float mag2, int32_t beta, int32_t keep_mag) {
    // The callers add onto dst afterwards, so with beta 0 the old content has to be cleared here,
    // whichever magnitude is used.
    if (beta == 0) dst.SetZero();
    // dst keeps its magnitude and the products are scaled to it. With magnitudes 2048 and 4096 and
    // dst at 1024, a raw product of 8388608 stands for 1.0; the factor 1024 / 2048 / 4096 turns it
    // into 1024, which is 1.0 in dst.
    if (keep_mag == 1) return (dst.Mag() / mag1) / mag2;
    const float m = mag1 * mag2;
    if (beta == 1) {
        // Old content must be on the products' magnitude before raw products are added. With a
        // product magnitude of 8388608, a stored 512 at magnitude 1024 (0.5) corresponds to
        // 4194304.
        LinearQuantize<int32_t, int32_t>(dst, dst, dst.Mag(), m);
    } else {
        dst.SetMag(m);
    }
    return 1.0f;
}

// The sum is formed in single precision, so integers beyond 2^24 may be rounded: 16777217 is read
// as 16777216. The saturating conversion keeps a sum outside the 32-bit range from wrapping.
int32_t accumulate(int32_t old, float product) { return saturate_trunc<int32_t>(static_cast<float>(old) + product); }

int16_t requantize_one(int32_t x, float r) {
    // std::round takes halves away from zero: 1000 at r = 0.0625 is 62.5 and becomes 63, and -1000
    // becomes -63.
    const float y = std::round(static_cast<float>(x) * r);
    // The range tests must precede the cast, since converting an out-of-range float to int16_t is
    // undefined. The replacement values have to match the blends in requantize_row_avx2, or
    // results would depend on the processor and on an element's place in the row.
    if (y > 32767.0f) return 32766;
    if (y < -32768.0f) return -32767;
    // NaN fails both comparisons above and is the one value unequal to itself, so it is caught
    // here.
    if (!(y == y)) return 0;
    return static_cast<int16_t>(y);
}

using DotFn = void (*)(const int16_t*, const int16_t*, int32_t*, uint64_t);
using RequantizeFn = void (*)(const int32_t*, int16_t*, int32_t, float);
using MulElementsFn = void (*)(const int16_t*, const int16_t*, int32_t*, int32_t, float);

// Either routine may be returned because both sum modulo 2^32, where the order of additions does
// not affect the result.
DotFn dot_fn() { return cpu_has_avx2() ? dotprod_avx2 : dotprod_ref; }

}  // namespace

// --- dot product ---

void dotprod_ref(const int16_t* a, const int16_t* b, int32_t* out, uint64_t n) {
    // Unsigned arithmetic: the sum wraps modulo 2^32 like the vector lanes.
    uint32_t sum = static_cast<uint32_t>(*out);
    // The sum starts from the caller's *out, so a plain dot product needs it set to 0 first. A
    // single product of two 16-bit values is at most 2^30 and fits in int32_t; only the sum can
    // wrap.
    for (uint64_t i = 0; i < n; ++i)
        sum += static_cast<uint32_t>(static_cast<int32_t>(a[i]) * static_cast<int32_t>(b[i]));
    *out = static_cast<int32_t>(sum);
}

#ifdef YK_NNET_X86

namespace {

// Multiplies sixteen pairs and adds neighbours into eight 32-bit lanes. Four inputs of -32768 make
// a pair sum of 2^31, which wraps to the same bits as the unsigned scalar sum.
__attribute__((target("avx2"))) inline void macadd_avx2(const __m256i& a, const int16_t* b, __m256i& acc) {
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b))));
}

__attribute__((target("avx2"))) inline void step_avx2(const int16_t* a, const int16_t* b, __m256i& acc) {
    macadd_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)), b, acc);
}

}  // namespace

__attribute__((target("avx2"))) void dotprod_avx2(const int16_t* a, const int16_t* b, int32_t* out, uint64_t n) {
    __m256i acc = _mm256_setzero_si256();
    uint64_t i = 0;
    // The block sizes shrink so that each later loop runs at most once: n = 250 is taken as 128 +
    // 64 + 32 + 16, leaving 10 for the scalar tail. i does not pass n, so the unsigned n - i
    // cannot underflow.
    for (; n - i >= 128; i += 128)
        for (int k = 0; k < 8; ++k) step_avx2(a + i + 16 * k, b + i + 16 * k, acc);
    for (; n - i >= 64; i += 64)
        for (int k = 0; k < 4; ++k) step_avx2(a + i + 16 * k, b + i + 16 * k, acc);
    for (; n - i >= 32; i += 32)
        for (int k = 0; k < 2; ++k) step_avx2(a + i + 16 * k, b + i + 16 * k, acc);
    for (; n - i >= 16; i += 16) step_avx2(a + i, b + i, acc);
    uint32_t sum = static_cast<uint32_t>(*out);
    for (; i < n; ++i) sum += static_cast<uint32_t>(static_cast<int32_t>(a[i]) * static_cast<int32_t>(b[i]));
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), acc);
    // Lanes are folded as unsigned values, so wrapping is well defined and matches dotprod_ref
    // whatever the folding order.
    for (uint32_t lane : lanes) sum += lane;
    *out = static_cast<int32_t>(sum);
}

namespace {

// Truncation toward zero that saturates like saturate_trunc: the instruction gives
// 0x80000000 for NaN and for every out-of-range value.
__attribute__((target("avx2"))) inline __m256i saturate_trunc_avx2(__m256 v) {
    const __m256i t = _mm256_cvttps_epi32(v);
    // The largest int32_t has no exact float, so the test is against 2^31 itself. Values below the
    // range need no blend: 0x80000000 is already the smallest int32_t.
    const __m256 too_big = _mm256_cmp_ps(v, _mm256_set1_ps(2147483648.0f), _CMP_GE_OQ);
    const __m256 nan = _mm256_cmp_ps(v, v, _CMP_UNORD_Q);
    __m256i r = _mm256_blendv_epi8(t, _mm256_set1_epi32(std::numeric_limits<int32_t>::max()),
                                   _mm256_castps_si256(too_big));
    // Clears NaN lanes to 0.
    return _mm256_andnot_si256(_mm256_castps_si256(nan), r);
}

// roundf: truncate, then step away from zero when the dropped fraction is at least one
// half (the fraction y − trunc(y) is exact in float).
__attribute__((target("avx2"))) inline __m256 round_half_away_avx2(__m256 y) {
    // The instruction set has no rounding mode for halves away from zero, and adding 0.5 before
    // truncating fails for 0.49999997, whose sum rounds up to 1. Here -2.5 truncates to -2, the
    // fraction is 0.5, and a step of -1 gives -3.
    const __m256 t = _mm256_round_ps(y, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256 sign = _mm256_and_ps(y, _mm256_set1_ps(-0.0f));
    const __m256 frac = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), _mm256_sub_ps(y, t));
    // The comparison mask keeps or clears the bits of 1.0, so the step is 1 or 0 before it takes
    // the sign of y. For an infinite y the fraction is NaN, the comparison is false and y passes
    // through to the range blends.
    const __m256 step = _mm256_and_ps(_mm256_cmp_ps(frac, _mm256_set1_ps(0.5f), _CMP_GE_OQ), _mm256_set1_ps(1.0f));
    return _mm256_add_ps(t, _mm256_or_ps(step, sign));
}

}  // namespace

__attribute__((target("avx2"))) void requantize_row_avx2(const int32_t* in, int16_t* out, int32_t n, float r) {
    const __m256 vr = _mm256_set1_ps(r);
    const __m256 top = _mm256_set1_ps(32767.0f);
    const __m256 bottom = _mm256_set1_ps(-32768.0f);
    int32_t i = 0;
    for (; n - i >= 8; i += 8) {
        const __m256 x = _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)));
        __m256 y = round_half_away_avx2(_mm256_mul_ps(x, vr));
        const __m256 nan = _mm256_cmp_ps(y, y, _CMP_UNORD_Q);
        y = _mm256_blendv_ps(y, _mm256_set1_ps(32766.0f), _mm256_cmp_ps(y, top, _CMP_GT_OQ));
        y = _mm256_blendv_ps(y, _mm256_set1_ps(-32767.0f), _mm256_cmp_ps(y, bottom, _CMP_LT_OQ));
        // Zero times an infinite r is NaN; clearing those lanes gives 0 as in requantize_one. The
        // ordered comparisons above leave NaN lanes alone.
        y = _mm256_andnot_ps(nan, y);
        const __m256i q = _mm256_cvttps_epi32(y);
        // The values are already whole and within 16 bits, so conversion and packing lose nothing.
        // Packing the two 128-bit halves keeps element order, whereas the 256-bit pack works per
        // half and would interleave them.
        const __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
    }
    for (; i < n; ++i) out[i] = requantize_one(in[i], r);
}

__attribute__((target("avx2"))) void mul_elements_row_avx2(const int16_t* a, const int16_t* b, int32_t* dst,
                                                           int32_t n, float s) {
    const __m256 vs = _mm256_set1_ps(s);
    int32_t i = 0;
    for (; n - i >= 8; i += 8) {
        const __m256i va = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)));
        const __m256i vb = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
        // The 32-bit product of two 16-bit values is exact, so the first rounding is the
        // conversion to float, just as in the scalar tail.
        const __m256 p = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_mullo_epi32(vb, va)), vs);
        const __m256 old = _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), saturate_trunc_avx2(_mm256_add_ps(p, old)));
    }
    for (; i < n; ++i) {
        const float p = static_cast<float>(static_cast<int32_t>(b[i]) * static_cast<int32_t>(a[i])) * s;
        dst[i] = saturate_trunc<int32_t>(p + static_cast<float>(dst[i]));
    }
}

#else

void dotprod_avx2(const int16_t* a, const int16_t* b, int32_t* out, uint64_t n) { dotprod_ref(a, b, out, n); }
void requantize_row_avx2(const int32_t* in, int16_t* out, int32_t n, float r) { requantize_row_ref(in, out, n, r); }
void mul_elements_row_avx2(const int16_t* a, const int16_t* b, int32_t* dst, int32_t n, float s) {
    mul_elements_row_ref(a, b, dst, n, s);
}

#endif

void dotprod(const int16_t* a, const int16_t* b, int32_t* out, uint64_t n) { dot_fn()(a, b, out, n); }

void requantize_row_ref(const int32_t* in, int16_t* out, int32_t n, float r) {
    for (int32_t i = 0; i < n; ++i) out[i] = requantize_one(in[i], r);
}

void mul_elements_row_ref(const int16_t* a, const int16_t* b, int32_t* dst, int32_t n, float s) {
    for (int32_t i = 0; i < n; ++i) {
        const float p = static_cast<float>(static_cast<int32_t>(b[i]) * static_cast<int32_t>(a[i])) * s;
        dst[i] = saturate_trunc<int32_t>(p + static_cast<float>(dst[i]));
    }
}

// --- matrix kernels ---

void AddMatMat(Matrix<int32_t>& dst, const Matrix<int16_t>& v1, const Matrix<int16_t>& v2, int32_t beta,
               int32_t keep_mag) {
    YK_NNET_CHECK(kSource, v1.NumCols() == v2.NumCols());
    YK_NNET_CHECK(kSource, dst.NumRows() == v1.NumRows());
    YK_NNET_CHECK(kSource, dst.NumCols() == v2.NumRows());
    // Runs after the shape checks because it may already clear or rescale dst and change its
    // magnitude.
    const float s = prepare_destination(dst, v1.Mag(), v2.Mag(), beta, keep_mag);
    const DotFn dot = dot_fn();
    const uint64_t n = static_cast<uint64_t>(v1.NumCols());
    for (int32_t i = 0; i < v1.NumRows(); ++i) {
        const int16_t* a = v1.Row(i);
        int32_t* out = dst.Row(i);
        for (int32_t j = 0; j < v2.NumRows(); ++j) {
            // The dot routine adds to what it finds here, so d has to be reset for each pair.
            int32_t d = 0;
            dot(a, v2.Row(j), &d, n);
            // Saturation covers only this last addition. The dot product itself wraps, so the raw
            // sum must fit in 32 bits: two products of 32767 by 32767 make 2147352578 and fit, a
            // third does not.
            out[j] = accumulate(out[j], static_cast<float>(d) * s);
        }
    }
}

void AddMatMat(Matrix<int32_t>& dst, const Matrix<int16_t>& v1, const Matrix<int16_t>& v2, int32_t beta,
               int32_t keep_mag, const int32_t* pos) {
    YK_NNET_CHECK(kSource, v1.NumCols() == v2.NumCols());
    YK_NNET_CHECK(kSource, dst.NumRows() == v1.NumRows());
    YK_NNET_CHECK(kSource, dst.NumCols() == v2.NumRows());
    // Results below are stored rather than accumulated, and old content is neither cleared nor
    // rescaled, so adding to dst is not supported by this variant.
    YK_NNET_CHECK(kSource, beta == 0);
    float s = 1.0f;
    if (keep_mag == 1) {
        s = (dst.Mag() / v1.Mag()) / v2.Mag();
    } else {
        // This applies to the whole matrix, although columns with a zero flag keep numbers from
        // before. Callers must not read those columns as results of this call.
        dst.SetMag(v1.Mag() * v2.Mag());
    }
    const DotFn dot = dot_fn();
    const uint64_t n = static_cast<uint64_t>(v1.NumCols());
    for (int32_t i = 0; i < v1.NumRows(); ++i) {
        const int16_t* a = v1.Row(i);
        int32_t* out = dst.Row(i);
        for (int32_t j = 0; j < v2.NumRows(); ++j) {
            if (pos[j] == 0) continue;
            int32_t d = 0;
            dot(a, v2.Row(j), &d, n);
            out[j] = saturate_trunc<int32_t>(0.0f + static_cast<float>(d) * s);
        }
    }
}

void AddVecToRows(Matrix<int32_t>& dst, const Vector<int32_t>& v, int32_t alpha) {
    if (dst.NumCols() != v.Dim()) {
        // Prints both sizes before the check below, which must then fail because it tests the same
        // condition.
        nnet_report(kSource, __LINE__, "dst " + std::to_string(dst.NumCols()) + " " + std::to_string(v.Dim()));
        YK_NNET_CHECK(kSource, v.Dim() == dst.NumCols());
    }
    // Integers may be added only on a common magnitude. v is const here, so dst is the side that
    // gets rescaled.
    if (v.Mag() != dst.Mag()) LinearQuantize<int32_t, int32_t>(dst, dst, dst.Mag(), v.Mag());
    // Unsigned arithmetic makes overflow wrap instead of being undefined; unlike the product
    // kernels, nothing saturates here. An alpha of -1 becomes 2^32 - 1, and with v = 5 a row value
    // of 12 still ends as 7.
    const uint32_t ua = static_cast<uint32_t>(alpha);
    const int32_t* vd = v.Data();
    for (int32_t r = 0; r < dst.NumRows(); ++r) {
        int32_t* row = dst.Row(r);
        for (int32_t c = 0; c < dst.NumCols(); ++c)
            row[c] = static_cast<int32_t>(static_cast<uint32_t>(vd[c]) * ua + static_cast<uint32_t>(row[c]));
    }
}

void AddVecToRows(Matrix<int32_t>& dst, const Matrix<int32_t>& src, Vector<int32_t>& v, int32_t alpha) {
    dst.SetMag(src.Mag());
    dst.Resize(src.NumRows(), src.NumCols());
    YK_NNET_CHECK(kSource, v.Dim() == dst.NumCols());
    // A view destination that could not take src's shape must not be written past.
    YK_NNET_CHECK(kSource, src.NumRows() == dst.NumRows() && src.NumCols() == dst.NumCols());
    // Here dst takes its magnitude from src, so v is rescaled in place instead. The caller's
    // vector is changed, which is why it is not const.
    if (v.Mag() != dst.Mag()) LinearQuantize<int32_t, int32_t>(v, v, v.Mag(), dst.Mag());
    const uint32_t ua = static_cast<uint32_t>(alpha);
    const int32_t* vd = v.Data();
    for (int32_t r = 0; r < dst.NumRows(); ++r) {
        const int32_t* in = src.Row(r);
        int32_t* out = dst.Row(r);
        for (int32_t c = 0; c < dst.NumCols(); ++c)
            out[c] = static_cast<int32_t>(static_cast<uint32_t>(vd[c]) * ua + static_cast<uint32_t>(in[c]));
    }
}

void AddMatMatDiagVec(Matrix<int32_t>& dst, const Matrix<int32_t>& m1, const Vector<int32_t>& v2, int32_t beta,
                      int32_t keep_mag) {
    YK_NNET_CHECK(kSource, m1.NumCols() == v2.Dim());
    YK_NNET_CHECK(kSource, dst.NumRows() == m1.NumRows() && dst.NumCols() == v2.Dim());
    const float s = prepare_destination(dst, m1.Mag(), v2.Mag(), beta, keep_mag);
    const int32_t* vd = v2.Data();
    for (int32_t i = 0; i < m1.NumRows(); ++i) {
        const int32_t* in = m1.Row(i);
        int32_t* out = dst.Row(i);
        for (int32_t j = 0; j < m1.NumCols(); ++j) {
            const float p = (static_cast<float>(in[j]) * s) * static_cast<float>(vd[j]);
            // Adding in double keeps a large old value exact, since a double holds any int32_t,
            // whereas accumulate would first round it to single precision.
            out[j] = saturate_trunc<int32_t>(static_cast<double>(p) + static_cast<double>(out[j]));
        }
    }
}

void AddMatMatDiagVec(Matrix<int32_t>& dst, const Matrix<int16_t>& m1, const Vector<int16_t>& v2, int32_t beta,
                      int32_t keep_mag) {
    YK_NNET_CHECK(kSource, m1.NumCols() == v2.Dim());
    YK_NNET_CHECK(kSource, dst.NumRows() == m1.NumRows() && dst.NumCols() == v2.Dim());
    const float s = prepare_destination(dst, m1.Mag(), v2.Mag(), beta, keep_mag);
    const int16_t* vd = v2.Data();
    for (int32_t i = 0; i < m1.NumRows(); ++i) {
        const int16_t* in = m1.Row(i);
        int32_t* out = dst.Row(i);
        for (int32_t j = 0; j < m1.NumCols(); ++j) {
            // 16-bit inputs allow an exact integer product before any rounding; the 32-bit
            // overload has to multiply in float because its product could exceed 32 bits.
            const float p = static_cast<float>(static_cast<int32_t>(vd[j]) * static_cast<int32_t>(in[j]));
            out[j] = accumulate(out[j], p * s);
        }
    }
}

void AddMatMatElements(Matrix<int32_t>& dst, const Matrix<int32_t>& v1, const Matrix<int32_t>& v2, int32_t beta,
                       int32_t keep_mag) {
    YK_NNET_CHECK(kSource, v1.NumCols() == v2.NumCols() && v1.NumRows() == v2.NumRows());
    YK_NNET_CHECK(kSource, v1.NumRows() == dst.NumRows() && dst.NumCols() == v1.NumCols());
    const float s = prepare_destination(dst, v1.Mag(), v2.Mag(), beta, keep_mag);
    for (int32_t i = 0; i < v1.NumRows(); ++i) {
        const int32_t* a = v1.Row(i);
        const int32_t* b = v2.Row(i);
        int32_t* out = dst.Row(i);
        for (int32_t j = 0; j < v1.NumCols(); ++j)
            out[j] = accumulate(out[j], (static_cast<float>(a[j]) * s) * static_cast<float>(b[j]));
    }
}

void AddMatMatElements(Matrix<int32_t>& dst, const Matrix<int16_t>& v1, const Matrix<int16_t>& v2, int32_t beta,
                       int32_t keep_mag) {
    YK_NNET_CHECK(kSource, v1.NumCols() == v2.NumCols() && v1.NumRows() == v2.NumRows());
    YK_NNET_CHECK(kSource, v1.NumRows() == dst.NumRows() && dst.NumCols() == v1.NumCols());
    const float s = prepare_destination(dst, v1.Mag(), v2.Mag(), beta, keep_mag);
    // Chosen once for the whole matrix. Both routines do the same float steps in the same order,
    // so the choice affects speed, not results.
    const MulElementsFn row_fn = cpu_has_avx2() ? mul_elements_row_avx2 : mul_elements_row_ref;
    for (int32_t i = 0; i < v1.NumRows(); ++i) row_fn(v1.Row(i), v2.Row(i), dst.Row(i), v1.NumCols(), s);
}

void LinearQuantize(Matrix<int16_t>& dst, const Matrix<int32_t>& src, float from, float to) {
    // Checked again afterwards because a destination that is a view may be unable to take the new
    // shape.
    if (dst.NumRows() != src.NumRows() || dst.NumCols() != src.NumCols()) dst.Resize(src.NumRows(), src.NumCols());
    YK_NNET_CHECK(kSource, dst.NumRows() == src.NumRows() && dst.NumCols() == src.NumCols());
    // Values and magnitude are scaled by the same r, so the real numbers stay the same apart from
    // rounding. From 65536 to 16384, r is 0.25: a stored 1000 at magnitude 4096 becomes 250 at
    // 1024, both about 0.244.
    float r = to / from;
    float mag = src.Mag() * r;
    // An all-zero source has no largest value to map; its zeros keep a finite magnitude
    // instead of the infinite one that 0 × inf would turn into NaN downstream.
    const bool zero_source = !std::isfinite(r) || !std::isfinite(mag);
    if (zero_source) mag = src.Mag() * to;
    const RequantizeFn row_fn = cpu_has_avx2() ? requantize_row_avx2 : requantize_row_ref;
    for (int32_t i = 0; i < src.NumRows(); ++i) {
        if (zero_source) {
            const int32_t* in = src.Row(i);
            int16_t* out = dst.Row(i);
            // Zeros bypass the multiplication because r may be infinite here, and zero times
            // infinity is NaN.
            for (int32_t j = 0; j < src.NumCols(); ++j) out[j] = in[j] == 0 ? 0 : requantize_one(in[j], r);
        } else {
            row_fn(src.Row(i), dst.Row(i), src.NumCols(), r);
        }
    }
    dst.SetMag(mag);
    CompareMat(dst, src);
}

namespace {

// Fixed-point sigmoid at magnitude 2048, for either output width.
template <typename T>
void sigmoid_2048(Matrix<T>& dst, const Matrix<int32_t>& src) {
    YK_NNET_CHECK(kSource, src.NumRows() == dst.NumRows() && src.NumCols() == dst.NumCols());
    // Read before the loop and replaced only after it, so the 32-bit overload can also run with
    // dst and src being the same matrix.
    const float mag = src.Mag();
    for (int32_t i = 0; i < src.NumRows(); ++i) {
        const int32_t* in = src.Row(i);
        T* out = dst.Row(i);
        for (int32_t j = 0; j < src.NumCols(); ++j) {
            const float x = static_cast<float>(in[j]) / mag;
            // Truncates rather than rounds: x = 0 gives 1024, and x = 1 gives 1497.2, stored as
            // 1497. Results lie between 0 and 2048 and fit either output width.
            out[j] = saturate_trunc<T>(2048.0f / (std::exp(0.0f - x) + 1.0f));
        }
    }
    dst.SetMag(2048.0f);
}

}  // namespace

void ApplySigmoid(Matrix<int16_t>& dst, const Matrix<int32_t>& src) { sigmoid_2048(dst, src); }

void ApplySigmoid(Matrix<int32_t>& dst, const Matrix<int32_t>& src) { sigmoid_2048(dst, src); }

void ApplyTanh(Matrix<int16_t>& dst, const Matrix<int32_t>& src) {
    YK_NNET_CHECK(kSource, src.NumRows() == dst.NumRows() && src.NumCols() == dst.NumCols());
    const float mag = src.Mag();
    for (int32_t i = 0; i < src.NumRows(); ++i) {
        const int32_t* in = src.Row(i);
        int16_t* out = dst.Row(i);
        for (int32_t j = 0; j < src.NumCols(); ++j) {
            const float x = static_cast<float>(in[j]) / mag;
            // Beyond 10 the result is full scale, 2048 for 1.0. The cutoffs also keep the
            // exponentials from overflowing into a NaN quotient.
            if (x > 10.0f) {
                out[j] = 2048;
            } else if (x < -10.0f) {
                out[j] = -2048;
            } else {
                const float e = std::exp(x);
                const float f = std::exp(0.0f - x);
                // Truncation is toward zero, so opposite inputs give opposite outputs: x = 0.5
                // gives 946.4 and is stored as 946, and -0.5 as -946.
                out[j] = saturate_trunc<int16_t>(((e - f) * 2048.0f) / (e + f));
            }
        }
    }
    dst.SetMag(2048.0f);
}

void ApplySoftmax(Matrix<float>& dst, const Matrix<int32_t>& src) {
    YK_NNET_CHECK(kSource, src.NumRows() == dst.NumRows() && src.NumCols() == dst.NumCols());
    // Multiplying by the inverse magnitude turns stored integers back into real values.
    const float scale = 1.0f / src.Mag();
    const int32_t n = dst.NumCols();
    for (int32_t i = 0; i < src.NumRows(); ++i) apply_log_softmax_int2float(src.Row(i), dst.Row(i), n, scale);
}

// Converts the row into out and does all further work there, so in stays unchanged, unlike the
// float variant, which shifts its input.
void apply_log_softmax_int2float(const int32_t* in, float* out, const int32_t& n, const float& scale) {
    if (n <= 0) return;
    float mx = 1.17549435e-38f;
    float row_max = -std::numeric_limits<float>::infinity();
    for (int32_t i = 0; i < n; ++i) {
        out[i] = static_cast<float>(in[i]) * scale;
        if (out[i] > mx) mx = out[i];
        if (out[i] > row_max) row_max = out[i];
    }
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        out[i] = out[i] - mx;
        sum += std::exp(out[i]);
    }
    // With scale 1/2048, the inputs {-409600, -411648} are -200 and -201, and both exponentials
    // are 0 in float. Shifting by the maximum gives {0, -1} and final values {-0.3133, -1.3133}
    // instead of infinities.
    if (sum == 0.0f && std::isfinite(row_max)) {
        // Every exponential underflowed: the row lies far below zero. Shift it by its own
        // maximum, which the start value above kept out.
        const float shift = row_max - mx;
        sum = 0.0f;
        for (int32_t i = 0; i < n; ++i) {
            out[i] = out[i] - shift;
            sum += std::exp(out[i]);
        }
    }
    // The sum must be complete before this point, since each output is its shifted value less the
    // log of the whole row's sum.
    const float l = std::log(sum);
    for (int32_t i = 0; i < n; ++i) out[i] = out[i] - l;
}

}  // namespace yk_decoder
