/*
 * Lowers the energy floor to the lowest finite float, so no finite energy is raised.
 */
#include "frontend/feature/fbank_extractor.h"

#include <cfloat>

namespace yk_asr_feature {

fbank_extractor::fbank_extractor() : static_frame_extractor(1, true) {
    set_energy_floor(-FLT_MAX);
}

}  // namespace yk_asr_feature
