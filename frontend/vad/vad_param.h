#pragma once

#include <cstdint>
#include <string>

namespace yk_asr_audio_vad {

/// Every setting of one detector. The constructor sets the record defaults; the
/// detectors store the read defaults for missing keys (they differ for some fields).
/// Times in milliseconds, sizes in bytes.
struct vad_param_t {
    int32_t sample_rate = 16000;
    int32_t opt_spk_time = 20000;
    int32_t frame_byte_size = 0;
    int32_t frame_duration_ms = 20;
    int32_t online_max_spk_time = 50000;
    int32_t online_begin_win = 500;
    int32_t online_begin_confirm_time = 350;
    int32_t online_sil_timeout = 300;
    float online_energy_thresh = 10.0f;       // reported only
    float online_cross_zero_thresh = 0.01f;   // reported only
    int32_t online_maintain_dur_ms = 100;
    int32_t online_begin_window_ms = 150;
    int32_t online_speech_on_window_ms = 200;
    int32_t online_end_window_ms = 150;
    int32_t online_end_confirm_dur_ms = 120;
    int32_t online_begin_detect_dur_ms = 90;
    int32_t online_begin_padding_ms = 80;
    int32_t online_end_backtrace_ms = 100;
    int32_t online_rtcmode = 2;               // print-out only
    int32_t online_output_data_size = 1280;
    float online_end_sil_decrease_slope = -0.01f;
    int32_t offline_min_spk_time = 80;
    int32_t offline_max_spk_time = 60000;
    int32_t offline_min_nspk_time = 80;
    bool offline_remove_sil = true;
    int32_t offline_padding_btime = 100;
    int32_t offline_padding_etime = 100;
    int32_t offline_min_process_time = 1000;  // reported only
    int32_t offline_min_sil_time = 300;
    int32_t offline_max_sil_time = 1000;
    int32_t offline_rtcmode = 2;              // print-out only
    int32_t offline_seg_type = 1;             // 1 global, 0 local
    bool offline_smooth_spk_first = true;

    /// The printable fields, one "name:value" line each.
    std::string settings_text() const;
    /// Writes `settings_text()` to standard output.
    void print() const;
    /// Logs `settings_text()` at debug level, one entry a line. The detectors report
    /// their settings this way: a library must not write on its host's standard output.
    void log_settings() const;
};

}  // namespace yk_asr_audio_vad
