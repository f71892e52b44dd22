#include "recognizer/acoustic/gmm_kernels.h"

#include <cmath>
#include <cstddef>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
// GCC 12's AVX-512 intrinsics pass an undefined vector as the unmasked source, which
// -Wmaybe-uninitialized reports inside every caller.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#endif

namespace DX_SR {

#if defined(__x86_64__) || defined(__i386__)
namespace {

// Cephes-style exp for arguments at or below 0 (scores less their maximum); the clamp
// keeps 2^n a normal float, and anything below it is far under the float sum's ulp.
constexpr float kExpFloor = -87.0f;
constexpr float kLog2e = 1.44269504088896341f;
constexpr float kLn2Hi = 0.693359375f;
constexpr float kLn2Lo = -2.12194440e-4f;
constexpr float kP0 = 1.9875691500e-4f, kP1 = 1.3981999507e-3f, kP2 = 8.3334519073e-3f;
constexpr float kP3 = 4.1665795894e-2f, kP4 = 1.6666665459e-1f, kP5 = 5.0000001201e-1f;

__attribute__((target("avx2,fma"))) inline __m256 exp_avx2(__m256 x) {
    x = _mm256_max_ps(x, _mm256_set1_ps(kExpFloor));
    const __m256 n = _mm256_round_ps(_mm256_mul_ps(x, _mm256_set1_ps(kLog2e)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    x = _mm256_fnmadd_ps(n, _mm256_set1_ps(kLn2Hi), x);
    x = _mm256_fnmadd_ps(n, _mm256_set1_ps(kLn2Lo), x);
    __m256 y = _mm256_set1_ps(kP0);
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(kP1));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(kP2));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(kP3));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(kP4));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(kP5));
    y = _mm256_fmadd_ps(y, _mm256_mul_ps(x, x), _mm256_add_ps(x, _mm256_set1_ps(1.0f)));
    const __m256i e = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(n), _mm256_set1_epi32(127)), 23);
    return _mm256_mul_ps(y, _mm256_castsi256_ps(e));
}

__attribute__((target("avx2,fma"))) inline float hmax_avx2(__m256 v) {
    __m128 m = _mm_max_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    m = _mm_max_ps(m, _mm_movehl_ps(m, m));
    m = _mm_max_ss(m, _mm_shuffle_ps(m, m, 1));
    return _mm_cvtss_f32(m);
}

__attribute__((target("avx2,fma"))) inline float hsum_avx2(__m256 v) {
    __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    s = _mm_add_ps(s, _mm_movehl_ps(s, s));
    s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
    return _mm_cvtss_f32(s);
}

// T frames against every lane group of one GMM: each group's values are loaded once per
// dimension and used by all T frames, whose accumulators are independent chains.
template <int T>
__attribute__((target("avx2,fma"))) void tile_avx2(const float* packed, const float* norms, int32_t groups,
                                                   int32_t dim, const float* const* x, float* const* scores,
                                                   int32_t out, float* scratch) {
    constexpr int W = 8;
    const __m256 neg_half = _mm256_set1_ps(-0.5f);
    for (int32_t q = 0; q < groups; ++q) {
        const float* p = packed + static_cast<size_t>(q) * dim * 2 * W;
        __m256 acc[T];
#pragma GCC unroll 8
        for (int t = 0; t < T; ++t) acc[t] = _mm256_setzero_ps();
        for (int32_t d = 0; d < dim; ++d, p += 2 * W) {
            const __m256 a = _mm256_load_ps(p);
            const __m256 s = _mm256_load_ps(p + W);
#pragma GCC unroll 8
            for (int t = 0; t < T; ++t) {
                const __m256 diff = _mm256_fmsub_ps(_mm256_broadcast_ss(x[t] + d), s, a);
                acc[t] = _mm256_fmadd_ps(diff, diff, acc[t]);
            }
        }
        const __m256 nq = _mm256_load_ps(norms + static_cast<size_t>(q) * W);
#pragma GCC unroll 8
        for (int t = 0; t < T; ++t)
            _mm256_storeu_ps(scratch + (static_cast<size_t>(t) * groups + q) * W, _mm256_fmadd_ps(acc[t], neg_half, nq));
    }
    for (int t = 0; t < T; ++t) {
        const float* v = scratch + static_cast<size_t>(t) * groups * W;
        __m256 vm = _mm256_loadu_ps(v);
        for (int32_t q = 1; q < groups; ++q) vm = _mm256_max_ps(vm, _mm256_loadu_ps(v + q * W));
        const float m = hmax_avx2(vm);
        const __m256 mm = _mm256_set1_ps(m);
        __m256 sum = _mm256_setzero_ps();
        for (int32_t q = 0; q < groups; ++q) sum = _mm256_add_ps(sum, exp_avx2(_mm256_sub_ps(_mm256_loadu_ps(v + q * W), mm)));
        scores[t][out] = m + std::log(hsum_avx2(sum));
    }
}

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
    return _mm512_scalef_ps(y, n);
}

