#include "frontend/vad/yk_asr_vad_offline_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/logger.h"
#include "tests/frontend/vad/vad_test_kit.h"
#include "tests/support/log_capture.h"

using namespace yk_asr_audio_vad;
using namespace yk_vad_test;

namespace {

// Frame runs: {count, score}.
using runs = std::vector<std::pair<size_t, float>>;

struct seg {
    uint64_t begin, end;
    bool operator==(const seg&) const = default;
};

std::ostream& operator<<(std::ostream& os, const seg& s) { return os << "{" << s.begin << "," << s.end << "}"; }

// Segments a recording of 20 ms frames scored as `script` says.
std::vector<seg> segment(const runs& script, const std::string& keys, bool* ok = nullptr) {
    std::vector<float> scores;
    for (const auto& [n, v] : script) append(scores, n, v);
    temp_dir dir;
    const std::string cfg = dir.write("vad.cfg", "[v]\nvad_mode = offline\n" + keys);
    yk_asr_vad_offline_server server;
    testing::internal::CaptureStdout();
    const bool opened = server.init(cfg.c_str(), "v", std::make_unique<scripted_classifier>(scores));
    testing::internal::GetCapturedStdout();
    if (ok != nullptr) *ok = opened;
    if (!opened) return {};
    const std::string pcm(scores.size() * 640, '\0');
    const VadSeg* out = nullptr;
    size_t count = 99;
    EXPECT_TRUE(server.segment(pcm.data(), pcm.size(), &out, &count));
    std::vector<seg> result;
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(out[i].type, 0);
        result.push_back({out[i].begin, out[i].end});
    }
    if (count == 0) {
        EXPECT_EQ(out, nullptr);
    }
    return result;
}

// Runs give frame start times: frames a..b become [20a, 20b]; the worked values
// below follow the smoothing, grouping, splitting and boundary rules step by step.
TEST(OfflineSegmenter, Cases) {
    struct Case {
        const char* name;
        runs script;
        std::string keys;
        std::vector<seg> expected;
    };
    const std::vector<Case> cases = {
        // Runs {0,980}n {1000,2980}s {3000,3280}n {3300,5280}s {5300,6280}n: the 280 ms
        // pause becomes speech, one segment; its begin moves to half of 1000, its end
        // to the total end.
        {"300 ms pause joins", {{50, 0}, {100, 1}, {15, 0}, {100, 1}, {50, 0}}, "", {{500, 6280}}},
        // The 140 ms run {1000,1140} turns to non-speech and merges into the pauses.
        {"150 ms speech dropped", {{50, 0}, {8, 1}, {50, 0}, {100, 1}, {50, 0}}, "", {{1080, 5140}}},
        {"nothing but a short run", {{50, 0}, {8, 1}, {50, 0}}, "", {}},
        // 150 s of speech {1000,150980}: two 60000 ms pieces 60001 ms apart, then the rest.
        {"150 s split",
         {{50, 0}, {7500, 1}, {50, 0}},
         "offline_remove_sil = true\n",
         {{1000, 61000}, {61001, 121001}, {121002, 150980}}},
        {"150 s split, shared boundaries",
         {{50, 0}, {7500, 1}, {50, 0}},
         "",
         {{500, 61000}, {61000, 121001}, {121001, 151980}}},
        // Runs {0,980}n {1000,2980}s {3000,3580}n {3600,5580}s {5600,6580}n; with
        // opt_spk_time 2000 the global strategy cuts at the leading pause, then at the
        // 580 ms pause.
        {"two groups, shared boundaries",
         {{50, 0}, {100, 1}, {30, 0}, {100, 1}, {50, 0}},
         "opt_spk_time = 2000\n",
         {{500, 3290}, {3290, 6580}}},
        {"two groups, padded 100",
         {{50, 0}, {100, 1}, {30, 0}, {100, 1}, {50, 0}},
         "opt_spk_time = 2000\noffline_remove_sil = true\noffline_padding_btime = 100\noffline_padding_etime = 100\n",
         {{900, 3080}, {3500, 5680}}},
        // Large paddings: the second begin stops at the first end before padding (2980).
        {"two groups, padded 1000",
         {{50, 0}, {100, 1}, {30, 0}, {100, 1}, {50, 0}},
         "opt_spk_time = 2000\noffline_remove_sil = true\noffline_padding_btime = 1000\noffline_padding_etime = 1000\n",
         {{0, 3600}, {2980, 6580}}},
        // Local strategy: a 620 ms gap after 1980 ms of speech joins, a 1220 ms one does not.
        {"local joins", {{50, 0}, {100, 1}, {30, 0}, {100, 1}, {50, 0}}, "offline_seg_type = local\n", {{500, 6580}}},
        {"local keeps apart",
         {{50, 0}, {100, 1}, {60, 0}, {100, 1}, {50, 0}},
         "offline_seg_type = local\n",
         {{500, 3590}, {3590, 7180}}},
    };
    for (const Case& c : cases) EXPECT_EQ(segment(c.script, c.keys), c.expected) << c.name;
}

