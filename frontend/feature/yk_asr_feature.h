#pragma once

// The feature library's plain-function interface (internal to the core library).
//
//   FE_Init();
//   void* h = nullptr;
//   FE_GetHandle(&h, "PLP_16k_E_P_14", nullptr, nullptr);
//   FE_Reset(h);
//   FeatData* block = nullptr;
//   FE_ExtractFeat(h, pcm, bytes, &block, 1);   // block->frame_num frames of
//                                               // block->feat_size / 4 floats
//   FE_ReleaseHandle(&h);
//
// Threading: FE_Init, FE_GetHandle, FE_UInit and FE_GetFeatTypes take one
// process-wide lock; one handle is used by one thread at a time, different handles
// may run in parallel. Every function returns 0 for success and 1 for failure
// (reasons are logged); no exception leaves them.

#include <cstddef>
#include <cstdint>

/// One block of feature frames, owned by its handle and valid until the next
/// FE_ExtractFeat or FE_ReleaseHandle on that handle (FE_Reset keeps it).
struct FeatData {
    int32_t feat_size;      ///< bytes per frame (4 x values), fixed when the handle opens
    int32_t sample_rate;    ///< Hz; -1 for "PostProc" categories
    int32_t frame_win_mtm;  ///< window length in ms; -1 for "PostProc"
    int32_t frame_mtm;      ///< frame shift in ms; -1 for "PostProc"
    int32_t frame_num;      ///< frames in the block; 0 when the call made none
    int32_t frame_bytes;    ///< bytes per frame again, refreshed at every extraction
    float* feat_data;       ///< frame after frame; null when frame_num is 0
};

/// Opaque handle of the feature library.
typedef void* FE_HANDLE;

extern "C" {

/// Loads the built-in configuration (once; 0 also when already loaded). 1 when
/// it does not parse.
int FE_Init();

/// Opens a handle on the built-in category `feature_name` (exact name). With a
/// user configuration path, that file is loaded and the keys of `user_category`
/// (its top level when null or empty) override the built-in ones. *handle is null
/// on failure.
int FE_GetHandle(FE_HANDLE* handle, const char* feature_name, const char* user_config_path,
                 const char* user_category);

/// Prepares the handle for a new recording.
int FE_Reset(FE_HANDLE handle);

/// Feeds `bytes` bytes (16-bit PCM, or frames for "Feat"/"PostProc") and stores
/// in *out the handle's block of the frames this call produced (*out is null on
/// failure). `is_end` non-zero marks the end of the recording.
int FE_ExtractFeat(FE_HANDLE handle, const char* data, size_t bytes, FeatData** out, int is_end);

/// out[0..3] = feat_size, sample_rate, frame_win_mtm, frame_mtm.
int FE_GetFeatParam(FE_HANDLE handle, int32_t out[4]);

/// Destroys the handle and nulls *handle.
int FE_ReleaseHandle(FE_HANDLE* handle);

/// Forgets the category names; FE_GetHandle fails until FE_Init runs again.
/// Handles already open stay usable. Always 0.
int FE_UInit();

/// The handle's category name (owned by the handle).
int FE_GetFeatType(FE_HANDLE handle, const char** name);

/// The library's list of category names (owned by the library, valid until the
/// next FE_UInit or reloading FE_Init). 1 with null and 0 when not initialised.
int FE_GetFeatTypes(const char*** names, size_t* count);

}  // extern "C"

namespace yk_asr_feature {
using ::FeatData;
}  // namespace yk_asr_feature
