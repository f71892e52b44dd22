#pragma once

#include "frontend/feature/static_frame_extractor.h"

namespace yk_asr_feature {

/// Filter-bank frames: num_chans log mel channels, then the log frame energy
/// (after DC removal; -1e10 for silence, raised to the energy floor).
class fbank_extractor : public static_frame_extractor {
public:
    /// No energy floor until set_energy_floor.
    fbank_extractor();
};

}  // namespace yk_asr_feature