// Pieces of a split segment start 1 ms after the previous piece's end, so with a short
// limit the count of whole limits (480 / 20 = 24) would reach far beyond the speech,
// here beyond the 1500 ms recording. Speech {1000,1480} split at 20 ms: pieces
// [1000 + 21i, 1020 + 21i] for i 0 to 21, then [1462,1480]; the 18 ms left after it
// is too short to keep.
TEST(OfflineSegmenter, SplitPiecesStayInsideTheSegment) {
    const runs script = {{50, 0}, {25, 1}};
    std::vector<seg> trimmed, shared;
    for (uint64_t i = 0; i < 22; ++i) trimmed.push_back({1000 + 21 * i, 1020 + 21 * i});
    trimmed.push_back({1462, 1480});
    // Shared boundaries: each at the middle of the 1 ms gap, rounded down (the piece's
    // own end); the first begins at half of 1000, the last ends at the total end.
    shared.push_back({500, 1020});
    for (uint64_t i = 1; i < 22; ++i) shared.push_back({999 + 21 * i, 1020 + 21 * i});
    shared.push_back({1461, 1480});
    EXPECT_EQ(segment(script, "offline_max_spk_time = 20\noffline_remove_sil = true\n"), trimmed);
    EXPECT_EQ(segment(script, "offline_max_spk_time = 20\n"), shared);
}

// Random frame decisions under random settings: whatever the smoothing, grouping and
// splitting do, the segments come in order, each begins no later than it ends and none
// reaches past the recording; with the silence kept they tile it from the first begin
// on, and with it removed but not padded they do not overlap.
TEST(OfflineSegmenter, RandomDecisionsGiveOrderedSegmentsInsideTheRecording) {
    std::mt19937 rng(20171120);
    auto pick = [&](const std::vector<int>& values) { return values[rng() % values.size()]; };
    for (int trial = 0; trial < 400; ++trial) {
        const bool remove_sil = rng() % 2 == 1;
        const int pad_b = remove_sil ? pick({0, 0, 100, 10000}) : 0;
        const int pad_e = remove_sil ? pick({0, 0, 100, 10000}) : 0;
        const std::string keys = "offline_max_spk_time = " + std::to_string(pick({20, 40, 100, 1000, 60000})) +
                                 "\noffline_min_spk_time = " + std::to_string(pick({0, 20, 200})) +
                                 "\noffline_min_nspk_time = " + std::to_string(pick({0, 20, 500})) +
                                 "\noffline_min_sil_time = " + std::to_string(pick({0, 300})) +
                                 "\noffline_max_sil_time = " + std::to_string(pick({0, 1000})) +
                                 "\nopt_spk_time = " + std::to_string(pick({0, 100, 5000})) +
                                 "\noffline_remove_sil = " + (remove_sil ? "true" : "false") +
                                 "\noffline_padding_btime = " + std::to_string(pad_b) +
                                 "\noffline_padding_etime = " + std::to_string(pad_e) +
                                 (rng() % 2 ? "\noffline_seg_type = local\n" : "\n");
        runs script;
        size_t frames = 0;
        for (size_t n = rng() % 12; n > 0; --n) {
            script.emplace_back(1 + rng() % 60, static_cast<float>(rng() % 2));
            frames += script.back().first;
        }
        const std::vector<seg> got = segment(script, keys);
        const uint64_t recording_ms = 20 * frames;
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(keys + "segment " + std::to_string(i));
            EXPECT_LE(got[i].begin, got[i].end);
            EXPECT_LE(got[i].end, recording_ms);
            if (i == 0) continue;
            EXPECT_LE(got[i - 1].begin, got[i].begin);
            if (!remove_sil) {
                EXPECT_EQ(got[i - 1].end, got[i].begin);
            } else if (pad_b == 0 && pad_e == 0) {
                EXPECT_LE(got[i - 1].end, got[i].begin);
            }
        }
        if (::testing::Test::HasFailure()) break;
    }
}

