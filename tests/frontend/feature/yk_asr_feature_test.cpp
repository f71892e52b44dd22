/*
 * Tests the C interface of the feature library from loading to frames. FE_Init loads the built-in
 * categories, FE_GetHandle opens one by name with an optional user file and category,
 * FE_ExtractFeat turns bytes into frames, and FE_ReleaseHandle closes the handle. The loaded
 * categories are shared by the whole process, so tests that depend on them load or unload them
 * first, while an open handle works on without them. Calls return 0 for success and 1 for failure,
 * and failures are matched against the log as well.
 */
#include "frontend/feature/yk_asr_feature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "base/configure.h"
#include "frontend/feature/yk_asr_feature_base_configure_strs.h"
#include "tests/frontend/feature/feature_files.h"
#include "tests/frontend/test_audio.h"
#include "tests/support/debian_data.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"

namespace {

// Owns one handle for a scope, so an ASSERT that leaves the test early still releases it. The null
// check is needed because releasing a null handle is an error that gets logged. Do not copy one:
// both copies would release the same handle.
struct opened {
    FE_HANDLE h = nullptr;
    ~opened() {
        if (h) FE_ReleaseHandle(&h);
    }
};

// Unloads whatever an earlier test left before loading again, so the order of the tests does not
// matter. ASSERT_EQ needs a function that returns void, and on failure it leaves only this helper,
// not the calling test.
void fresh_init() {
    FE_UInit();
    ASSERT_EQ(FE_Init(), 0);
}

/// One built-in category opened without a user file: the frame layout it reports,
/// or the error that refuses it.
struct category_case {
    const char* name;
    // Floats in a frame; the library reports bytes, four times this.
    int32_t values;       // 0: the handle is refused
    int32_t rate;
    const char* error;    // the refusal's first error entry
};

class BuiltInCategory : public ::testing::TestWithParam<category_case> {};

TEST_P(BuiltInCategory, OpensWithItsLayoutOrFailsForTheKeyOnlyAUserCanGive) {
    const category_case& c = GetParam();
    fresh_init();
    log_capture log;
    opened o;
    // Null for both user arguments: the built-in settings must be enough, or the category is
    // refused for a key it lacks.
    const int rc = FE_GetHandle(&o.h, c.name, nullptr, nullptr);
    if (c.values == 0) {
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(o.h, nullptr);
        EXPECT_TRUE(log.contains(3, c.error)) << log.all();
        // Two messages are expected, the one that names the missing key and the one FE_GetHandle
        // adds.
        EXPECT_TRUE(log.contains(3, "FE_GetHandle failed,FeatBroker init failed")) << log.all();
        return;
    }
    ASSERT_EQ(rc, 0) << log.all();
    // Filled in this order: bytes per frame, sample rate, window in ms, shift in ms.
    int32_t p[4] = {};
    ASSERT_EQ(FE_GetFeatParam(o.h, p), 0);
    EXPECT_EQ(p[0], 4 * c.values);
    EXPECT_EQ(p[1], c.rate);
    EXPECT_EQ(p[2], 25);
    EXPECT_EQ(p[3], 10);
    // One second of a voiced tone gives frames of that many values.
    const std::string audio = fe_test::to_bytes(fe_test::voiced_tone(150, c.rate, c.rate));
    FeatData* d = nullptr;
    ASSERT_EQ(FE_Reset(o.h), 0);
    // The last argument, 1, ends the recording, so stages that hold frames back must give them
    // out.
    ASSERT_EQ(FE_ExtractFeat(o.h, audio.data(), audio.size(), &d, 1), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->frame_bytes, 4 * c.values);
    // Windows of 25 ms every 10 ms, each cut with one sample beyond it: (N - 241) / 160 at 16 kHz.
    const int32_t win = c.rate / 40, shift = c.rate / 100;
    // At 16 kHz the window is 400 samples and the shift 160: (16000 - 240 - 1) / 160 = 98. At 8
    // kHz 200 and 80 give (8000 - 120 - 1) / 80 = 98 as well. Integer division drops the
    // incomplete last window.
    EXPECT_EQ(d->frame_num, (c.rate - (win - shift) - 1) / shift);
    for (int32_t i = 0; i < d->frame_num * c.values; ++i) ASSERT_TRUE(std::isfinite(d->feat_data[i])) << i;
}

// A new built-in category needs a line here and a new count in the tests that expect 27. Its name
// doubles as the test suffix, where gtest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    AllTwentySeven, BuiltInCategory,
    ::testing::Values(
        category_case{"FBank_16k_E_D2_C_120_Offline", 120, 16000, ""},
        category_case{"FBank_16k_E_D2_C_120_Online", 0, 0, "yk_asr_feature read configure error ,cms_path must defined"},
        category_case{"FBank_16k_E_C_40_Online", 0, 0, "yk_asr_feature read configure error ,cms_path must defined"},
        category_case{"FBank_16k_E_C_40_Offline", 40, 16000, ""},
        category_case{"FBank_16k_E_65", 65, 16000, ""},
        category_case{"FBank_16k_E_40", 40, 16000, ""},
        category_case{"FBank_8k_E_D2_C_120_Offline", 120, 8000, ""},
        category_case{"FBank_8k_E_D2_C_120_Online", 0, 0, "yk_asr_feature read configure error ,cms_path must defined"},
        category_case{"FBank_8k_E_C_40_Offline", 40, 8000, ""},
        category_case{"FBank_8k_E_C_40_Online", 0, 0, "yk_asr_feature read configure error ,cms_path must defined"},
        category_case{"FBank_8k_E_40", 40, 8000, ""},
        category_case{"FBank_8k_E_65", 65, 8000, ""},
        category_case{"FBank_USER", 0, 0, "yk_asr_feature read configure error ,frame_rate must defined!"},
        category_case{"PLP_16k_E_P_D3_C_56_Offline", 56, 16000, ""},
        category_case{"PLP_16k_E_P_D3_C_56_Online", 0, 0, "yk_asr_feature read configure error ,cms_path must defined!"},
        category_case{"PLP_8k_E_P_D3_C_56_Offline", 56, 8000, ""},
        category_case{"PLP_8k_E_P_D3_C_56_Online", 0, 0, "yk_asr_feature read configure error ,cms_path must defined!"},
        category_case{"PLP_16k_E_P_D3_C_H_42_Offline", 0, 0, "yk_asr_feature read configure error ,hlda_path must defined!"},
        category_case{"PLP_16k_E_P_D3_C_H_42_Online", 0, 0, "yk_asr_feature read configure error ,hlda_path must defined!"},
        category_case{"PLP_16k_E_P_14", 14, 16000, ""},
        category_case{"PLP_8k_E_P_D3_C_H_42_Offline", 0, 0, "yk_asr_feature read configure error ,hlda_path must defined!"},
        category_case{"PLP_8k_E_P_D3_C_H_42_Online", 0, 0, "yk_asr_feature read configure error ,hlda_path must defined!"},
        category_case{"PLP_8k_E_P_14", 14, 8000, ""},
        category_case{"PLP_USER", 0, 0, "yk_asr_feature read configure error ,pitch must defined!"},
        category_case{"FEATURE_16k", 0, 0,
                      "yk_asr_feature read configure error ,yk_asr_feature_server_feat read configure failed, must define feature_dim"},
        category_case{"FEATURE_8k", 0, 0,
                      "yk_asr_feature read configure error ,yk_asr_feature_server_feat read configure failed, must define frame_mtm"},
        category_case{"POST_PROC", 0, 0, "yk_asr_feature read configure error ,feature_size must defined!"}),
    [](const ::testing::TestParamInfo<category_case>& info) { return std::string(info.param.name); });

