#include "frontend/vad/vad_param.h"

#include <cstdio>

namespace yk_asr_audio_vad {

void vad_param_t::print() const {
    std::printf("sample_rate:%d\n", sample_rate);
    std::printf("opt_spk_time:%d\n", opt_spk_time);
    std::printf("frame_byte_size: %d\n", frame_byte_size);
    std::printf("frame_duration_ms: %d\n", frame_duration_ms);
    std::printf("online_max_spk_time: %d\n", online_max_spk_time);
    std::printf("online_begin_win: %d\n", online_begin_win);
    std::printf("online_begin_confirm_time:%d\n", online_begin_confirm_time);
    std::printf("online_sil_timeout: %d\n", online_sil_timeout);
    std::printf("online_energy_thresh: %.3f\n", online_energy_thresh);
    std::printf("online_cross_zero_thresh: %.3f\n", online_cross_zero_thresh);
    std::printf("online_maintain_dur_ms: %d\n", online_maintain_dur_ms);
    std::printf("online_begin_window_ms: %d\n", online_begin_window_ms);
    std::printf("online_speech_on_window_ms: %d\n", online_speech_on_window_ms);
    std::printf("online_end_window_ms: %d\n", online_end_window_ms);
    std::printf("online_end_confirm_dur_ms: %d\n", online_end_confirm_dur_ms);
    std::printf("online_begin_detect_dur_ms: %d\n", online_begin_detect_dur_ms);
    std::printf("online_begin_padding_ms: %d\n", online_begin_padding_ms);
    std::printf("online_rtcmode: %d\n", online_rtcmode);
    std::printf("online_output_data_size: %d\n", online_output_data_size);
    std::printf("offline_min_spk_time:%d\n", offline_min_spk_time);
    std::printf("offline_max_spk_time:%d\n", offline_max_spk_time);
    std::printf("offline_min_nspk_time:%d\n", offline_min_nspk_time);
    std::printf("offline_remove_sil:%d\n", offline_remove_sil ? 1 : 0);
    std::printf("offline_padding_btime:%d\n", offline_padding_btime);
    std::printf("offline_padding_etime:%d\n", offline_padding_etime);
    std::printf("offline_min_process_time:%d\n", offline_min_process_time);
    std::printf("offline_min_sil_timout:%d\n", offline_min_sil_time);
    std::printf("offline_rtcmode:%d\n", offline_rtcmode);
}

}  // namespace yk_asr_audio_vad
