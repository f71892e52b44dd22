/*
 * Connects the stress module's feature interface to the global FE_ functions. Handles and return
 * codes pass through, while extraction results are reduced to the three fields that stress
 * detection reads. Output arguments are checked and cleared before the library is called.
 */
#include "eval/modes/stress_feature_binding.h"

#include "base/logger.h"
#include "frontend/feature/yk_asr_feature.h"

namespace yk_asr_pronunciation_evaluate {

int stress_feature_binding::FE_Init() { return ::FE_Init(); }

int stress_feature_binding::FE_GetHandle(handle_t* out, const char* feature_name, const char* user_config_path,
                                         const char* user_category) {
    // Cleared before the name check, so a caller that fails here holds null and not an old handle.
    if (out == nullptr) return 1;
    *out = nullptr;
    if (feature_name == nullptr) {
        YK_LOG(3, "FE_GetHandle failed ,no feature name given");
        return 1;
    }
    return ::FE_GetHandle(out, feature_name, user_config_path, user_category);
}

int stress_feature_binding::FE_Reset(handle_t handle) { return ::FE_Reset(handle); }

int stress_feature_binding::FE_ExtractFeat(handle_t handle, const char* pcm, std::size_t bytes,
                                           stress_feat_block* out, int end) {
    if (out == nullptr) return 1;
    *out = stress_feat_block{};
    FeatData* data = nullptr;
    if (::FE_ExtractFeat(handle, pcm, bytes, &data, end) != 0) return 1;
    // A success without a block becomes a failure, so a 0 result means the fields below were
    // copied from a real block.
    if (data == nullptr) {
        YK_LOG(3, "FE_ExtractFeat failed ,no feature block handed out");
        return 1;
    }
    // frame_bytes is refreshed at every extraction; feat_size only when the handle opens.
    out->bytes_per_frame = data->frame_bytes;
    out->frame_count = data->frame_num;
    // Only the pointer is copied; the caller must not free the frames.
    out->frames = data->feat_data;
    return 0;
}

int stress_feature_binding::FE_ReleaseHandle(handle_t* handle) { return ::FE_ReleaseHandle(handle); }

int stress_feature_binding::FE_UInit() { return 0; }

}  // namespace yk_asr_pronunciation_evaluate
