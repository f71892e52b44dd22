#pragma once

#include <cstdint>

namespace DX_SR {

/// Vector scoring of one diagonal-covariance GMM over a block of frames, with the
/// components in vector lanes: `lanes` = 4 or 8 (AVX2+FMA) or 16 (AVX-512).
///
/// Layout of one GMM, prepared at load: `groups` = ceil(components / lanes) groups; group
/// q holds, for d = 0 … dim − 1, `lanes` values a = mean × s followed by `lanes` values
/// s = √(1 / variance), so that (x − mean)² / variance = (x · s − a)², two fused
/// multiply-adds per value. `norms` holds groups × lanes log normalisers with the log
/// weights folded in. Padding lanes hold a = s = 0 and the lowest float as normaliser, so
/// they add nothing to the sum.
///
/// Writes log Σ_c exp(−0.5 · Σ_d (x_d · s_cd − a_cd)² + norm_c), the maximum taken out
/// before the exponentials, to scores[t][out] for every t in [start, end); a component
/// score below the lowest float or NaN (a distance that overflows) counts as the lowest
/// float, so such a frame scores log zero as the plain loop does. `scratch`
/// must hold kGmmTile × groups × lanes floats; `packed` and `norms` must be aligned to
/// lanes × 4 bytes. Call only when the processor has the instructions: AVX2 and FMA
/// (cpu_has_avx2_fma()) for 4 and 8 lanes, AVX-512F (cpu_has_avx512f()) for 16.
void gmm_block_vector(const float* packed, const float* norms, int32_t groups, int32_t lanes, int32_t dim,
                      const float* const* frames, int32_t start, int32_t end, float* const* scores, int32_t out,
                      float* scratch);

/// Frames scored together in one pass over a GMM's values.
constexpr int32_t kGmmTile = 6;

}  // namespace DX_SR