TEST(FeatureLibrary, ListsTheTwentySevenCategoriesInTextOrder) {
    fresh_init();
    const char** names = nullptr;
    size_t count = 0;
    ASSERT_EQ(FE_GetFeatTypes(&names, &count), 0);
    ASSERT_EQ(count, 27u);
    // Spot checks by position, from 0. The order is that of the built-in text, not alphabetical,
    // so inserting a category shifts the indices after it, here and in the threaded test.
    EXPECT_STREQ(names[0], "FBank_16k_E_D2_C_120_Offline");
    EXPECT_STREQ(names[12], "FBank_USER");
    EXPECT_STREQ(names[19], "PLP_16k_E_P_14");
    EXPECT_STREQ(names[26], "POST_PROC");
    FE_UInit();
    // Both outputs still hold the earlier answer, so the failing call itself must clear them.
    EXPECT_EQ(FE_GetFeatTypes(&names, &count), 1);
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(count, 0u);
}

TEST(FeatureLibrary, HandlesNeedInitAndSurviveUInit) {
    // Earlier tests may have left the library loaded.
    FE_UInit();
    log_capture log;
    opened o;
    EXPECT_EQ(FE_GetHandle(&o.h, "FBank_16k_E_40", nullptr, nullptr), 1);
    EXPECT_TRUE(log.contains(3, "libfeature module not init,please call FE_Init"));
    ASSERT_EQ(FE_Init(), 0);
    ASSERT_EQ(FE_Init(), 0);  // already loaded
    ASSERT_EQ(FE_GetHandle(&o.h, "FBank_16k_E_40", nullptr, nullptr), 0);
    FE_UInit();
    EXPECT_TRUE(log.contains(3, "FE_UInit OK"));
    opened again;
    EXPECT_EQ(FE_GetHandle(&again.h, "FBank_16k_E_40", nullptr, nullptr), 1);
    // The open handle keeps working.
    const std::string audio = fe_test::to_bytes(fe_test::sine(300, 16000, 1600, 3000));
    FeatData* d = nullptr;
    // The categories are unloaded by now, yet the handle still extracts and reports its name, so
    // it must hold what it needs itself.
    ASSERT_EQ(FE_ExtractFeat(o.h, audio.data(), audio.size(), &d, 1), 0);
    EXPECT_EQ(d->frame_num, 8);  // (1600 - 241) / 160
    const char* name = nullptr;
    ASSERT_EQ(FE_GetFeatType(o.h, &name), 0);
    EXPECT_STREQ(name, "FBank_16k_E_40");
}

