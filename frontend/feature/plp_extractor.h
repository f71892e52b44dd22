#pragma once

#include "frontend/feature/static_frame_extractor.h"

namespace yk_asr_feature {

/// PLP frames: cepstra C1 … Cn (liftered and scaled), then C0 scaled. A frame
/// without a valid predictor repeats the previous frame as it was emitted.
class plp_extractor : public static_frame_extractor {
public:
    /// Energy floor -1.0 (not used by PLP frames).
    plp_extractor();
};

}  // namespace yk_asr_feature
