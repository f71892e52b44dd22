#pragma once

// The phone aligner (the HSEG_ functions of recognizer/acoustic/aligner) as the stress
// module's aligner service. It is what stress objects use unless a test binds another one.

#include <cstddef>

#include "eval/modes/stress_services.h"

namespace yk_asr_pronunciation_evaluate {

/// Forwards each call to the HSEG_ function of the same name; HSEG_DecodeWave copies the
/// aligner's units (begin_ms, end_ms, mono) into the stress module's records. Stateless:
/// safe from any thread, with the aligner's own rule of one thread per handle.
class stress_aligner_binding final : public stress_aligner {
public:
    int HSEG_Init() override;
    int HSEG_GetHandle(handle_t* out, const char* config_path, const char* category) override;
    int HSEG_ReleaseHandle(handle_t* handle) override;
    int HSEG_DecodeWave(handle_t handle, const char* pcm, std::size_t bytes,
                        const std::vector<std::vector<std::string>>& phones,
                        std::vector<align_mono_t>& out) override;
};

}  // namespace yk_asr_pronunciation_evaluate
