#include "frontend/vad/yk_asr_vad_online_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/logger.h"
#include "frontend/vad/vad_error_code.h"
#include "tests/frontend/vad/vad_test_kit.h"
#include "tests/support/debian_data.h"
#include "tests/support/log_capture.h"

using namespace yk_asr_audio_vad;
using namespace yk_vad_test;

namespace {

constexpr size_t kFrame = 640;  // 20 ms at 16 kHz

// One end-pointer over a scripted classifier, fed one frame per call from `input`.
// Every frame is 16-bit audio whose samples differ, so a misplaced copy shows.
struct online_rig {
    temp_dir dir;
    std::unique_ptr<yk_asr_vad_online_server> server = std::make_unique<yk_asr_vad_online_server>();
    std::string input = patterned_audio(3000);
    std::vector<int32_t> results;  // per call
    std::vector<std::pair<size_t, size_t>> handouts;  // call index, bytes
    std::string handed;                               // everything handed out, in order
    size_t calls = 0;

    bool open(std::vector<float> script, const std::string& keys = "", int frame_ms = 20) {
        const std::string cfg = dir.write("vad.cfg", "[v]\nvad_mode = online\n" + keys);
        testing::internal::CaptureStdout();  // the settings print-out
        const bool ok =
            server->init(cfg.c_str(), "v", std::make_unique<scripted_classifier>(std::move(script), frame_ms));
        testing::internal::GetCapturedStdout();
        return ok;
    }
    // Feeds `frames` frames of audio, `per_call` frames per call.
    void feed(size_t frames, size_t per_call = 1, bool end_on_last = false) {
        for (size_t done = 0; done < frames; done += per_call) {
            const bool last = end_on_last && done + per_call >= frames;
            step(input.data() + calls * kFrame, per_call * kFrame, last);
            calls += per_call;
        }
    }
    int32_t step(const char* pcm, size_t bytes, bool is_end) {
        const char* out = nullptr;
        uint64_t n = 0;
        const int32_t r = server->process(pcm, bytes, is_end, &out, &n);
        results.push_back(r);
        if (n > 0) {
            handouts.emplace_back(results.size() - 1, n);
            handed.append(out, n);
        }
        return r;
    }
    // Handed-out audio must be the input from `offset` on, without a gap.
    ::testing::AssertionResult handed_is_input_from(size_t offset, size_t bytes) const {
        if (handed.size() != bytes)
            return ::testing::AssertionFailure() << "handed out " << handed.size() << " bytes, expected " << bytes;
        if (handed != input.substr(offset, bytes))
            return ::testing::AssertionFailure() << "handed-out audio is not the input from " << offset;
        return ::testing::AssertionSuccess();
    }
};

std::vector<float> speech_after(size_t silence, size_t speech) {
    std::vector<float> s;
    append(s, silence, 0.0f);
    append(s, speech, 1.0f);
    return s;
}

// With the default settings a begin needs 5 speech frames of the last 7 to leave
// silence and then 16 of the last 20; the lead-in is the newest 26 frames, or, when
// fewer than 26 frames have passed since the reset, everything but the 3200 held back.
// The settings go to the debug log; the host's standard output stays untouched.
TEST(OnlineEndPointer, SettingsGoToTheDebugLogNotStandardOutput) {
    temp_dir dir;
    const std::string cfg = dir.write("vad.cfg", "[v]\nvad_mode = online\n");
    yk_asr_vad_online_server server;
    log_capture log;
    yk_corvath_logger::logger* logger = yk_corvath_logger::logger::instance();
    const int level = logger->get_logger_leve();
    logger->set_logger_leve(yk_corvath_logger::LOG_LEVEL_DEBUG);
    testing::internal::CaptureStdout();
    const bool opened = server.init(cfg.c_str(), "v", std::make_unique<scripted_classifier>(std::vector<float>{1}, 20));
    const std::string printed = testing::internal::GetCapturedStdout();
    logger->set_logger_leve(level);
    ASSERT_TRUE(opened) << log.all();
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(log.contains(0, "vad setting sample_rate:16000")) << log.all();
    EXPECT_TRUE(log.contains(0, "vad setting frame_byte_size: 640")) << log.all();
}

TEST(OnlineEndPointer, BeginAndLeadIn) {
    struct Case {
        size_t silence;
        size_t begin_call;
        size_t offset;
        size_t bytes;
    };
    const Case cases[] = {
        {30, 45, 20 * kFrame, 26 * kFrame},
        {0, 15, 0, 16 * kFrame - 3200},
        {10, 25, 0, 26 * kFrame - 3200},
        {11, 26, 1 * kFrame, 26 * kFrame},
    };
    for (const Case& c : cases) {
        online_rig rig;
        ASSERT_TRUE(rig.open(speech_after(c.silence, 200)));
        rig.feed(c.begin_call + 1);
        for (size_t i = 0; i < c.begin_call; ++i) ASSERT_EQ(rig.results[i], 0) << "silence " << c.silence << " call " << i;
        EXPECT_EQ(rig.results[c.begin_call], 2) << c.silence;
        ASSERT_EQ(rig.handouts.size(), 1u) << c.silence;
        EXPECT_EQ(rig.handouts[0].first, c.begin_call);
        EXPECT_TRUE(rig.handed_is_input_from(c.offset, c.bytes)) << c.silence;
    }
}

TEST(OnlineEndPointer, HandsOutEvery1280BytesHoldingBack3200) {
    online_rig rig;
    ASSERT_TRUE(rig.open(speech_after(30, 200)));
    rig.feed(101);
    // After the begin at call 45 the ring refills; from call 51 on 640 bytes move
    // to the output per call and every second call hands out 1280.
    std::vector<std::pair<size_t, size_t>> expected = {{45, 26 * kFrame}};
    for (size_t call = 52; call <= 100; call += 2) expected.emplace_back(call, 1280);
    EXPECT_EQ(rig.handouts, expected);
    for (size_t call = 45; call <= 100; ++call) EXPECT_EQ(rig.results[call], 2) << call;
    EXPECT_TRUE(rig.handed_is_input_from(20 * kFrame, 101 * kFrame - 3200 - 20 * kFrame));
}

// Speech 0-99, then silence: status 3 at frame 114, 0 at 115, and the end once the
// silence since then exceeds 300 ms (15 frames), at frame 131, which hands out the
// output's last 640 bytes; the 3200 bytes held back are not handed out.
TEST(OnlineEndPointer, EndOfSpeech) {
    online_rig rig;
    ASSERT_TRUE(rig.open(speech_after(0, 100)));
    rig.feed(140);
    EXPECT_EQ(rig.results[130], 2);
    EXPECT_EQ(rig.results[131], 2);
    ASSERT_FALSE(rig.handouts.empty());
    EXPECT_EQ(rig.handouts.back(), (std::pair<size_t, size_t>{131, 640}));
    for (size_t call = 132; call < 140; ++call) EXPECT_EQ(rig.results[call], 0) << call;
    EXPECT_EQ(rig.server->speech_state(), 0);
    EXPECT_TRUE(rig.handed_is_input_from(0, 131 * kFrame - 3200));
}

// opt_spk_time 1000: after 2000 ms of speech the end silence shrinks to
// 300 - 0.01 x (speech - 1000) ms, 14 frames instead of 15, so the end comes at 130.
TEST(OnlineEndPointer, EndSilenceShrinksAfterLongSpeech) {
    online_rig rig;
    ASSERT_TRUE(rig.open(speech_after(0, 100), "opt_spk_time = 1000\n"));
    rig.feed(131);
    // The output was handed out at 129, so the ending call has nothing left to give.
    EXPECT_EQ(rig.results[129], 2);
    EXPECT_EQ(rig.results[130], 0);
    EXPECT_EQ(rig.server->speech_state(), 0);
    EXPECT_TRUE(rig.handed_is_input_from(0, 130 * kFrame - 3200));

    struct Case {
        int64_t speech_ms;
        int32_t silence_ms;
    };
    online_rig defaults;
    ASSERT_TRUE(defaults.open({}));
    for (const Case c : {Case{1000, 300}, Case{30000, 300}, Case{40000, 200}, Case{50000, 100}, Case{55000, 50},
                         Case{90000, 50}})
        EXPECT_EQ(defaults.server->dyn_siltime(c.speech_ms), c.silence_ms) << c.speech_ms;
}

// Speech begins at frame 15; 50 s later (frame 2516) the call reports no speech and
// hands out nothing, the next one reports speech with the audio moved meanwhile.
TEST(OnlineEndPointer, MaximumLengthCut) {
    online_rig rig;
    ASSERT_TRUE(rig.open(speech_after(0, 2600)));
    rig.feed(2520);
    EXPECT_EQ(rig.results[2515], 2);
    EXPECT_EQ(rig.results[2516], 0);
    EXPECT_EQ(rig.results[2517], 2);
    EXPECT_EQ(rig.handouts.back(), (std::pair<size_t, size_t>{2519, 1280}));
    bool handed_at_cut = false;
    for (const auto& h : rig.handouts) handed_at_cut |= h.first == 2516;
    EXPECT_FALSE(handed_at_cut);
    EXPECT_TRUE(rig.handed_is_input_from(0, 2520 * kFrame - 3200));
}

// A cut inside a block of ten frames still runs the block's last four frames through
// the frame machine: the end comes at frame 2552 as the audio says (speech to 2520,
// status 0 at 2536, 16 frames of silence after that).
TEST(OnlineEndPointer, CutInsideABlockKeepsFramesInStep) {
    online_rig rig;
    ASSERT_TRUE(rig.open(speech_after(0, 2521)));
    auto* logger = yk_corvath_logger::logger::instance();
    const int level = logger->get_logger_leve();
    logger->set_logger_leve(yk_corvath_logger::LOG_LEVEL_DEBUG);  // the frame numbers are debug lines
    log_capture log;
    rig.feed(2511);
    rig.feed(10, 10);  // frames 2511-2520, the cut at 2516
    EXPECT_EQ(rig.results.back(), 0);
    rig.feed(40);      // silence
    logger->set_logger_leve(level);
    EXPECT_TRUE(log.contains("too more spk continue time, now cuted"));
    EXPECT_TRUE(log.contains("Find SPK End Frame : 2552"));
    EXPECT_FALSE(log.contains("Find SPK End Frame : 2548"));
    EXPECT_EQ(rig.server->speech_state(), 0);
    // Contiguous to the point where the end left the held-back tail.
    EXPECT_TRUE(rig.handed_is_input_from(0, 2552 * kFrame - 3200));
}

// At the end of the recording, speech still in progress hands out everything held,
// tail included: the whole input from its start.
TEST(OnlineEndPointer, FinalCallFlushesEverything) {
    struct Case {
        const char* name;
        bool end_with_audio;  // is_end on the last block instead of an empty call
    };
    for (const Case c : {Case{"empty final call", false}, Case{"final block", true}}) {
        online_rig rig;
        ASSERT_TRUE(rig.open(speech_after(0, 60)));
        rig.feed(60, 1, c.end_with_audio);
        if (!c.end_with_audio) {
            EXPECT_EQ(rig.step(nullptr, 0, true), 2) << c.name;
        }
        EXPECT_EQ(rig.results.back(), 2) << c.name;
        EXPECT_TRUE(rig.handed_is_input_from(0, 60 * kFrame)) << c.name;
    }
    // Without speech the final call reports none and hands out nothing.
    online_rig quiet;
    ASSERT_TRUE(quiet.open(speech_after(40, 0)));
    quiet.feed(40);
    EXPECT_EQ(quiet.step(nullptr, 0, true), 0);
    EXPECT_TRUE(quiet.handed.empty());
}

// Real speech through the WebRTC classifier, which carries a block's unscored remainder
// over to the next call: however the stream is cut into blocks (one byte, one sample,
// odd counts, pieces straddling frame boundaries, several frames, the whole recording),
// the frames are the same, so the handed-out audio must be the same as with blocks of
// one frame: one copy of the input starting on a frame boundary.
TEST(OnlineEndPointer, HandOutDoesNotDependOnBlockSizes) {
    const std::string path = yk_test::pocketsphinx_testdata("goforward.raw");
    ASSERT_TRUE(yk_test::debian_data_present(path));
    const std::string pcm = std::string(32000, '\0') + yk_test::read_file(path) + std::string(64000, '\0');
    temp_dir dir;
    const std::string cfg = dir.write("vad.cfg", "[v]\nonline_frame_classifier.stringent = 2\n");
    yk_asr_vad_online_server server;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(server.init(cfg.c_str(), "v"));
    testing::internal::GetCapturedStdout();
    auto handed_out = [&](const std::function<size_t()>& next_size) {
        server.reset();
        std::string handed;
        const char* out = nullptr;
        uint64_t n = 0;
        for (size_t off = 0; off < pcm.size();) {
            const size_t bytes = std::min(next_size(), pcm.size() - off);
            EXPECT_NE(server.process(pcm.data() + off, bytes, false, &out, &n), 5);
            handed.append(out, n);
            off += bytes;
        }
        EXPECT_NE(server.process(nullptr, 0, true, &out, &n), 5);
        handed.append(out, n);
        return handed;
    };
    const std::string reference = handed_out([] { return kFrame; });
    ASSERT_GT(reference.size(), 32000u);
    const size_t start = pcm.find(reference.substr(0, 16640), 32000 - 16640);
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(start % kFrame, 0u);
    EXPECT_EQ(pcm.compare(start, reference.size(), reference), 0);
    std::mt19937 rng(7);
    struct Case {
        const char* name;
        std::function<size_t()> next_size;
    };
    const Case cases[] = {
        {"1 byte", [] { return size_t{1}; }},
        {"1 sample", [] { return size_t{2}; }},
        {"639 bytes", [] { return size_t{639}; }},
        {"641 bytes", [] { return size_t{641}; }},
        {"1000 bytes", [] { return size_t{1000}; }},
        {"2 frames", [] { return 2 * kFrame; }},
        {"random even up to a frame", [&] { return 2 * (1 + rng() % 320); }},
        {"random up to 4000", [&] { return 1 + rng() % 4000; }},
        {"110000 bytes", [] { return size_t{110000}; }},
        {"whole recording", [&] { return pcm.size(); }},
    };
    for (const Case& c : cases) EXPECT_TRUE(handed_out(c.next_size) == reference) << c.name;
}

TEST(OnlineEndPointer, NullOutputPointersFail) {
    online_rig rig;
    ASSERT_TRUE(rig.open({}));
    yk_asr_audio_libvad_error_code_20171120 = 0;
    uint64_t n = 0;
    EXPECT_EQ(rig.server->process(rig.input.data(), kFrame, false, nullptr, &n), 5);
    EXPECT_EQ(yk_asr_audio_libvad_error_code_20171120, 100005u);
}

// Missing keys take the read defaults (not the record's) and log their line.
TEST(OnlineEndPointer, SettingsReadDefaults) {
    online_rig rig;
    log_capture log;
    ASSERT_TRUE(rig.open({}, "online_speech_on_window_ms = 1000\nonline_end_confirm_dur_ms = 500\n"));
    const vad_param_t& p = rig.server->current_param();
    EXPECT_EQ(p.online_begin_win, 400);
    EXPECT_EQ(p.opt_spk_time, 30000);
    EXPECT_EQ(p.online_begin_confirm_time, 300);
    EXPECT_EQ(p.online_sil_timeout, 300);
    EXPECT_EQ(p.online_max_spk_time, 50000);
    EXPECT_EQ(p.online_output_data_size, 1280);
    EXPECT_FLOAT_EQ(p.online_end_sil_decrease_slope, -0.01f);
    EXPECT_EQ(p.frame_byte_size, 640);
    EXPECT_EQ(rig.server->get_frame_bytes_size(), 640u);
    EXPECT_EQ(rig.server->begin_back_frames(), 26);
    // The fixed windows cannot be configured.
    EXPECT_EQ(p.online_speech_on_window_ms, 380);
    EXPECT_EQ(p.online_end_confirm_dur_ms, 30);
    EXPECT_TRUE(log.contains(1, "configure read get \"online_begin_win\" failed : libvad:  online_begin_win "
                                "default: 400 ms  !"))
        << log.all();
    EXPECT_TRUE(log.contains(1, "configure read get \"online_end_sil_decrease_slope\" failed : libvad:  "
                                "online_end_sil_rate default: -0.01  !"))
        << log.all();
}

TEST(OnlineEndPointer, SetPushPop) {
    online_rig rig;
    ASSERT_TRUE(rig.open(speech_after(30, 200)));
    rig.server->push_param();
    ASSERT_TRUE(rig.server->set_param("online_begin_padding_ms", "120"));
    EXPECT_EQ(rig.server->current_param().online_begin_padding_ms, 120);
    EXPECT_EQ(rig.server->begin_back_frames(), 28);
    // Two frames more lead-in: frames 18-45.
    rig.feed(46);
    EXPECT_TRUE(rig.handed_is_input_from(18 * kFrame, 28 * kFrame));
    EXPECT_EQ(rig.server->speech_state(), 2);

    yk_asr_audio_libvad_error_code_20171120 = 0;
    struct Refused {
        const char* key;
        const char* value;
    };
    for (const Refused r : {Refused{"online_sil_timeout", "abc"}, Refused{"online_sil_timeout", ""},
                            Refused{"online_sil_timeout", nullptr}, Refused{"no_such_key", "5"},
                            Refused{"online_end_sil_decrease_slope", "x1"}}) {
        yk_asr_audio_libvad_error_code_20171120 = 0;
        EXPECT_FALSE(rig.server->set_param(r.key, r.value)) << r.key;
        EXPECT_EQ(yk_asr_audio_libvad_error_code_20171120, 100005u) << r.key;
    }
    // Refusals change nothing and keep the stream where it was.
    EXPECT_EQ(rig.server->current_param().online_sil_timeout, 300);
    EXPECT_EQ(rig.server->speech_state(), 2);

    ASSERT_TRUE(rig.server->set_param("online_end_sil_decrease_slope", "-0.5"));
    EXPECT_FLOAT_EQ(rig.server->current_param().online_end_sil_decrease_slope, -0.5f);
    EXPECT_EQ(rig.server->speech_state(), 0);  // a change resets the stream
    ASSERT_TRUE(rig.server->pop_param());
    EXPECT_EQ(rig.server->current_param().online_begin_padding_ms, 80);
    EXPECT_FLOAT_EQ(rig.server->current_param().online_end_sil_decrease_slope, -0.01f);
    EXPECT_EQ(rig.server->begin_back_frames(), 26);

    ASSERT_TRUE(rig.server->set_param("online_sil_timeout", "500ms"));  // leading digits count
    EXPECT_EQ(rig.server->current_param().online_sil_timeout, 500);
    ASSERT_TRUE(rig.server->reset_base_param());
    EXPECT_EQ(rig.server->current_param().online_sil_timeout, 300);
}

// Settings whose derived windows would not fit 32-bit arithmetic (or make the frame
// history absurdly long) are refused: millisecond settings span 0 to one hour.
TEST(OnlineEndPointer, ExtremeSettingsRefused) {
    struct Refused {
        const char* key;
        const char* value;
    };
    const Refused refused[] = {
        {"online_begin_win", "2147483647"},         {"online_begin_win", "3600001"},
        {"online_begin_win", "-1"},                 {"online_begin_padding_ms", "2147483647"},
        {"online_begin_padding_ms", "-2147483648"}, {"opt_spk_time", "99999999999"},
        {"opt_spk_time", "-30000"},                 {"online_sil_timeout", "-5"},
        {"online_begin_confirm_time", "3600001"},   {"online_output_data_size", "-1"},
        {"online_end_sil_decrease_slope", "inf"},   {"online_end_sil_decrease_slope", "nan"},
    };
    online_rig rig;
    ASSERT_TRUE(rig.open(speech_after(30, 200)));
    rig.feed(46);
    ASSERT_EQ(rig.server->speech_state(), 2);
    for (const Refused& r : refused) {
        yk_asr_audio_libvad_error_code_20171120 = 0;
        EXPECT_FALSE(rig.server->set_param(r.key, r.value)) << r.key << " " << r.value;
        EXPECT_EQ(yk_asr_audio_libvad_error_code_20171120, 100005u) << r.key << " " << r.value;
    }
    // Nothing changed and the stream goes on.
    EXPECT_EQ(rig.server->current_param().online_begin_win, 400);
    EXPECT_EQ(rig.server->current_param().online_begin_padding_ms, 80);
    EXPECT_EQ(rig.server->begin_back_frames(), 26);
    EXPECT_EQ(rig.server->speech_state(), 2);

    // The ends of the range are accepted; back frames = (max(win, 150) + 50 + padding) / 20.
    struct Accepted {
        const char* key;
        const char* value;
        int32_t back_frames;
    };
    const Accepted accepted[] = {
        {"online_begin_padding_ms", "0", 22},          // (400 + 50 + 0) / 20
        {"online_begin_win", "3600000", 180002},       // (3600000 + 50 + 0) / 20
        {"online_begin_padding_ms", "3600000", 360002},  // (3600000 + 50 + 3600000) / 20
        {"online_begin_win", "0", 180010},             // (150 + 50 + 3600000) / 20
        {"opt_spk_time", "3600000", 180010},
        {"online_sil_timeout", "0", 180010},
        {"online_output_data_size", "2147483647", 180010},
    };
    for (const Accepted& a : accepted) {
        yk_asr_audio_libvad_error_code_20171120 = 0;
        EXPECT_TRUE(rig.server->set_param(a.key, a.value)) << a.key << " " << a.value;
        EXPECT_EQ(yk_asr_audio_libvad_error_code_20171120, 0u) << a.key;
        EXPECT_EQ(rig.server->begin_back_frames(), a.back_frames) << a.key << " " << a.value;
    }
}

// The same bounds hold for the configuration: an extreme value fails creation with a
// line naming the key.
TEST(OnlineEndPointer, ExtremeConfiguredSettingsRefused) {
    struct Case {
        std::string keys;
        const char* message;  // null: accepted
    };
    const Case cases[] = {
        {"online_begin_win = 2147483647\n", "init failed, online_begin_win: 2147483647 out of range 0 to 3600000"},
        {"online_begin_padding_ms = 2147483600\n",
         "init failed, online_begin_padding_ms: 2147483600 out of range 0 to 3600000"},
        {"opt_spk_time = -2147483648\n", "init failed, opt_spk_time: -2147483648 out of range 0 to 3600000"},
        {"online_max_spk_time = 3600001\n", "init failed, online_max_spk_time: 3600001 out of range 0 to 3600000"},
        {"online_end_backtrace_ms = -1\n", "init failed, online_end_backtrace_ms: -1 out of range 0 to 3600000"},
        {"online_sil_timeout = -300\n", "init failed, online_sil_timeout: -300 out of range 0 to 3600000"},
        {"online_begin_confirm_time = 2000000000\n",
         "init failed, online_begin_confirm_time: 2000000000 out of range 0 to 3600000"},
        {"online_output_data_size = -1\n",
         "init failed, online_output_data_size: -1 out of range 0 to 2147483647"},
        {"online_begin_win = 3600000\nonline_begin_padding_ms = 3600000\nonline_max_spk_time = 3600000\n"
         "online_end_backtrace_ms = 3600000\nopt_spk_time = 0\n",
         nullptr},
    };
    for (const Case& c : cases) {
        online_rig rig;
        log_capture log;
        EXPECT_EQ(rig.open({}, c.keys), c.message == nullptr) << c.keys;
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << c.keys << "\n" << log.all();
        } else {
            EXPECT_EQ(rig.server->begin_back_frames(), 360002);  // (3600000 + 50 + 3600000) / 20
        }
    }
}

