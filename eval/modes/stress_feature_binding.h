#pragma once

// The feature library (the FE_ functions of frontend/feature) as the stress module's
// feature service. It is what stress objects use unless a test binds another one.

#include <cstddef>

#include "eval/modes/stress_services.h"

namespace yk_asr_pronunciation_evaluate {

/// Forwards each call to the FE_ function of the same name; FE_ExtractFeat copies the
/// library's FeatData head (bytes per frame, frame count, frames) into the block, the
/// frames staying owned by the library handle. Stateless: safe from any thread, with the
/// library's own rule of one thread per handle.
class stress_feature_binding final : public stress_feature_library {
public:
    int FE_Init() override;
    int FE_GetHandle(handle_t* out, const char* feature_name, const char* user_config_path,
                     const char* user_category) override;
    int FE_Reset(handle_t handle) override;
    int FE_ExtractFeat(handle_t handle, const char* pcm, std::size_t bytes, stress_feat_block* out,
                       int end) override;
    int FE_ReleaseHandle(handle_t* handle) override;
    /// Does nothing and returns 0: the library's FE_UInit would stop it for every user of
    /// the process (the aligner, the detector's classifier, the other handles).
    int FE_UInit() override;
};

}  // namespace yk_asr_pronunciation_evaluate
