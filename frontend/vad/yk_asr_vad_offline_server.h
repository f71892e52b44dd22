#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "frontend/vad/vad_param.h"
#include "frontend/vad/yk_corvath_asr_vad_frame_classifier.h"

namespace yk_asr_audio_vad {

/// One segment of an offline segmentation, in milliseconds. Types: 0 speech, 1
/// non-speech; inside the segmenter also 2 (a cut point) and 3 (none open yet).
struct VadSeg {
    uint64_t begin = 0;
    uint64_t end = 0;
    int32_t type = 0;
};

/// Writes "Print Res: \n" and one "BTM: %u ETM: %u TYPE: %d \n" per segment to stdout.
void Print(const std::vector<VadSeg>& segs);

/// Whole-recording segmenter: frame decisions become runs, short runs are smoothed
/// away, speech is grouped by the "global" or "local" strategy, long groups are split
/// and the boundaries adjusted. Only speech segments (type 0) are handed out.
class yk_asr_vad_offline_server {
public:
    yk_asr_vad_offline_server();
    ~yk_asr_vad_offline_server();
    yk_asr_vad_offline_server(const yk_asr_vad_offline_server&) = delete;
    yk_asr_vad_offline_server& operator=(const yk_asr_vad_offline_server&) = delete;

    /// Reads the offline keys and creates the classifier ("offline_frame_classifier.type",
    /// or `injected`). False (logged) on failure: paddings outside 0-10000 ms, a
    /// non-positive "offline_max_spk_time", an unusable frame duration.
    bool init(const char* cfg_path, const char* category,
              std::unique_ptr<yk_corvath_asr_vad_frame_classifier> injected = nullptr);
    void reset(bool flag = false);
    /// Segments `bytes` bytes of 16-bit PCM. *out points to *count segments owned by the
    /// segmenter, valid until the next call (null and 0 when none).
    bool segment(const char* pcm, size_t bytes, const VadSeg** out, size_t* count);

    void local_optimize_smooth_segs();
    void global_optimize_smooth_segs();
    void smooth_short_segs();
    void merge_continue_same_segs();
    void optmize_segs(int32_t first, int32_t last);
    void smooth_spk_segs(const VadSeg& seg, std::vector<VadSeg>& dst);
    void seg_time_process();
    /// Standard deviation of 16-bit samples.
    static float rms(const int16_t* samples, size_t count);

    const vad_param_t& param() const { return m_param; }
    /// The segment list being worked on (tests drive the steps through it).
    std::vector<VadSeg>& segments() { return m_segments; }
    void set_total_end(uint64_t end) { m_total_end = end; }

private:
    vad_param_t m_param;          // offline keys
    std::vector<VadSeg> m_segments;
    std::vector<VadSeg> m_work;   // scratch of the smoothing steps
    uint64_t m_total_end = 0;     // ms, end of the last raw segment
    std::unique_ptr<yk_corvath_asr_vad_frame_classifier> m_classifier;
    std::vector<float> m_scores;
};

}  // namespace yk_asr_audio_vad