TEST(OnlineEndPointer, InitRefusals) {
    struct Case {
        const char* name;
        std::string keys;
        int frame_ms;
        bool ok;
        const char* message;
    };
    const Case cases[] = {
        {"frame of 0 ms", "", 0, false, "init failed, frame duration 0 ms or sample rate 16000 not usable"},
        {"frame beyond the history", "", 400, false, "init failed, frame duration 400 ms or sample rate 16000 not usable"},
        {"frame as long as the history", "", 380, true, nullptr},
        {"rates differ", "sample_rate = 8000\n", 20, false,
         "init failed, online sample_rate: 8000 != frame_classifier sample_rate:16000"},
    };
    for (const Case& c : cases) {
        online_rig rig;
        log_capture log;
        EXPECT_EQ(rig.open({}, c.keys, c.frame_ms), c.ok) << c.name;
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << c.name << "\n" << log.all();
        }
    }
    // An unknown classifier type and a missing category (no injected classifier).
    temp_dir dir;
    const std::string cfg = dir.write("vad.cfg", "[v]\nonline_frame_classifier.type = energy\n");
    log_capture log;
    yk_asr_vad_online_server a;
    EXPECT_FALSE(a.init(cfg.c_str(), "v"));
    EXPECT_TRUE(log.contains("init failed unknow frame classifier type: energy")) << log.all();
    yk_asr_vad_online_server b;
    EXPECT_FALSE(b.init(cfg.c_str(), "w"));
    EXPECT_TRUE(log.contains("yk_asr_vad_online_server load configure failed, category : w not exist !"));
    yk_asr_vad_online_server c;
    yk_asr_audio_libvad_error_code_20171120 = 0;
    EXPECT_FALSE(c.init((dir.path() / "none.cfg").c_str(), "v"));
    EXPECT_EQ(yk_asr_audio_libvad_error_code_20171120, 100000u);
}

}  // namespace
