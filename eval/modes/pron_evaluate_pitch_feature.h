#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "eval/modes/stress_services.h"

namespace yk_asr_pronunciation_evaluate {

/// Energy and pitch frames of one handle from the feature library: frames of 14 floats
/// (12 cepstral values, energy, pitch), one per 10 ms. Results: 0 success, 1 failure.
/// One thread at a time.
class pron_evaluate_pitch_feature {
public:
    /// Values of one frame the stress detection reads.
    static constexpr std::size_t kFrameValues = 14;

    /// Uses the bound feature library.
    pron_evaluate_pitch_feature();
    explicit pron_evaluate_pitch_feature(std::shared_ptr<stress_feature_library> features);
    /// Releases its own feature handle (never stops the library).
    ~pron_evaluate_pitch_feature();
    pron_evaluate_pitch_feature(const pron_evaluate_pitch_feature&) = delete;
    pron_evaluate_pitch_feature& operator=(const pron_evaluate_pitch_feature&) = delete;

    /// Starts the library and opens an extractor of category `feature_name`: 100102
    /// (assigned) when the library cannot start, 100103 when no handle is given.
    int Init(const std::string& feature_name, const std::string& user_category);
    /// Releases the feature handle. The library itself keeps running: stopping it
    /// (FE_UInit) would stop it for every handle of the process.
    int UnInit();
    /// Extracts the frames of `bytes` of 16-bit PCM. On success `frames` points into the
    /// library's block (valid until the next extraction) and `count` holds the frame
    /// count. Fails when the block's frames are not kFrameValues floats wide.
    int feature_extract(const char* pcm, std::size_t bytes, float** frames, std::size_t* count);

private:
    std::shared_ptr<stress_feature_library> m_features;  // the library's calls
    stress_feature_library::handle_t m_feature_handle = nullptr;  // this object's extractor
};

}  // namespace yk_asr_pronunciation_evaluate
