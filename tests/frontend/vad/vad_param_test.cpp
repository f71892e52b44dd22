/*
 * Pins the values of a default-constructed vad_param_t and the text its print() writes to standard
 * output. The tests share no state: one reads fields directly, the other sets one field and
 * compares the whole captured text. A changed default can break both, as sample_rate is checked in
 * each.
 */
#include "frontend/vad/vad_param.h"

#include <gtest/gtest.h>

#include <string>

using yk_asr_audio_vad::vad_param_t;

namespace {

// The record defaults, which differ from the defaults the detectors store for missing
// keys (400/30000 online, 200/500 offline...).
TEST(VadParam, RecordDefaults) {
    const vad_param_t p;
    EXPECT_EQ(p.sample_rate, 16000);
    EXPECT_EQ(p.opt_spk_time, 20000);
    EXPECT_EQ(p.online_begin_win, 500);
    EXPECT_EQ(p.online_begin_confirm_time, 350);
    EXPECT_EQ(p.online_speech_on_window_ms, 200);
    EXPECT_EQ(p.online_end_confirm_dur_ms, 120);
    EXPECT_EQ(p.offline_min_spk_time, 80);
    EXPECT_EQ(p.offline_min_nspk_time, 80);
    EXPECT_TRUE(p.offline_remove_sil);
    EXPECT_EQ(p.offline_padding_btime, 100);
    EXPECT_EQ(p.offline_seg_type, 1);
    EXPECT_FLOAT_EQ(p.online_end_sil_decrease_slope, -0.01f);
}

TEST(VadParam, PrintOut) {
    vad_param_t p;
    // 640 bytes are 320 samples of 16 bits, or 20 ms at 16000 Hz, in line with the
    // frame_duration_ms expected below.
    p.frame_byte_size = 640;
    testing::internal::CaptureStdout();
    p.print();
    const std::string text = testing::internal::GetCapturedStdout();
    // Compared as a whole, so the order of the lines, the uneven spacing after the colons and the
    // three decimals all count. offline_seg_type and online_end_sil_decrease_slope are not part of
    // the text.
    const std::string expected =
        "sample_rate:16000\nopt_spk_time:20000\nframe_byte_size: 640\nframe_duration_ms: 20\n"
        "online_max_spk_time: 50000\nonline_begin_win: 500\nonline_begin_confirm_time:350\n"
        "online_sil_timeout: 300\nonline_energy_thresh: 10.000\nonline_cross_zero_thresh: 0.010\n"
        "online_maintain_dur_ms: 100\nonline_begin_window_ms: 150\nonline_speech_on_window_ms: 200\n"
        "online_end_window_ms: 150\nonline_end_confirm_dur_ms: 120\nonline_begin_detect_dur_ms: 90\n"
        "online_begin_padding_ms: 80\nonline_rtcmode: 2\nonline_output_data_size: 1280\n"
        "offline_min_spk_time:80\noffline_max_spk_time:60000\noffline_min_nspk_time:80\n"
        "offline_remove_sil:1\noffline_padding_btime:100\noffline_padding_etime:100\n"
        "offline_min_process_time:1000\noffline_min_sil_timout:300\noffline_rtcmode:2\n";
    EXPECT_EQ(text, expected);
}

}  // namespace
