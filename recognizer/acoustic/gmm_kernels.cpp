/*
 * Scores blocks of feature frames against one Gaussian mixture with x86 vector instructions.
 * gmm_block_vector picks a function table by lane count, and run_tiles cuts the frames into tiles
 * and calls the table entry of the matching width. A tile function first writes one log score per
 * component and frame into the caller's scratch, then reduces each frame's scores to their maximum
 * and a sum of exponentials, and finish_tile turns those into the final log scores. Scratch is
 * overwritten by each tile and nothing else is kept between calls. On other processors the entry
 * point does nothing.
 */
#include "recognizer/acoustic/gmm_kernels.h"

#include <cstddef>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
// GCC 12's AVX-512 intrinsics pass an undefined vector as the unmasked source, which
// -Wmaybe-uninitialized reports inside every caller.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#endif

namespace DX_SR {

#if defined(__x86_64__) || defined(__i386__)
namespace {

// Cephes-style exp for arguments at or below 0 (scores less their maximum); the clamp
// keeps 2^n a normal float, and anything below it is far under the float sum's ulp.
constexpr float kExpFloor = -87.0f;
// The exponential splits x into n · ln 2 + r with whole n, so that e^x = 2^n · e^r and the
// polynomial has to cover only small r.
constexpr float kLog2e = 1.44269504088896341f;
// ln 2 is split in two. The high part is 355/512, short enough that n times it is exact in a float
// for the small n used here; the low part then restores the missing digits.
constexpr float kLn2Hi = 0.693359375f;
constexpr float kLn2Lo = -2.12194440e-4f;
// Coefficients from the highest power down, for e^r ≈ 1 + r + r² · P(r). The last one is close to
// 1/2 and the one before it to 1/6, as in the Taylor series.
constexpr float kP0 = 1.9875691500e-4f, kP1 = 1.3981999507e-3f, kP2 = 8.3334519073e-3f;
constexpr float kP3 = 4.1665795894e-2f, kP4 = 1.6666665459e-1f, kP5 = 5.0000001201e-1f;

// Enables AVX2 and FMA for single functions, without needing the whole file built for them.
// Functions marked this way are inlined, so their callers must carry the same target.
#define YK_AVX2 __attribute__((target("avx2,fma"), always_inline))

// 128-bit and 256-bit lanes with FMA: the same scoring code at either width.
struct Lanes4 {
    using V = __m128;
    static constexpr int kWidth = 4;
    YK_AVX2 static V load(const float* p) { return _mm_load_ps(p); }
    YK_AVX2 static V loadu(const float* p) { return _mm_loadu_ps(p); }
    YK_AVX2 static void storeu(float* p, V v) { _mm_storeu_ps(p, v); }
    YK_AVX2 static V set1(float x) { return _mm_set1_ps(x); }
    YK_AVX2 static V bcast(const float* p) { return _mm_broadcast_ss(p); }
    YK_AVX2 static V zero() { return _mm_setzero_ps(); }
    YK_AVX2 static V add(V a, V b) { return _mm_add_ps(a, b); }
    YK_AVX2 static V sub(V a, V b) { return _mm_sub_ps(a, b); }
    YK_AVX2 static V mul(V a, V b) { return _mm_mul_ps(a, b); }
    YK_AVX2 static V max(V a, V b) { return _mm_max_ps(a, b); }
    YK_AVX2 static V fmadd(V a, V b, V c) { return _mm_fmadd_ps(a, b, c); }
    YK_AVX2 static V fmsub(V a, V b, V c) { return _mm_fmsub_ps(a, b, c); }
    YK_AVX2 static V fnmadd(V a, V b, V c) { return _mm_fnmadd_ps(a, b, c); }
    YK_AVX2 static V round(V a) { return _mm_round_ps(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    // 2^n for whole n in the normal range.
    YK_AVX2 static V pow2(V n) {
        // Adds the exponent bias and shifts the result into the exponent field: n = −3 gives 124
        // << 23, which is 0.125. The smallest usable n is −126, whose biased exponent is 1.
        return _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(_mm_cvtps_epi32(n), _mm_set1_epi32(127)), 23));
    }
    // Folds the upper two lanes onto the lower two, then lane 1 onto lane 0: {1, 4, 3, 2} becomes
    // 3 and 4 in the low lanes, then 4.
    YK_AVX2 static float hmax(V m) {
        m = _mm_max_ps(m, _mm_movehl_ps(m, m));
        m = _mm_max_ss(m, _mm_shuffle_ps(m, m, 1));
        return _mm_cvtss_f32(m);
    }
    // Same folding as hmax with addition, so the order of summation is (0 + 2) + (1 + 3).
    YK_AVX2 static float hsum(V s) {
        s = _mm_add_ps(s, _mm_movehl_ps(s, s));
        s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
        return _mm_cvtss_f32(s);
    }
};

// Mirrors Lanes4 name by name, since exp_lanes and tile_avx2 are compiled against either type; an
// operation those templates use must exist in both.
struct Lanes8 {
    using V = __m256;
    static constexpr int kWidth = 8;
    YK_AVX2 static V load(const float* p) { return _mm256_load_ps(p); }
    YK_AVX2 static V loadu(const float* p) { return _mm256_loadu_ps(p); }
    YK_AVX2 static void storeu(float* p, V v) { _mm256_storeu_ps(p, v); }
    YK_AVX2 static V set1(float x) { return _mm256_set1_ps(x); }
    YK_AVX2 static V bcast(const float* p) { return _mm256_broadcast_ss(p); }
    YK_AVX2 static V zero() { return _mm256_setzero_ps(); }
    YK_AVX2 static V add(V a, V b) { return _mm256_add_ps(a, b); }
    YK_AVX2 static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
    YK_AVX2 static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    YK_AVX2 static V max(V a, V b) { return _mm256_max_ps(a, b); }
    YK_AVX2 static V fmadd(V a, V b, V c) { return _mm256_fmadd_ps(a, b, c); }
    YK_AVX2 static V fmsub(V a, V b, V c) { return _mm256_fmsub_ps(a, b, c); }
    YK_AVX2 static V fnmadd(V a, V b, V c) { return _mm256_fnmadd_ps(a, b, c); }
    YK_AVX2 static V round(V a) { return _mm256_round_ps(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    YK_AVX2 static V pow2(V n) {
        return _mm256_castsi256_ps(
            _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(n), _mm256_set1_epi32(127)), 23));
    }
    // The upper 128 bits are folded onto the lower ones, which leaves a problem Lanes4 already
    // solves.
    YK_AVX2 static float hmax(V v) { return Lanes4::hmax(_mm_max_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1))); }
    YK_AVX2 static float hsum(V v) { return Lanes4::hsum(_mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1))); }
};

