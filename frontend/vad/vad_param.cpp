/*
 * Turns the settings record into text once and sends it to standard output whole or to the log
 * line by line. Both outputs share settings_text(), so they cannot disagree; a setting appears
 * only if it has an add call there, and online_end_backtrace_ms, for one, has none.
 */
#include "frontend/vad/vad_param.h"

#include <cstdio>
#include <string>

#include "base/logger.h"

namespace yk_asr_audio_vad {

std::string vad_param_t::settings_text() const {
    std::string text;
    // Reused for each entry. Even the largest float, 39 digits before the point, fits with its
    // name; snprintf would cut a longer line and lose its newline.
    char line[96];
    // The format must match the field's type: %d for int32_t, %.3f for float, which varargs pass
    // as double.
    const auto add = [&](const char* format, auto value) {
        std::snprintf(line, sizeof line, format, value);
        text += line;
    };
    add("sample_rate:%d\n", sample_rate);
    add("opt_spk_time:%d\n", opt_spk_time);
    add("frame_byte_size: %d\n", frame_byte_size);
    add("frame_duration_ms: %d\n", frame_duration_ms);
    add("online_max_spk_time: %d\n", online_max_spk_time);
    add("online_begin_win: %d\n", online_begin_win);
    add("online_begin_confirm_time:%d\n", online_begin_confirm_time);
    add("online_sil_timeout: %d\n", online_sil_timeout);
    add("online_energy_thresh: %.3f\n", online_energy_thresh);
    add("online_cross_zero_thresh: %.3f\n", online_cross_zero_thresh);
    add("online_maintain_dur_ms: %d\n", online_maintain_dur_ms);
    add("online_begin_window_ms: %d\n", online_begin_window_ms);
    add("online_speech_on_window_ms: %d\n", online_speech_on_window_ms);
    add("online_end_window_ms: %d\n", online_end_window_ms);
    add("online_end_confirm_dur_ms: %d\n", online_end_confirm_dur_ms);
    add("online_begin_detect_dur_ms: %d\n", online_begin_detect_dur_ms);
    add("online_begin_padding_ms: %d\n", online_begin_padding_ms);
    add("online_rtcmode: %d\n", online_rtcmode);
    add("online_output_data_size: %d\n", online_output_data_size);
    add("offline_min_spk_time:%d\n", offline_min_spk_time);
    add("offline_max_spk_time:%d\n", offline_max_spk_time);
    add("offline_min_nspk_time:%d\n", offline_min_nspk_time);
    add("offline_remove_sil:%d\n", offline_remove_sil ? 1 : 0);
    add("offline_padding_btime:%d\n", offline_padding_btime);
    add("offline_padding_etime:%d\n", offline_padding_etime);
    add("offline_min_process_time:%d\n", offline_min_process_time);
    add("offline_min_sil_timout:%d\n", offline_min_sil_time);
    add("offline_rtcmode:%d\n", offline_rtcmode);
    return text;
}

void vad_param_t::print() const {
    std::fputs(settings_text().c_str(), stdout);
}

void vad_param_t::log_settings() const {
    const std::string text = settings_text();
    std::size_t at = 0;
    // Relies on every entry ending in a newline, since text after the last one would be dropped.
    // For "a:1\nb:2\n" it logs 0 to 3, then 4 to 7, and stops when the search from 8 finds
    // nothing.
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        YK_LOG(0, "vad setting %s", text.substr(at, end - at).c_str());
}

}  // namespace yk_asr_audio_vad
