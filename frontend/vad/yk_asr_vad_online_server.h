#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/circle_buffer.h"
#include "frontend/vad/vad_param.h"
#include "frontend/vad/yk_corvath_asr_vad_frame_classifier.h"

namespace yk_asr_audio_vad {

/// Streaming end-pointer: scores each block with its frame classifier, runs a
/// four-status frame machine over a history of per-frame speech flags, and hands out
/// the speech audio as byte-exact, contiguous copies of the input (with a lead-in
/// before the begin; the newest `online_end_backtrace_ms` held back while speech goes
/// on). Frames are the classifier's (`frame_mtm` ms); the frame counter is the only
/// clock. One thread at a time.
class yk_asr_vad_online_server {
public:
    /// Per-frame speech flags (1 speech, 0 not) of the newest `capacity` frames.
    class history_status_t {
    public:
        void init(uint64_t capacity);
        void reset();
        void insert(bool speech);
        /// Speech flags among the newest min(n, size) entries.
        int32_t track_status(int64_t n) const;

    private:
        std::vector<uint8_t> m_flags = std::vector<uint8_t>(5120, 0);  // ring of flags
        uint64_t m_head = 0;  // index of the oldest flag
        uint64_t m_size = 0;  // flags held
    };

    yk_asr_vad_online_server();
    virtual ~yk_asr_vad_online_server();
    yk_asr_vad_online_server(const yk_asr_vad_online_server&) = delete;
    yk_asr_vad_online_server& operator=(const yk_asr_vad_online_server&) = delete;

    /// A new end-pointer read from `category` of the configuration file; null (logged)
    /// on failure.
    static yk_asr_vad_online_server* instance(const char* cfg_path, const char* category);

    /// Reads the online keys and creates the classifier named by
    /// "online_frame_classifier.type"; an `injected` classifier replaces that one (its
    /// `init` still runs on the classifier category). False (logged) on failure, also
    /// for a classifier frame duration of 0 or less or longer than the history window.
    bool init(const char* cfg_path, const char* category,
              std::unique_ptr<yk_corvath_asr_vad_frame_classifier> injected = nullptr);
    /// Recomputes the derived values from the current settings and resets the stream.
    bool init_resource();
    /// Forgets the stream; the flag has no effect.
    void reset(bool flag = false);

    /// One block. Returns 5 on failure (null out pointers, code 100005), 2 when speech is
    /// in progress or ended in this call with audio handed out (*out / *out_bytes, valid
    /// until the next call; null and 0 when none), 0 when no speech is in progress.
    /// With is_end during speech everything still held is handed out.
    int32_t process(const char* pcm, uint64_t bytes, bool is_end, const char** out, uint64_t* out_bytes);
    /// One frame through the frame machine and the begin/end tests; the speech state.
    int32_t process(bool speech, bool last);
    void process_frame(bool speech);
    /// Moves audio from the ring to the output (begin_frame < 0: no begin).
    void output_data(int64_t begin_frame, int64_t end_frame, bool last);
    /// End-of-speech silence in ms after `speech_ms` of speech.
    int32_t dyn_siltime(int64_t speech_ms) const;
    int32_t get_begin_delay_time() const;
    /// Bytes of one block (one classifier frame).
    uint64_t get_frame_bytes_size() const { return m_block_size; }

    /// Run-time settings (each recomputes and resets the stream). `set_param` refuses a
    /// null/empty value, an unknown key, a value without a leading number and one out of
    /// range (milliseconds 0 to one hour, sizes 0 or more) (code 100005, nothing changed).
    bool set_param(const char* key, const char* value);
    void push_param();
    bool pop_param();
    bool reset_base_param();

    const vad_param_t& current_param() const { return m_param; }
    int32_t speech_state() const { return m_speech_state; }
    int32_t begin_back_frames() const { return m_begin_back_frames; }

private:
    int32_t process_block(const char* pcm, uint64_t bytes, bool is_end, const char** out, uint64_t* out_bytes);
    void hand_out(const char** out, uint64_t* out_bytes);
    void move_ring_to_output(uint64_t n);
    /// Bytes of the ring up to the end of the current frame.
    uint64_t ring_bytes_scored() const;

    std::unique_ptr<yk_corvath_asr_vad_frame_classifier> m_classifier;
    uint64_t m_history_window = 0;    // ms
    history_status_t m_history;
    vad_param_t m_param;              // settings in force
    vad_param_t m_base_param;         // as read at creation
    vad_param_t m_saved_param;        // as pushed
    int32_t m_prev_status = 0;
    int32_t m_cur_status = 0;
    int32_t m_speech_state = 0;       // 0 no speech, 2 speech
    int32_t m_frame_status = 0;       // frame machine, 0..3
    base_tools::circle_buffer m_ring; // input not yet handed out
    uint64_t m_ring_capacity = 0;     // bytes of the ring between calls (2 s of audio)
    std::string m_output;             // audio gathered for hand-out
    int64_t m_frame_counter = -1;
    uint64_t m_received = 0;          // bytes written to the ring since the reset
    int64_t m_speech_begin = 0;
    int64_t m_last_end = 0;
    int32_t m_begin_back_frames = 0;
    int64_t m_end_backtrace = 0;      // bytes
    bool m_begin_flag = false;
    bool m_handed = false;

    // Derived values (frames unless noted).
    uint64_t m_block_size = 0;        // bytes
    int64_t m_bytes_per_ms = 0;
    int64_t m_history_len = 0;
    int32_t m_begin_window = 0;
    int32_t m_begin_detect = 0;
    int32_t m_begin_win = 0;
    int32_t m_begin_confirm = 0;
    int32_t m_speech_on_window = 0;
    int32_t m_maintain = 0;
    int32_t m_end_window = 0;
    int32_t m_end_confirm = 0;
    std::vector<float> m_scores;      // scores of the current block
};

}  // namespace yk_asr_audio_vad
