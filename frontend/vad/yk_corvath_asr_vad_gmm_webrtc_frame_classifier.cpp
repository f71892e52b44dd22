/*
 * Cuts a stream of PCM bytes into 20 ms frames and turns the WebRTC detector's verdict on each
 * into a score. init reads the mode and rate, creates the detector and sizes the frame buffer, so
 * it must succeed before score gives any result. Blocks may have any length: bytes that do not
 * fill a frame wait in m_pending and open the first frame of the next block. reset clears that
 * remainder and restarts the detector with the same mode.
 */
#include "frontend/vad/yk_corvath_asr_vad_gmm_webrtc_frame_classifier.h"

#include <cstring>

#include "base/configure.h"
#include "base/logger.h"

namespace yk_asr_audio_vad {

namespace {
// Longest frame kept: 20 ms at 192 kHz; anything larger is a configuration error.
constexpr int32_t kMaxSampleRate = 192000;
}  // namespace

yk_corvath_asr_vad_gmm_webrtc_frame_classifier::~yk_corvath_asr_vad_gmm_webrtc_frame_classifier() {
    if (m_detector != nullptr) WebRtcVad_Free(m_detector);
}

// The division by 1000 comes before the multiplication by 20 ms: 16000 Hz gives 32 bytes per ms
// and 640 per frame, 11025 Hz gives 22 and 440.
size_t yk_corvath_asr_vad_gmm_webrtc_frame_classifier::frame_bytes() const {
    return static_cast<size_t>(m_frame_duration) * static_cast<size_t>(m_sample_rate * 2 / 1000);
}

bool yk_corvath_asr_vad_gmm_webrtc_frame_classifier::init(const char* cfg_path, const char* category) {
    base_tools::configure cfg;
    if (cfg_path == nullptr || !cfg.load_configure(cfg_path)) {
        YK_LOG(3, "libvad %s failed: read configure failed", "init");
        return false;
    }
    if (category != nullptr && category[0] != '\0' && !cfg.set_category(category)) {
        YK_LOG(3, "libvad %s failed: load configure failed, category : %s not exist !", "init", category);
        return false;
    }
    if (!cfg.get_prop("stringent", m_mode)) {
        YK_LOG(3, "%s failed, stringent property must specify ", "init");
        return false;
    }
    int32_t rate = 0;
    // Without this key the current rate stays, either the default or one given earlier through
    // set_sample_rate.
    if (cfg.get_prop("sample_rate", rate)) m_sample_rate = rate;
    // A rate below 500 Hz would make frames of no bytes.
    if (m_sample_rate < 500 || m_sample_rate > kMaxSampleRate) {
        YK_LOG(3, "%s failed, sample_rate %d not valid", "init", m_sample_rate);
        return false;
    }
    if (m_detector != nullptr) WebRtcVad_Free(m_detector);
    m_detector = WebRtcVad_Create();
    if (m_detector == nullptr) {
        YK_LOG(3, "%s failed, WebRtcVad_Create failed", "init");
        return false;
    }
    if (WebRtcVad_Init(m_detector) != 0 || WebRtcVad_set_mode(m_detector, m_mode) != 0) {
        YK_LOG(3, "%s failed, WebRtcVad mode %d not accepted", "init", m_mode);
        WebRtcVad_Free(m_detector);
        // Cleared so that the destructor does not free it again and score refuses to run.
        m_detector = nullptr;
        return false;
    }
    m_frame.assign(frame_bytes() / 2, 0);
    m_pending.clear();
    m_pending.reserve(frame_bytes());
    return true;
}

int32_t yk_corvath_asr_vad_gmm_webrtc_frame_classifier::reset() {
    if (m_detector != nullptr) {
        WebRtcVad_Init(m_detector);
        // WebRtcVad_Init puts the detector back to its default mode, so the configured one has to
        // be set again.
        WebRtcVad_set_mode(m_detector, m_mode);
    }
    m_pending.clear();
    YK_LOG(0, "rtc_mode: %d", m_mode);
    return 0;
}

bool yk_corvath_asr_vad_gmm_webrtc_frame_classifier::score(const char* pcm, size_t bytes, bool is_end,
                                                            std::vector<float>& scores) {
    scores.clear();
    if (pcm == nullptr) bytes = 0;
    const size_t frame = frame_bytes();
    if (m_detector == nullptr || frame == 0) return false;
    const size_t total = m_pending.size() + bytes;
    const size_t frames = total / frame;
    YK_LOG(0, "frame_data_bytes_size: %zu frame_num: %zu gmm handle:%p", bytes, frames,
           static_cast<void*>(m_detector));
    char* dst = reinterpret_cast<char*>(m_frame.data());
    size_t used = 0;  // bytes of the block consumed
    // At 16 kHz with 100 bytes held, a block of 1300 gives 1400 / 640 = 2 frames: the first takes
    // 540 new bytes, the second 640, and the last 120 are held.
    for (size_t f = 0; f < frames; ++f) {
        // The first frame may start in the held remainder.
        const size_t from_pending = f == 0 ? m_pending.size() : 0;
        if (from_pending != 0) std::memcpy(dst, m_pending.data(), from_pending);
        std::memcpy(dst + from_pending, pcm + used, frame - from_pending);
        used += frame - from_pending;
        const int active = WebRtcVad_Process(m_detector, m_sample_rate, m_frame.data(), frame / 2);
        scores.push_back(active == 1 ? 1.0f : 0.0f);
    }
    if (frames > 0) m_pending.clear();
    if (bytes > used) m_pending.append(pcm + used, bytes - used);
    if (is_end) m_pending.clear();
    return true;
}

}  // namespace yk_asr_audio_vad