// Computes e^x per lane. For x = −1, n is round(−1.44) = −1, the remainder is −1 + 0.693 = −0.307,
// its exponential is 0.736, and scaling by 2^−1 gives 0.368.
template <class L>
__attribute__((target("avx2,fma"))) inline typename L::V exp_lanes(typename L::V x) {
    // At the floor of −87, n becomes −126, the last value pow2 can represent. Without the clamp a
    // far smaller score would wrap the exponent bits and give a wrong, possibly huge, term.
    x = L::max(x, L::set1(kExpFloor));
    const auto n = L::round(L::mul(x, L::set1(kLog2e)));
    // The high part goes first, while the subtraction is still exact; the low part then corrects
    // the small remainder.
    x = L::fnmadd(n, L::set1(kLn2Hi), x);
    x = L::fnmadd(n, L::set1(kLn2Lo), x);
    auto y = L::set1(kP0);
    y = L::fmadd(y, x, L::set1(kP1));
    y = L::fmadd(y, x, L::set1(kP2));
    y = L::fmadd(y, x, L::set1(kP3));
    y = L::fmadd(y, x, L::set1(kP4));
    y = L::fmadd(y, x, L::set1(kP5));
    y = L::fmadd(y, L::mul(x, x), L::add(x, L::set1(1.0f)));
    return L::mul(y, L::pow2(n));
}

