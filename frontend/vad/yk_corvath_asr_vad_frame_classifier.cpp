/*
 * Supplies neutral defaults for classifiers that override only part of the interface: init()
 * succeeds, and durations and sample rate report -1, a frame duration the online server refuses.
 */
#include "frontend/vad/yk_corvath_asr_vad_frame_classifier.h"

namespace yk_asr_audio_vad {

bool yk_corvath_asr_vad_frame_classifier::init(const char*, const char*) { return true; }
std::string yk_corvath_asr_vad_frame_classifier::get_name() const { return "base_frame_classifier"; }
int32_t yk_corvath_asr_vad_frame_classifier::type() const { return 0; }
int32_t yk_corvath_asr_vad_frame_classifier::reset() { return 1; }
int32_t yk_corvath_asr_vad_frame_classifier::frame_mtm() const { return -1; }
int32_t yk_corvath_asr_vad_frame_classifier::frame_win_mtm() const { return -1; }
void yk_corvath_asr_vad_frame_classifier::set_sample_rate(int32_t) {}
int32_t yk_corvath_asr_vad_frame_classifier::get_sample_rate() const { return -1; }

// Ignores the audio and gives a single -1.0 per call, even for an empty block; not being above 0,
// it means no speech.
bool yk_corvath_asr_vad_frame_classifier::score(const char*, size_t, bool, std::vector<float>& scores) {
    scores.clear();
    scores.push_back(-1.0f);
    return true;
}

}  // namespace yk_asr_audio_vad