TEST(FeatureLibrary, NamesAreExactAndCaseSensitive) {
    fresh_init();
    // Wrong case, a trailing space, nothing at all and a mere prefix: none may be matched loosely.
    for (const char* name : {"fbank_16k_e_40", "FBank_16k_E_40 ", "", "FBank_16k"}) {
        log_capture log;
        opened o;
        EXPECT_EQ(FE_GetHandle(&o.h, name, nullptr, nullptr), 1) << name;
        // The message adds a space after the name, so the second entry ends in two, which shows
        // that the name was not trimmed.
        EXPECT_TRUE(log.contains(3, std::string("FE_GetHandle failed,Unknown feature name ") + name + " ")) << log.all();
    }
}

TEST(FeatureLibrary, NullHandlesAndArgumentsFailWithTheirMessage) {
    log_capture log;
    // Any non-null address will do, as it is not read through: finding null after FE_ExtractFeat
    // proves that the failing call cleared it.
    FeatData* d = reinterpret_cast<FeatData*>(&log);
    int32_t p[4];
    // FE_ReleaseHandle takes the address of a handle, so there are two ways to pass nothing: a
    // null address, and the address of a null handle.
    FE_HANDLE none = nullptr;
    EXPECT_EQ(FE_Reset(nullptr), 1);
    EXPECT_EQ(FE_ExtractFeat(nullptr, "ab", 2, &d, 0), 1);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(FE_GetFeatParam(nullptr, p), 1);
    EXPECT_EQ(FE_ReleaseHandle(nullptr), 1);
    EXPECT_EQ(FE_ReleaseHandle(&none), 1);
    EXPECT_TRUE(log.contains(3, "FE_Reset failed ,Invalid handle used"));
    EXPECT_TRUE(log.contains(3, "FE_ExtractFeat failed ,Invalid handle"));
    EXPECT_TRUE(log.contains(3, "FE_GetFeatParam failed ,Invalid handle used"));
    EXPECT_TRUE(log.contains(3, "FE_ReleaseHandle failed ,Invalid handle used"));
    fresh_init();
    opened o;
    ASSERT_EQ(FE_GetHandle(&o.h, "FBank_16k_E_40", nullptr, nullptr), 0);
    // With a valid handle the missing result array is what fails, and it has its own message.
    EXPECT_EQ(FE_GetFeatParam(o.h, nullptr), 1);
    EXPECT_TRUE(log.contains(3, "FE_GetFeatParam failed ,Invalid param res used"));
}

