#pragma once

#include <string>
#include <vector>

#include "frontend/vad/webrtc_vad_api.h"
#include "frontend/vad/yk_corvath_asr_vad_frame_classifier.h"

namespace yk_asr_audio_vad {

/// "gmm_rtc": the WebRTC detector over 20 ms frames. Keys of its category: "stringent"
/// (required, aggressiveness 0-3) and "sample_rate" (optional). Scores are 1.0 for an
/// active frame, 0.0 otherwise (an error counts as inactive). A sub-frame remainder is
/// kept for the next block and dropped at the end of the recording or on reset.
class yk_corvath_asr_vad_gmm_webrtc_frame_classifier : public yk_corvath_asr_vad_frame_classifier {
public:
    yk_corvath_asr_vad_gmm_webrtc_frame_classifier() = default;
    ~yk_corvath_asr_vad_gmm_webrtc_frame_classifier() override;
    yk_corvath_asr_vad_gmm_webrtc_frame_classifier(const yk_corvath_asr_vad_gmm_webrtc_frame_classifier&) = delete;
    yk_corvath_asr_vad_gmm_webrtc_frame_classifier& operator=(
        const yk_corvath_asr_vad_gmm_webrtc_frame_classifier&) = delete;

    bool init(const char* cfg_path, const char* category) override;
    std::string get_name() const override { return "gmm_frame_classifier"; }
    int32_t type() const override { return 0; }
    int32_t reset() override;
    int32_t frame_mtm() const override { return m_frame_duration; }
    int32_t frame_win_mtm() const override { return m_frame_duration; }
    void set_sample_rate(int32_t sample_rate) override { m_sample_rate = sample_rate; }
    int32_t get_sample_rate() const override { return m_sample_rate; }
    bool score(const char* pcm, size_t bytes, bool is_end, std::vector<float>& scores) override;

private:
    size_t frame_bytes() const;

    VadInst* m_detector = nullptr;    // owned WebRTC instance
    int32_t m_mode = 2;               // aggressiveness, key "stringent"
    int32_t m_sample_rate = 16000;    // Hz
    int32_t m_frame_duration = 20;    // ms, fixed
    std::string m_pending;            // bytes of an incomplete frame from the last block
    std::vector<int16_t> m_frame;     // one frame's samples, aligned for WebRTC
};

}  // namespace yk_asr_audio_vad
