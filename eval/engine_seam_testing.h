#pragma once

// Test hook of the engine seam. Not part of any deliverable's interface.

#include "eval/engine_seam.h"

namespace yk_asr_pronunciation_evaluate {

/// Makes `services` the ones that bases created from now on use; null restores the real
/// bindings. The object must outlive every base created while it is installed.
void set_engine_services(const engine_services* services);

}  // namespace yk_asr_pronunciation_evaluate
