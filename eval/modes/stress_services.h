#pragma once

// The two outside services that stress detection calls: the HMM phone aligner (the
// HSEG_ family) and the feature library (the FE_ family). Each is an interface so that
// either can be replaced alone (tests use fakes); the process-wide binding is what newly
// built stress objects use: the real FE_ functions (stress_feature_binding.h) and the
// real HSEG_ functions (stress_aligner_binding.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace yk_asr_pronunciation_evaluate {

/// One aligned unit: begin and end in milliseconds from the start of the given audio,
/// and the phone or silence ("sil") name.
struct align_mono_t {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    std::string name;
};

/// The phone aligner calls. Results: 0 success, 1 failure (the service logs why).
class stress_aligner {
public:
    using handle_t = void*;
    virtual ~stress_aligner() = default;
    /// Starts the library.
    virtual int HSEG_Init() = 0;
    /// Sets *out to null, then to a new aligner configured from `config_path` under
    /// `category`.
    virtual int HSEG_GetHandle(handle_t* out, const char* config_path, const char* category) = 0;
    /// Destroys the aligner and nulls *handle.
    virtual int HSEG_ReleaseHandle(handle_t* handle) = 0;
    /// Forced alignment of 16-bit PCM against `phones` (one list per word); `out` gets the
    /// units of the best path in time order (an optional leading "sil", then the phones).
    virtual int HSEG_DecodeWave(handle_t handle, const char* pcm, std::size_t bytes,
                                const std::vector<std::vector<std::string>>& phones,
                                std::vector<align_mono_t>& out) = 0;
};

/// What stress detection reads of a block of feature frames (the library's FeatData):
/// the frame width in bytes, the frame count and the frames (floats, frame after frame).
/// The frames belong to the library handle and stay valid until its next call.
struct stress_feat_block {
    std::int32_t bytes_per_frame = 0;
    std::int32_t frame_count = 0;
    float* frames = nullptr;
};

/// The feature library calls. Results: 0 success, 1 failure (the service logs why).
class stress_feature_library {
public:
    using handle_t = void*;
    virtual ~stress_feature_library() = default;
    /// Loads the library's built-in configuration once per process.
    virtual int FE_Init() = 0;
    /// Sets *out to null, then to an extractor of category `feature_name` (overlaid by
    /// `user_category` of `user_config_path` when a path is given).
    virtual int FE_GetHandle(handle_t* out, const char* feature_name, const char* user_config_path,
                             const char* user_category) = 0;
    /// Prepares the extractor for a new utterance.
    virtual int FE_Reset(handle_t handle) = 0;
    /// Feeds 16-bit PCM (`end` non-zero: the utterance ends) and hands out the block.
    virtual int FE_ExtractFeat(handle_t handle, const char* pcm, std::size_t bytes, stress_feat_block* out,
                               int end) = 0;
    /// Destroys the extractor and nulls *handle.
    virtual int FE_ReleaseHandle(handle_t* handle) = 0;
    /// Stops the library for the whole process; stress detection never calls it.
    virtual int FE_UInit() = 0;
};

/// The services newly built stress objects use. Safe from any thread; an object keeps
/// the services it was built with.
std::shared_ptr<stress_aligner> stress_aligner_service();
std::shared_ptr<stress_feature_library> stress_feature_service();
/// Binds other services (null: back to the default: the real feature library, the
/// real aligner).
void set_stress_aligner_service(std::shared_ptr<stress_aligner> aligner);
void set_stress_feature_service(std::shared_ptr<stress_feature_library> features);

}  // namespace yk_asr_pronunciation_evaluate
