#pragma once

#include <cmath>
#include <concepts>
#include <limits>

namespace yk_decoder {

/// Truncates `v` toward zero into I, saturating at I's limits; NaN gives 0. Every
/// float-to-integer store of the library goes through this, so values outside the
/// destination's range never reach an undefined conversion.
template <std::integral I, std::floating_point F>
inline I saturate_trunc(F v) {
    if (!(v == v)) return 0;
    // Both limits are exact in F (powers of two, less one step for the top), so the
    // comparisons decide exactly which values are outside I.
    constexpr F kTop = static_cast<F>(std::numeric_limits<I>::max()) + F(1);
    constexpr F kBottom = static_cast<F>(std::numeric_limits<I>::min());
    if (v >= kTop) return std::numeric_limits<I>::max();
    if (v <= kBottom) return std::numeric_limits<I>::min();
    return static_cast<I>(v);
}

/// Rounds to the nearest integer, halves away from zero, in F's own precision.
template <std::floating_point F>
inline F round_half_away(F v) {
    return std::round(v);
}

}  // namespace yk_decoder
