/*
 * Wraps one extractor handle of the feature library and turns a buffer of PCM into energy and
 * pitch frames. Init starts the library and opens the handle, feature_extract then resets and uses
 * it for each buffer, and UnInit or the destructor gives it back. The handle is the state these
 * calls share: while it is null, extraction fails and releasing does nothing. The library's calls
 * report failure as 1, and the methods here pass on the same convention, the reverse of the mode
 * classes.
 */
#include "eval/modes/pron_evaluate_pitch_feature.h"

#include "base/logger.h"
#include "eval/error_code.h"

namespace yk_asr_pronunciation_evaluate {

pron_evaluate_pitch_feature::pron_evaluate_pitch_feature() : m_features(stress_feature_service()) {}

// A null library falls back to the bound one, so `m_features` can be called without a test as long
// as that service exists.
pron_evaluate_pitch_feature::pron_evaluate_pitch_feature(std::shared_ptr<stress_feature_library> features)
    : m_features(features ? std::move(features) : stress_feature_service()) {}

pron_evaluate_pitch_feature::~pron_evaluate_pitch_feature() { UnInit(); }

int pron_evaluate_pitch_feature::Init(const std::string& feature_name, const std::string& user_category) {
    // The library is started before the old handle is released, so when the start fails an
    // extractor opened earlier stays usable.
    if (m_features->FE_Init() == 1) {
        YK_LOG(3, "libfeature init failed");
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_PITCH_FEATURE_INIT;
        return 1;
    }
    UnInit();  // a second Init must not leak the first extractor
    // A call that reports no failure but leaves the handle null counts as failed too. The handle
    // is set back to null on this path, because that is how the other methods recognise that
    // nothing is open.
    if (m_features->FE_GetHandle(&m_feature_handle, feature_name.c_str(), nullptr, user_category.c_str()) ==
            1 ||
        m_feature_handle == nullptr) {
        YK_LOG(3, "libfeature get handle failed");
        m_feature_handle = nullptr;
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_PITCH_FEATURE_HANDLE;
        return 1;
    }
    return 0;
}

int pron_evaluate_pitch_feature::UnInit() {
    // Having no handle is a success, which lets Init, the destructor and a caller release in any
    // order and more than once.
    if (m_feature_handle == nullptr) return 0;
    const int rc = m_features->FE_ReleaseHandle(&m_feature_handle);
    // The handle is forgotten even when the release failed, so it is never released a second time
    // or used again.
    m_feature_handle = nullptr;
    if (rc == 1) {
        YK_LOG(3, "libfeature release handle failed");
        return 1;
    }
    return 0;
}

int pron_evaluate_pitch_feature::feature_extract(const char* pcm, std::size_t bytes, float** frames,
                                                 std::size_t* count) {
    if (m_feature_handle == nullptr) {
        YK_LOG(3, "feature_handle is NULL");
        return 1;
    }
    if (frames == nullptr || count == nullptr) {
        YK_LOG(3, "libfeature extract feature failed: no output given");
        return 1;
    }
    if (m_features->FE_Reset(m_feature_handle) == 1) {
        YK_LOG(3, "libfeature reset handle failed");
        return 1;
    }
    stress_feat_block block;
    if (m_features->FE_ExtractFeat(m_feature_handle, pcm, bytes, &block, 1) == 1) {
        YK_LOG(3, "libfeature extract feature failed");
        return 1;
    }
    // A negative count has to be caught here: the cast to size_t below would turn -1 into a huge
    // number of frames.
    if (block.frame_count < 0 || (block.frame_count > 0 && block.frames == nullptr)) {
        YK_LOG(3, "libfeature extract feature failed: invalid frame block (%d frames)", block.frame_count);
        return 1;
    }
    // Energy and pitch are read at values 12 and 13 of every frame.
    if (block.frame_count > 0 &&
        block.bytes_per_frame != static_cast<std::int32_t>(kFrameValues * sizeof(float))) {
        // The width must be 14 floats of 4 bytes, 56 bytes a frame, since the caller gets a bare
        // float pointer and steps through it by that width. An empty block is not checked for
        // width and succeeds with a count of 0.
        YK_LOG(3, "libfeature extract feature failed: %d bytes per frame, %u floats expected",
               block.bytes_per_frame, static_cast<unsigned>(kFrameValues));
        return 1;
    }
    *frames = block.frames;
    *count = static_cast<std::size_t>(block.frame_count);
    return 0;
}

}  // namespace yk_asr_pronunciation_evaluate