TEST(FeatureLibrary, EmptyInputGivesNoFramesUntilTheEndFlushes) {
    fresh_init();
    opened o;
    ASSERT_EQ(FE_GetHandle(&o.h, "PLP_16k_E_P_14", nullptr, nullptr), 0);
    FeatData* d = nullptr;
    // No data with size 0 is a valid call. The result exists but has no frames and a null data
    // pointer, so a caller must look at frame_num before reading.
    ASSERT_EQ(FE_ExtractFeat(o.h, nullptr, 0, &d, 0), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->frame_num, 0);
    EXPECT_EQ(d->feat_data, nullptr);
    // 0.3 s fed without the end: the pitch stage lags, so the group holds frames back.
    const std::string audio = fe_test::to_bytes(fe_test::voiced_tone(180, 16000, 4800));
    ASSERT_EQ(FE_ExtractFeat(o.h, audio.data(), audio.size(), &d, 0), 0);
    // Copied now because the next call replaces the result behind d.
    const int32_t streamed = d->frame_num;
    EXPECT_LT(streamed, 28);  // (4800 - 241) / 160 = 28 windows
    ASSERT_EQ(FE_ExtractFeat(o.h, nullptr, 0, &d, 1), 0);
    // The flush delivers the rest without new audio. Streamed and flushed frames must add up to
    // 28, so none is lost or repeated.
    EXPECT_EQ(streamed + d->frame_num, 28);
    ASSERT_NE(d->feat_data, nullptr);
}

TEST(FeatureLibrary, ShortRecordingStillYieldsItsFramesAtTheEnd) {
    // 5 windows through two difference orders: fewer than the 2(K+2) the deltas need.
    fresh_init();
    opened o;
    ASSERT_EQ(FE_GetHandle(&o.h, "FBank_16k_E_D2_C_120_Offline", nullptr, nullptr), 0);
    // 1041 samples give exactly (1041 - 241) / 160 = 5 frames.
    const std::string audio = fe_test::to_bytes(fe_test::voiced_tone(200, 16000, 241 + 5 * 160));
    FeatData* d = nullptr;
    ASSERT_EQ(FE_ExtractFeat(o.h, audio.data(), audio.size(), &d, 1), 0);
    EXPECT_EQ(d->frame_num, 5);
}

TEST(FeatureLibrary, UserCategoryOverridesKeysButNotTheClass) {
    const auto dir = feat_test::scratch("fe_user");
    // [mine] also tries to switch the class to PLP. The 40 values expected for it are those of the
    // filter bank, so the key must have no effect.
    const std::string cfg = feat_test::write(dir, "user.cfg",
                                             "[mine]\nmax_order = 0\nclass_name = PLP\n"
                                             "[other.deep]\nmax_order = 1\n");
    fresh_init();
    // Orders 0, 1 and the built-in 2 give 40, 80 and 120 values. With an empty or null category
    // the user file changes nothing.
    struct {
        const char* category;
        int32_t values;
    } cases[] = {{"mine", 40}, {"other.deep", 80}, {"", 120}, {nullptr, 120}};
    for (const auto& c : cases) {
        opened o;
        ASSERT_EQ(FE_GetHandle(&o.h, "FBank_16k_E_D2_C_120_Offline", cfg.c_str(), c.category), 0);
        int32_t p[4];
        FE_GetFeatParam(o.h, p);
        EXPECT_EQ(p[0], 4 * c.values) << (c.category ? c.category : "(null)");
    }
    log_capture log;
    opened o;
    // A category the file lacks, or a file that does not exist, is an error and not a silent
    // return to the built-in settings.
    EXPECT_EQ(FE_GetHandle(&o.h, "FBank_16k_E_40", cfg.c_str(), "absent"), 1);
    EXPECT_TRUE(log.contains(3, "user configure: " + cfg + " set category:absent failed")) << log.all();
    EXPECT_EQ(FE_GetHandle(&o.h, "FBank_16k_E_40", (dir / "none.cfg").c_str(), "mine"), 1);
    EXPECT_TRUE(log.contains(3, "load user configure: " + (dir / "none.cfg").string() + " failed")) << log.all();
}

