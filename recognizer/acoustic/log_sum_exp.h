#pragma once

#include <cstdint>

namespace DX_SR {

/// ln Σ e^x[i] (natural logs) over the entries of x[0 .. n) that are not exactly 0: in
/// a frame's score buffer 0 marks an output not computed yet. The largest entry is
/// taken out before the exponentials, which run four at a time (SSE2, any x86-64), and
/// the terms are summed in double. Entries of −∞ or far below the largest add nothing.
/// Returns the lowest float when no entry counts or the largest is at or below it (log
/// zero), as a chain of Torch::logAdd from log zero would. Entries must not be NaN.
///
/// Against the long-double value the result is off by a few float roundings of the
/// result (the exponentials are good to about 2e-7 relative); a chain of logAdd
/// differs from it by up to about 1e-8 relative per dropped term.
float log_sum_exp_computed(const float* x, int32_t n);

}  // namespace DX_SR
