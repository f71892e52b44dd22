#pragma once

// The reference network builder's own error code, one per thread, apart from the
// evaluator's code. It starts at 0 on every thread.

namespace yk_asr_wfst_dyn_net {

constexpr int kDynNetInitFailed = 100000;    // alphabet or lexicon tree unusable
constexpr int kDynNetEmptyWords = 100003;    // a build was given no words
constexpr int kDynNetInvalidHandle = 100004; // no handle, or no place for one
constexpr int kDynNetCreateFailed = 100005;  // the builder could not be allocated
constexpr int kDynNetEmptyOutput = 100006;   // the build made no path

/// The calling thread's code.
int dyn_net_error_code();
/// Stores code as the calling thread's code.
void set_dyn_net_error_code(int code);

}  // namespace yk_asr_wfst_dyn_net