TEST(OfflineSegmenter, PaddingOutOfRangeFailsInit) {
    struct Case {
        std::string keys;
        const char* message;
    };
    const Case cases[] = {
        {"offline_padding_btime = 10001\n", "libvad: Invalid padding time set : 10001 , 0 ,must in (0 - 10000 ms)"},
        {"offline_padding_etime = -1\n", "libvad: Invalid padding time set : 0 , -1 ,must in (0 - 10000 ms)"},
        {"offline_max_spk_time = 0\n", "libvad: Invalid offline_max_spk_time : 0 ,must be > 0"},
    };
    for (const Case& c : cases) {
        log_capture log;
        bool ok = true;
        segment({{10, 1}}, c.keys, &ok);
        EXPECT_FALSE(ok) << c.keys;
        EXPECT_TRUE(log.contains(c.message)) << log.all();
    }
    bool ok = false;
    segment({{10, 1}}, "offline_padding_btime = 10000\n", &ok);
    EXPECT_TRUE(ok);
}

TEST(OfflineSegmenter, DefaultsAndShortRecordings) {
    temp_dir dir;
    const std::string cfg = dir.write("vad.cfg", "[v]\nvad_mode = offline\n");
    yk_asr_vad_offline_server server;
    log_capture log;
    yk_corvath_logger::logger* logger = yk_corvath_logger::logger::instance();
    const int level = logger->get_logger_leve();
    logger->set_logger_leve(yk_corvath_logger::LOG_LEVEL_DEBUG);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(server.init(cfg.c_str(), "v", std::make_unique<scripted_classifier>(std::vector<float>{1, 1})));
    // The settings go to the debug log; the host's standard output stays untouched.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    logger->set_logger_leve(level);
    EXPECT_TRUE(log.contains(0, "vad setting offline_min_spk_time:200")) << log.all();
    EXPECT_TRUE(log.contains(0, "vad setting offline_rtcmode:2")) << log.all();
    const vad_param_t& p = server.param();
    EXPECT_EQ(p.opt_spk_time, 5000);
    EXPECT_EQ(p.offline_min_spk_time, 200);
    EXPECT_EQ(p.offline_min_nspk_time, 500);
    EXPECT_FALSE(p.offline_remove_sil);
    EXPECT_EQ(p.offline_padding_btime, 0);
    EXPECT_EQ(p.offline_seg_type, 1);
    EXPECT_TRUE(log.contains(1, "configure read get \"offline_min_nspk_time\" failed : libvad: "
                                "offline_min_nspk_time default : 500 ms  !"))
        << log.all();
    const VadSeg* out = nullptr;
    size_t count = 5;
    const std::string pcm(600, '\0');  // less than a frame
    EXPECT_TRUE(server.segment(pcm.data(), pcm.size(), &out, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(server.segment(pcm.data(), pcm.size(), nullptr, &count));
}

TEST(OfflineSegmenter, RmsIsTheStandardDeviation) {
    const int16_t s[4] = {1, 3, 1, 3};  // mean 2, deviation 1
    EXPECT_FLOAT_EQ(yk_asr_vad_offline_server::rms(s, 4), 1.0f);
    const int16_t flat[3] = {-7, -7, -7};
    EXPECT_FLOAT_EQ(yk_asr_vad_offline_server::rms(flat, 3), 0.0f);
}

}  // namespace