TEST(FeatureLibrary, UserFilesCompleteTheOnlineHldaFeatAndPostProcCategories) {
    const auto dir = feat_test::scratch("fe_files");
    const std::string cms120 = feat_test::write(dir, "c120.cms", feat_test::plain_cms(120));
    const std::string cms56 = feat_test::write(dir, "c56.cms", feat_test::plain_cms(56));
    const std::string hlda = feat_test::write(dir, "h.hlda", feat_test::hlda_bytes(56, 42, feat_test::selection(56, 42)));
    // One file serves all five cases, each choosing its section. [p] is used by both the online
    // and the offline projection; the offline one opens without a cms_path too, so the extra key
    // does no harm.
    const std::string cfg = feat_test::write(
        dir, "user.cfg",
        "[u]\ncms_path = " + cms120 + "\n[p]\ncms_path = " + cms56 + "\nhlda_path = " + hlda +
            "\n[f]\nfeature_size = 160\nframe_step = 25\nframe_tm = 10\n"
            "[pp]\nfeature_size = 160\nmax_order = 2\nis_off_line = 1\nis_half_online = 0\ndo_cms = 1\ndo_hlda = 0\n");
    fresh_init();
    struct {
        const char* name;
        const char* category;
        // Window stands before shift here, matching p[2] and p[3].
        int32_t values, rate, win, shift;
    } cases[] = {
        {"FBank_16k_E_D2_C_120_Online", "u", 120, 16000, 25, 10},
        {"PLP_16k_E_P_D3_C_H_42_Online", "p", 42, 16000, 25, 10},
        {"PLP_16k_E_P_D3_C_H_42_Offline", "p", 42, 16000, 25, 10},
        {"FEATURE_16k", "f", 40, 16000, 25, 10},
        {"POST_PROC", "pp", 120, -1, -1, -1},
    };
    for (const auto& c : cases) {
        log_capture log;
        opened o;
        ASSERT_EQ(FE_GetHandle(&o.h, c.name, cfg.c_str(), c.category), 0) << c.name << "\n" << log.all();
        int32_t p[4];
        ASSERT_EQ(FE_GetFeatParam(o.h, p), 0);
        EXPECT_EQ(p[0], 4 * c.values) << c.name;
        EXPECT_EQ(p[1], c.rate) << c.name;
        EXPECT_EQ(p[2], c.win) << c.name;
        EXPECT_EQ(p[3], c.shift) << c.name;
    }
}

TEST(FeatureLibrary, FeatAndPostProcTakeWholeFramesOnly) {
    const auto dir = feat_test::scratch("fe_frames");
    // Both sections use frames of 8 bytes, two floats, so a partial frame is easy to make.
    const std::string cfg = feat_test::write(
        dir, "user.cfg",
        "[f]\nfeature_size = 8\nframe_step = 25\nframe_tm = 10\n"
        "[pp]\nfeature_size = 8\nmax_order = 1\nis_off_line = 1\nis_half_online = 0\ndo_cms = 0\ndo_hlda = 0\n");
    fresh_init();
    {
        opened o;
        ASSERT_EQ(FE_GetHandle(&o.h, "POST_PROC", cfg.c_str(), "pp"), 0);
        log_capture log;
        FeatData* d = nullptr;
        const std::string twelve(12, '\0');
        // POST_PROC refuses the whole call, the complete first frame included: the next call
        // returns exactly the 3 frames it was given, with nothing left over from this one.
        EXPECT_EQ(FE_ExtractFeat(o.h, twelve.data(), twelve.size(), &d, 0), 1);
        EXPECT_EQ(d, nullptr);
        EXPECT_TRUE(log.contains(3,
                                 "yk_asr_feature_broker::extract_feat invalid input data size: 12 ,that cannot be dived "
                                 "by input feature size: 8"))
            << log.all();
        // Still usable: 3 frames of (x, 2x) give deltas (x, 2x, dx, 2dx).
        const std::vector<float> in = {1, 2, 2, 4, 4, 8};
        const std::string bytes = fe_test::floats_to_bytes(in);
        ASSERT_EQ(FE_ExtractFeat(o.h, bytes.data(), bytes.size(), &d, 1), 0);
        ASSERT_EQ(d->frame_num, 3);
        // One difference order doubles the frame to 4 floats, 16 bytes.
        ASSERT_EQ(d->feat_size, 16);
        // Frame 1 of x = 1, 2, 4: both neighbours at distance 2 are clamped to the
        // borders: (1·(4 - 1) + 2·(4 - 1)) / 10 = 0.9.
        EXPECT_FLOAT_EQ(d->feat_data[4 + 2], 0.9f);
        // Frame 1 starts at index 4, with its two values first and their differences at 6 and 7.
        // The second input is twice the first, so its difference is too.
        EXPECT_FLOAT_EQ(d->feat_data[4 + 3], 1.8f);
    }
    {
        opened o;
        ASSERT_EQ(FE_GetHandle(&o.h, "FEATURE_16k", cfg.c_str(), "f"), 0);
        const std::vector<float> in = {1, 2, 3, 4, 5, 6};
        const std::string bytes = fe_test::floats_to_bytes(in);
        FeatData* d = nullptr;
        // FEATURE_16k does keep a remainder: 10 bytes are one 8-byte frame plus the first 2 bytes
        // of the third float.
        ASSERT_EQ(FE_ExtractFeat(o.h, bytes.data(), 10, &d, 0), 0);  // one frame and a half
        EXPECT_EQ(d->frame_num, 1);
        // The 2 bytes kept and 14 new ones make 16, two frames. The value cut in the middle, 3.0,
        // must come out whole.
        ASSERT_EQ(FE_ExtractFeat(o.h, bytes.data() + 10, 14, &d, 1), 0);
        ASSERT_EQ(d->frame_num, 2);
        EXPECT_EQ(d->feat_data[0], 3.0f);
        EXPECT_EQ(d->feat_data[3], 6.0f);
    }
}