// Cephes-style natural log of 8 values at or above 1 (sums whose largest term is 1).
YK_AVX2 inline __m256 log8(__m256 x) {
    // Inputs are at least 1, so the sign bit is clear and shifting the raw bits right by 23 leaves
    // the biased exponent alone.
    const __m256i bits = _mm256_castps_si256(x);
    // Subtracts 126 instead of the usual 127 because the mantissa is placed in [0.5, 1): 8 has
    // biased exponent 130 and becomes 0.5 · 2^4.
    __m256 e = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(126)));
    __m256 m = _mm256_castsi256_ps(
        _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi32(0x007fffff)), _mm256_set1_epi32(0x3f000000)));
    // m in [0.5, 1): below √½ take 2m − 1 and one less in the exponent, else m − 1.
    const __m256 small = _mm256_cmp_ps(m, _mm256_set1_ps(0.707106781186547524f), _CMP_LT_OQ);
    // For x = 1 the split gives e = 1 and m = 0.5. This step turns them into e = 0 and m = 0.5 − 1
    // + 0.5 = 0, so the logarithm is exactly 0 and a frame with one dominant component keeps its
    // maximum unchanged.
    e = _mm256_sub_ps(e, _mm256_and_ps(small, _mm256_set1_ps(1.0f)));
    m = _mm256_add_ps(_mm256_sub_ps(m, _mm256_set1_ps(1.0f)), _mm256_and_ps(small, m));
    const __m256 z = _mm256_mul_ps(m, m);
    __m256 y = _mm256_set1_ps(7.0376836292e-2f);
    y = _mm256_fmadd_ps(y, m, _mm256_set1_ps(-1.1514610310e-1f));
    y = _mm256_fmadd_ps(y, m, _mm256_set1_ps(1.1676998740e-1f));
    y = _mm256_fmadd_ps(y, m, _mm256_set1_ps(-1.2420140846e-1f));
    y = _mm256_fmadd_ps(y, m, _mm256_set1_ps(1.4249322787e-1f));
    y = _mm256_fmadd_ps(y, m, _mm256_set1_ps(-1.6668057665e-1f));
    y = _mm256_fmadd_ps(y, m, _mm256_set1_ps(2.0000714765e-1f));
    y = _mm256_fmadd_ps(y, m, _mm256_set1_ps(-2.4999993993e-1f));
    y = _mm256_fmadd_ps(y, m, _mm256_set1_ps(3.3333331174e-1f));
    y = _mm256_mul_ps(_mm256_mul_ps(y, m), z);
    // The small terms are gathered first and the large e · kLn2Hi is added last, which limits the
    // rounding error of the result.
    y = _mm256_fmadd_ps(e, _mm256_set1_ps(kLn2Lo), y);
    y = _mm256_fnmadd_ps(z, _mm256_set1_ps(0.5f), y);
    return _mm256_fmadd_ps(e, _mm256_set1_ps(kLn2Hi), _mm256_add_ps(m, y));
}

