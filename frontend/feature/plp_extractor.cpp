/*
 * Configures the shared static frame stage and sets its energy floor to -1.
 */
#include "frontend/feature/plp_extractor.h"

namespace yk_asr_feature {

plp_extractor::plp_extractor() : static_frame_extractor(0, false) {
    set_energy_floor(-1.0f);
}

}  // namespace yk_asr_feature
