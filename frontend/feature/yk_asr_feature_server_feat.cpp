/*
 * Passes ready-made feature frames through, cutting the byte stream at frame borders. init fixes
 * the frame size, extract appends its input to m_partial and hands out the whole frames, and reset
 * drops the rest.
 */
#include "frontend/feature/yk_asr_feature_server_feat.h"

#include "base/logger.h"
#include "frontend/feature/feature_settings.h"

namespace yk_asr_feature {

bool yk_asr_feature_server_feat::init(base_tools::configure& builtin, base_tools::configure* user) {
    feature_settings s(builtin, user);
    s.required("feature_size", feature_size_, "yk_asr_feature_server_feat read configure failed, must define feature_dim");
    s.required("frame_step", frame_step_, "yk_asr_feature_server_feat read configure failed, must define frame_win_mtm");
    s.required("frame_tm", frame_tm_, "yk_asr_feature_server_feat read configure failed, must define frame_mtm");
    s.required("sample_rate", sample_rate_, "yk_asr_feature_server_feat read configure failed, must define sample_rate");
    if (!s.ok()) return false;
    // extract divides by this size, so zero must not get through; the multiple of 4 keeps a frame
    // a whole number of 4-byte values.
    if (feature_size_ <= 0 || feature_size_ % 4 != 0) {
        YK_LOG(3, "yk_asr_feature_server_feat::init failed,feature_size %d is not a positive multiple of 4",
               feature_size_);
        return false;
    }
    return true;
}

bool yk_asr_feature_server_feat::extract(const std::string& input, std::string& output, bool) {
    m_partial += input;
    // Rounds down to whole frames: with 160-byte frames, 400 collected bytes give 320 out and
    // leave 80 waiting, whether or not the caller signals the end.
    const size_t whole = m_partial.size() / static_cast<size_t>(feature_size_) * feature_size_;
    output.assign(m_partial, 0, whole);
    m_partial.erase(0, whole);
    return true;
}

}  // namespace yk_asr_feature