// Scores of a tile: the maxima plus the logs of the sums, one vector log for all frames.
YK_AVX2 inline void finish_tile(const float* max, const float* sum, int t_count, float* const* scores, int32_t out) {
    // Lanes past t_count stay at 1, whose logarithm is 0, so the vector log works on defined
    // values. A tile has at most six frames, which fits the eight lanes.
    alignas(32) float s[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    alignas(32) float l[8];
    for (int t = 0; t < t_count; ++t) s[t] = sum[t];
    _mm256_store_ps(l, log8(_mm256_load_ps(s)));
    for (int t = 0; t < t_count; ++t) scores[t][out] = max[t] + l[t];
}

// T frames against every lane group of one GMM: each group's values are loaded once per
// dimension and used by all T frames, whose accumulators are independent chains.
template <class L, int T>
__attribute__((target("avx2,fma"))) void tile_avx2(const float* packed, const float* norms, int32_t groups,
                                                   int32_t dim, const float* const* x, float* const* scores,
                                                   int32_t out, float* scratch) {
    constexpr int W = L::kWidth;
    using V = typename L::V;
    const V neg_half = L::set1(-0.5f);
    // Floor for component scores. It keeps minus infinity out of the second pass, where
    // subtracting an infinite maximum from itself would give NaN.
    const V low = L::set1(std::numeric_limits<float>::lowest());
    for (int32_t q = 0; q < groups; ++q) {
        // One group takes dim × 2 × W floats: 39 dimensions in 8 lanes take 624. The size_t cast
        // keeps the offset from overflowing 32 bits.
        const float* p = packed + static_cast<size_t>(q) * dim * 2 * W;
        V acc[T];
#pragma GCC unroll 8
        for (int t = 0; t < T; ++t) acc[t] = L::zero();
        for (int32_t d = 0; d < dim; ++d, p += 2 * W) {
            const V a = L::load(p);
            const V s = L::load(p + W);
#pragma GCC unroll 8
            for (int t = 0; t < T; ++t) {
                // With mean 3 and variance 4, s is 0.5 and a is 1.5. A feature of 5 gives 2.5 −
                // 1.5 = 1, the same as (5 − 3)² / 4.
                const V diff = L::fmsub(L::bcast(x[t] + d), s, a);
                acc[t] = L::fmadd(diff, diff, acc[t]);
            }
        }
        const V nq = L::load(norms + static_cast<size_t>(q) * W);
        // A distance that overflows gives minus infinity, and an infinite feature NaN in a
        // padding lane (∞ × 0): both count as log zero, as in the plain loop's log-add.
        // The score goes first: max returns its second operand when one is NaN.
#pragma GCC unroll 8
        for (int t = 0; t < T; ++t)
            L::storeu(scratch + (static_cast<size_t>(t) * groups + q) * W, L::max(L::fmadd(acc[t], neg_half, nq), low));
    }
    // Second pass, one frame at a time: scratch holds the groups × W component scores of frame t
    // in one run starting at t × groups × W. It is read unaligned because scratch has no alignment
    // requirement.
    float max[T], sum[T];
    for (int t = 0; t < T; ++t) {
        const float* v = scratch + static_cast<size_t>(t) * groups * W;
        V vm = L::loadu(v);
        for (int32_t q = 1; q < groups; ++q) vm = L::max(vm, L::loadu(v + q * W));
        max[t] = L::hmax(vm);
        // Taking the maximum out makes the largest term e^0 = 1, so the sum can neither vanish nor
        // overflow. Two components at −1000 would both underflow to 0 directly; here they sum to 2
        // and the score is −1000 + 0.693.
        const V mm = L::set1(max[t]);
        V acc = L::zero();
        for (int32_t q = 0; q < groups; ++q) acc = L::add(acc, exp_lanes<L>(L::sub(L::loadu(v + q * W), mm)));
        sum[t] = L::hsum(acc);
    }
    finish_tile(max, sum, T, scores, out);
}

// The steps of exp_lanes on 16 lanes, with the same constants and clamp.
__attribute__((target("avx512f,avx2,fma"))) inline __m512 exp_avx512(__m512 x) {
    x = _mm512_max_ps(x, _mm512_set1_ps(kExpFloor));
    const __m512 n = _mm512_roundscale_ps(_mm512_mul_ps(x, _mm512_set1_ps(kLog2e)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    x = _mm512_fnmadd_ps(n, _mm512_set1_ps(kLn2Hi), x);
    x = _mm512_fnmadd_ps(n, _mm512_set1_ps(kLn2Lo), x);
    __m512 y = _mm512_set1_ps(kP0);
    y = _mm512_fmadd_ps(y, x, _mm512_set1_ps(kP1));
    y = _mm512_fmadd_ps(y, x, _mm512_set1_ps(kP2));
    y = _mm512_fmadd_ps(y, x, _mm512_set1_ps(kP3));
    y = _mm512_fmadd_ps(y, x, _mm512_set1_ps(kP4));
    y = _mm512_fmadd_ps(y, x, _mm512_set1_ps(kP5));
    y = _mm512_fmadd_ps(y, _mm512_mul_ps(x, x), _mm512_add_ps(x, _mm512_set1_ps(1.0f)));
    // scalef multiplies by 2^n in one instruction, so the exponent bits need not be assembled by
    // hand as in pow2.
    return _mm512_scalef_ps(y, n);
}

// The two passes of tile_avx2 on 16 lanes, with the same scratch layout. A change to the scoring
// rule must be made in both, or scores would depend on the processor.
template <int T>
__attribute__((target("avx512f,avx2,fma"))) void tile_avx512(const float* packed, const float* norms, int32_t groups,
                                                             int32_t dim, const float* const* x, float* const* scores,
                                                             int32_t out, float* scratch) {
    constexpr int W = 16;
    const __m512 neg_half = _mm512_set1_ps(-0.5f);
    const __m512 low = _mm512_set1_ps(std::numeric_limits<float>::lowest());
    for (int32_t q = 0; q < groups; ++q) {
        const float* p = packed + static_cast<size_t>(q) * dim * 2 * W;
        __m512 acc[T];
#pragma GCC unroll 8
        for (int t = 0; t < T; ++t) acc[t] = _mm512_setzero_ps();
        for (int32_t d = 0; d < dim; ++d, p += 2 * W) {
            const __m512 a = _mm512_load_ps(p);
            const __m512 s = _mm512_load_ps(p + W);
#pragma GCC unroll 8
            for (int t = 0; t < T; ++t) {
                const __m512 diff = _mm512_fmsub_ps(_mm512_set1_ps(x[t][d]), s, a);
                acc[t] = _mm512_fmadd_ps(diff, diff, acc[t]);
            }
        }
        const __m512 nq = _mm512_load_ps(norms + static_cast<size_t>(q) * W);
        // Log zero for an overflowing distance or a NaN lane, as in tile_avx2.
#pragma GCC unroll 8
        for (int t = 0; t < T; ++t)
            _mm512_storeu_ps(scratch + (static_cast<size_t>(t) * groups + q) * W,
                             _mm512_max_ps(_mm512_fmadd_ps(acc[t], neg_half, nq), low));
    }
    float max[T], sum[T];
    for (int t = 0; t < T; ++t) {
        const float* v = scratch + static_cast<size_t>(t) * groups * W;
        __m512 vm = _mm512_loadu_ps(v);
        for (int32_t q = 1; q < groups; ++q) vm = _mm512_max_ps(vm, _mm512_loadu_ps(v + q * W));
        max[t] = _mm512_reduce_max_ps(vm);
        const __m512 mm = _mm512_set1_ps(max[t]);
        __m512 acc = _mm512_setzero_ps();
        for (int32_t q = 0; q < groups; ++q)
            acc = _mm512_add_ps(acc, exp_avx512(_mm512_sub_ps(_mm512_loadu_ps(v + q * W), mm)));
        sum[t] = _mm512_reduce_add_ps(acc);
    }
    finish_tile(max, sum, T, scores, out);
}

using TileFn = void (*)(const float*, const float*, int32_t, int32_t, const float* const*, float* const*, int32_t,
                        float*);

// Whole tiles first, then one narrower tile for the frames left over.
void run_tiles(const TileFn* tiles, const float* packed, const float* norms, int32_t groups, int32_t dim,
               const float* const* frames, int32_t start, int32_t end, float* const* scores, int32_t out,
               float* scratch) {
    // An empty mixture sums to zero, so its score is log zero. The tile functions cannot take this
    // case, as they load the first group's scores unconditionally.
    if (groups <= 0) {
        for (int32_t t = start; t < end; ++t) scores[t][out] = std::numeric_limits<float>::lowest();
        return;
    }
    // Frames 0 to 13 run as two tiles of six, at 0 and 6, and one of two at 12. Advancing frames
    // and scores together keeps each tile's local index t on the right row.
    int32_t t = start;
    for (; end - t >= kGmmTile; t += kGmmTile)
        tiles[kGmmTile](packed, norms, groups, dim, frames + t, scores + t, out, scratch);
    // One to five frames remain here, so the null entry at index 0 is not reached.
    if (end > t) tiles[end - t](packed, norms, groups, dim, frames + t, scores + t, out, scratch);
}

static_assert(kGmmTile == 6, "the tile tables below list widths 1 to kGmmTile");
// The index is the number of frames the function scores at once; run_tiles relies on this when it
// looks up a width.
const TileFn kTiles4[] = {nullptr,
                          tile_avx2<Lanes4, 1>,
                          tile_avx2<Lanes4, 2>,
                          tile_avx2<Lanes4, 3>,
                          tile_avx2<Lanes4, 4>,
                          tile_avx2<Lanes4, 5>,
                          tile_avx2<Lanes4, 6>};
const TileFn kTiles8[] = {nullptr,
                          tile_avx2<Lanes8, 1>,
                          tile_avx2<Lanes8, 2>,
                          tile_avx2<Lanes8, 3>,
                          tile_avx2<Lanes8, 4>,
                          tile_avx2<Lanes8, 5>,
                          tile_avx2<Lanes8, 6>};
const TileFn kTilesAvx512[] = {nullptr,          tile_avx512<1>, tile_avx512<2>, tile_avx512<3>,
                               tile_avx512<4>,   tile_avx512<5>, tile_avx512<6>};

}  // namespace

void gmm_block_vector(const float* packed, const float* norms, int32_t groups, int32_t lanes, int32_t dim,
                      const float* const* frames, int32_t start, int32_t end, float* const* scores, int32_t out,
                      float* scratch) {
    // The lane count must be the one the values were packed with, since it fixes the stride within
    // a group. Anything other than 16 or 8 is treated as 4.
    const TileFn* tiles = lanes == 16 ? kTilesAvx512 : lanes == 8 ? kTiles8 : kTiles4;
    run_tiles(tiles, packed, norms, groups, dim, frames, start, end, scores, out, scratch);
}

#else

// Without x86 vector instructions nothing is written, so scores keep whatever they held; callers
// need another scorer there.
void gmm_block_vector(const float*, const float*, int32_t, int32_t, int32_t, const float* const*, int32_t, int32_t,
                      float* const*, int32_t, float*) {}

#endif

}  // namespace DX_SR
