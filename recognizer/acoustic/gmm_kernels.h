#pragma once

#include <cstdint>

namespace DX_SR {

/// Vector scoring of one diagonal-covariance GMM over a block of frames, with the
/// components in vector lanes (W = 8 for AVX2, 16 for AVX-512).
///
/// Layout of one GMM, prepared at load: `groups` = ceil(components / W) groups of W
/// lanes; group q holds, for d = 0 … dim − 1, W values a = mean × s followed by W values
/// s = √(1 / variance), so that (x − mean)² / variance = (x · s − a)², two fused
/// multiply-adds per value. `norms` holds groups × W log normalisers with the log weights
/// folded in. Padding lanes hold a = s = 0 and the lowest float as normaliser, so they
/// add nothing to the sum.
///
/// Writes log Σ_c exp(−0.5 · Σ_d (x_d · s_cd − a_cd)² + norm_c), the maximum taken out
/// before the exponentials, to scores[t][out] for every t in [start, end). `scratch`
/// must hold kGmmTile × groups × W floats. `packed` and `norms` must be 64-byte aligned.
/// Call only when the processor has the instructions (cpu_has_avx2_fma(),
/// cpu_has_avx512f()).
void gmm_block_avx2(const float* packed, const float* norms, int32_t groups, int32_t dim,
                    const float* const* frames, int32_t start, int32_t end, float* const* scores, int32_t out,
                    float* scratch);
void gmm_block_avx512(const float* packed, const float* norms, int32_t groups, int32_t dim,
                      const float* const* frames, int32_t start, int32_t end, float* const* scores, int32_t out,
                      float* scratch);

/// Frames scored together in one pass over a GMM's values.
constexpr int32_t kGmmTile = 6;

}  // namespace DX_SR