TEST(FeatureLibrary, HandlesWithZeroFrameSizeAreRefused) {
    const auto dir = feat_test::scratch("fe_zero");
    const std::string cfg = feat_test::write(
        dir, "user.cfg",
        "[f]\nfeature_size = 0\nframe_step = 25\nframe_tm = 10\n"
        "[pp]\nfeature_size = 160\nmax_order = 0\nis_off_line = 1\nis_half_online = 0\ndo_cms = 0\ndo_hlda = 0\n");
    fresh_init();
    log_capture log;
    opened o;
    EXPECT_EQ(FE_GetHandle(&o.h, "FEATURE_16k", cfg.c_str(), "f"), 1);
    EXPECT_TRUE(log.contains("feature_size 0 is not a positive multiple of 4")) << log.all();
    // 160 is a valid input size, but without orders, normalisation or projection no stage is left.
    // The sizes come out as 0, and opening must fail instead of giving a handle that yields no
    // frames.
    EXPECT_EQ(FE_GetHandle(&o.h, "POST_PROC", cfg.c_str(), "pp"), 1);
    EXPECT_TRUE(log.contains(3,
                             "yk_asr_feature_broker error ,feature type POST_PROC frames nothing (feature size 0, "
                             "input size 0)"))
        << log.all();
}

// Loading, listing and opening race each other; every call still answers as it does
// alone: loads succeed, the list keeps its 27 names, handles open with their layout.
TEST(FeatureLibrary, OpeningAndListingFromManyThreadsIsSafe) {
    fresh_init();
    constexpr int kRounds = 20;
    // The threads make no gtest assertions: each counts its successes and keeps its first problem
    // as text, and the main thread asserts after the join.
    struct tally {
        int ok = 0;
        std::string first_wrong;
    };
    // Sized before the threads start, so the references they take stay valid. Each thread writes
    // only its own element, so no lock is needed.
    std::vector<tally> tallies(4);
    std::vector<std::thread> threads;
    // Thread 0 loads, thread 1 lists, and threads 2 and 3 open a filter-bank and a PLP handle.
    // None unloads, so the categories loaded by fresh_init stay available throughout.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &tallies] {
            tally& out = tallies[static_cast<size_t>(t)];
            auto wrong = [&out](const std::string& what) {
                if (out.first_wrong.empty()) out.first_wrong = what;
            };
            for (int i = 0; i < kRounds; ++i) {
                if (t == 0) {
                    if (FE_Init() == 0) ++out.ok; else wrong("FE_Init failed");
                } else if (t == 1) {
                    const char** names = nullptr;
                    size_t count = 0;
                    // The count is checked before names[19] is read, as a shorter list would not
                    // reach that index.
                    if (FE_GetFeatTypes(&names, &count) != 0 || count != 27u) {
                        wrong("list of " + std::to_string(count) + " names");
                    } else if (std::string(names[0]) != "FBank_16k_E_D2_C_120_Offline" ||
                               std::string(names[19]) != "PLP_16k_E_P_14") {
                        wrong(std::string("names ") + names[0] + ", " + names[19]);
                    } else {
                        ++out.ok;
                    }
                } else {
                    const bool fbank = t == 2;
                    FE_HANDLE h = nullptr;
                    if (FE_GetHandle(&h, fbank ? "FBank_16k_E_40" : "PLP_16k_E_P_14", nullptr, nullptr) != 0) {
                        wrong("FE_GetHandle failed");
                        // Nothing was opened, so there is nothing to check or release.
                        continue;
                    }
                    int32_t param[4] = {};
                    const int32_t values = fbank ? 40 : 14;
                    if (FE_GetFeatParam(h, param) == 0 && param[0] == 4 * values && param[1] == 16000)
                        ++out.ok;
                    else
                        wrong("layout " + std::to_string(param[0]) + " bytes at " + std::to_string(param[1]) + " Hz");
                    // Released whether or not the layout matched. A failure here can follow a
                    // success already counted, so the end checks the text as well as the count.
                    if (FE_ReleaseHandle(&h) != 0 || h != nullptr) wrong("FE_ReleaseHandle failed");
                }
            }
        });
    // The tallies may be read only after the join, which makes the threads' writes visible here.
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(tallies[static_cast<size_t>(t)].ok, kRounds) << "thread " << t;
        EXPECT_EQ(tallies[static_cast<size_t>(t)].first_wrong, "") << "thread " << t;
    }
}

