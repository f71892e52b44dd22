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
/// result (the exponentials are good to about 2e-7 relative): at most 1.9e-6 on the
/// English kit's 5,126 state scores of real frames, where a float chain of logAdd loses
/// up to 7.9e-4 (terms rounded away one by one; bench/en_kit_bench.cpp measures both).
float log_sum_exp_computed(const float* x, int32_t n);

}  // namespace DX_SR