template <int T>
__attribute__((target("avx512f,avx2,fma"))) void tile_avx512(const float* packed, const float* norms, int32_t groups,
                                                             int32_t dim, const float* const* x, float* const* scores,
                                                             int32_t out, float* scratch) {
    constexpr int W = 16;
    const __m512 neg_half = _mm512_set1_ps(-0.5f);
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
#pragma GCC unroll 8
        for (int t = 0; t < T; ++t)
            _mm512_storeu_ps(scratch + (static_cast<size_t>(t) * groups + q) * W, _mm512_fmadd_ps(acc[t], neg_half, nq));
    }
    for (int t = 0; t < T; ++t) {
        const float* v = scratch + static_cast<size_t>(t) * groups * W;
        __m512 vm = _mm512_loadu_ps(v);
        for (int32_t q = 1; q < groups; ++q) vm = _mm512_max_ps(vm, _mm512_loadu_ps(v + q * W));
        const float m = _mm512_reduce_max_ps(vm);
        const __m512 mm = _mm512_set1_ps(m);
        __m512 sum = _mm512_setzero_ps();
        for (int32_t q = 0; q < groups; ++q)
            sum = _mm512_add_ps(sum, exp_avx512(_mm512_sub_ps(_mm512_loadu_ps(v + q * W), mm)));
        scores[t][out] = m + std::log(_mm512_reduce_add_ps(sum));
    }
}

using TileFn = void (*)(const float*, const float*, int32_t, int32_t, const float* const*, float* const*, int32_t,
                        float*);

// Whole tiles first, then one narrower tile for the frames left over.
void run_tiles(const TileFn* tiles, const float* packed, const float* norms, int32_t groups, int32_t dim,
               const float* const* frames, int32_t start, int32_t end, float* const* scores, int32_t out,
               float* scratch) {
    if (groups <= 0) {
        for (int32_t t = start; t < end; ++t) scores[t][out] = std::numeric_limits<float>::lowest();
        return;
    }
    int32_t t = start;
    for (; end - t >= kGmmTile; t += kGmmTile)
        tiles[kGmmTile](packed, norms, groups, dim, frames + t, scores + t, out, scratch);
    if (end > t) tiles[end - t](packed, norms, groups, dim, frames + t, scores + t, out, scratch);
}

static_assert(kGmmTile == 6, "the tile tables below list widths 1 to kGmmTile");
const TileFn kTilesAvx2[] = {nullptr, tile_avx2<1>, tile_avx2<2>, tile_avx2<3>, tile_avx2<4>, tile_avx2<5>, tile_avx2<6>};
const TileFn kTilesAvx512[] = {nullptr,          tile_avx512<1>, tile_avx512<2>, tile_avx512<3>,
                               tile_avx512<4>,   tile_avx512<5>, tile_avx512<6>};

}  // namespace

void gmm_block_avx2(const float* packed, const float* norms, int32_t groups, int32_t dim, const float* const* frames,
                    int32_t start, int32_t end, float* const* scores, int32_t out, float* scratch) {
    run_tiles(kTilesAvx2, packed, norms, groups, dim, frames, start, end, scores, out, scratch);
}

void gmm_block_avx512(const float* packed, const float* norms, int32_t groups, int32_t dim,
                      const float* const* frames, int32_t start, int32_t end, float* const* scores, int32_t out,
                      float* scratch) {
    run_tiles(kTilesAvx512, packed, norms, groups, dim, frames, start, end, scores, out, scratch);
}

#else

void gmm_block_avx2(const float*, const float*, int32_t, int32_t, const float* const*, int32_t, int32_t,
                    float* const*, int32_t, float*) {}
void gmm_block_avx512(const float*, const float*, int32_t, int32_t, const float* const*, int32_t, int32_t,
                      float* const*, int32_t, float*) {}

#endif

}  // namespace DX_SR