TEST(FeatureLibrary, RealRecordingThroughTheStressCategoryGivesFourteenValuesAFrame) {
    const std::string path = yk_test::pocketsphinx_testdata("goforward.raw");
    // Missing data fails the test; it is not skipped.
    ASSERT_TRUE(yk_test::debian_data_present(path));
    const std::string audio = yk_test::read_file(path);
    // 32000 bytes are 16000 two-byte samples, one second at 16 kHz.
    ASSERT_GT(audio.size(), 32000u);
    fresh_init();
    opened o;
    // Without a user file the category name is not looked up, so this opens the plain built-in
    // settings. With a file, an unknown category would be refused.
    ASSERT_EQ(FE_GetHandle(&o.h, "PLP_16k_E_P_14", nullptr, "stress.feature"), 0);
    ASSERT_EQ(FE_Reset(o.h), 0);
    FeatData* d = nullptr;
    ASSERT_EQ(FE_ExtractFeat(o.h, audio.data(), audio.size(), &d, 1), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->feat_size, 56);
    const int64_t samples = static_cast<int64_t>(audio.size() / 2);
    EXPECT_EQ(d->frame_num, (samples - 241) / 160);
    int voiced = 0;
    for (int32_t t = 0; t < d->frame_num; ++t) {
        // Frames lie 14 floats apart, with the pitch last at index 13.
        const float* f = d->feat_data + 14 * t;
        for (int i = 0; i < 14; ++i) ASSERT_TRUE(std::isfinite(f[i])) << t << " " << i;
        // Value 13: the tracker's 68..478 Hz over 100.
        EXPECT_GE(f[13], 0.68f) << t;
        EXPECT_LE(f[13], 4.78f) << t;
        // Adds 1 for a pitch between 80 and 250 Hz.
        voiced += f[13] > 0.8f && f[13] < 2.5f;
    }
    // A male speaker: most frames sit at a plausible speaking pitch.
    EXPECT_GT(voiced, d->frame_num / 2);
}

TEST(FeatureLibrary, BuiltInTextParsesIntoTheCategoriesItNames) {
    // Parses the built-in text directly, without FE_Init, so a mistake in the text shows up apart
    // from the feature classes.
    base_tools::configure c;
    ASSERT_TRUE(c.load_configure_str(yk_asr_feature::feature_base_configure_str));
    // The parser takes the category with a leading slash, unlike the names given to FE_GetHandle.
    ASSERT_TRUE(c.set_category("/FBank_8k_E_65"));
    std::string v;
    ASSERT_TRUE(c.get_prop("only_fbank", v));
    EXPECT_EQ(v, "1");
    ASSERT_TRUE(c.set_category("/FEATURE_8k"));
    ASSERT_TRUE(c.get_prop("frame_win_mtm", v));
    EXPECT_EQ(v, "25");
    // The built-in text has no feature_size here, so a user file has to supply one.
    EXPECT_FALSE(c.get_prop("feature_size", v));
}

}  // namespace
