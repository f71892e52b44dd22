#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace yk_asr_audio_vad {

/// Cuts 16-bit PCM blocks into frames of a fixed duration and scores each frame; a score
/// above 0 means speech. Detectors own their classifier; tests inject scripted ones.
class yk_corvath_asr_vad_frame_classifier {
public:
    virtual ~yk_corvath_asr_vad_frame_classifier() = default;
    /// Reads the classifier's keys from `category` of the configuration file.
    virtual bool init(const char* cfg_path, const char* category);
    virtual std::string get_name() const;
    virtual int32_t type() const;
    /// Forgets the stream (adaptive state, held audio and frames).
    virtual int32_t reset();
    /// Frame duration in ms.
    virtual int32_t frame_mtm() const;
    /// Frame window in ms.
    virtual int32_t frame_win_mtm() const;
    virtual void set_sample_rate(int32_t sample_rate);
    virtual int32_t get_sample_rate() const;
    /// Replaces `scores` by one score per frame completed by this block (`bytes` bytes
    /// of 16-bit samples). `is_end` marks the recording's last block.
    virtual bool score(const char* pcm, size_t bytes, bool is_end, std::vector<float>& scores);
};

}  // namespace yk_asr_audio_vad
