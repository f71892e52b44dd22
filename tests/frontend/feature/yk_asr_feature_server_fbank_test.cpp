/*
 * Drives the filter-bank feature server through server_rig, whose init takes a built-in category
 * name plus lines of user settings. After init a test either reads the layout the server reports
 * or passes it audio bytes and decodes the returned bytes as floats. Refusals are checked twice,
 * by the false result and by a message in a log_capture opened before the call. Table cases each
 * get a new rig, so one setting's outcome cannot leak into the next.
 */
#include "frontend/feature/yk_asr_feature_server_fbank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/frontend/feature/feature_files.h"
#include "tests/frontend/feature/server_rig.h"
#include "tests/frontend/test_audio.h"
#include "tests/support/log_capture.h"

namespace {

using rig = feat_test::server_rig<yk_asr_feature::yk_asr_feature_server_fbank>;

TEST(FBankServer, CmsFileMustMatchTheNormalisedFramesAndHoldWhatItAnnounces) {
    const auto dir = feat_test::scratch("fbank_cms");
    // 120 is the width after two difference orders: 40 values, their first differences and their
    // second ones.
    const std::string full = feat_test::plain_cms(120);
    struct {
        const char* name;
        std::string bytes;  // empty name: no file written
        const char* error;  // null: init succeeds
    } cases[] = {
        {"ok.cms", full, nullptr},
        {"trailing.cms", full + "extra bytes", nullptr},
        {"dim40.cms", feat_test::plain_cms(40), "yk_asr_feature_fbank Init failed,CMS dim : 40  !=  input_feature_dim : 120 "},
        {"short.cms", full.substr(0, full.size() - 1), "is shorter than its header announces"},
        {"header.cms", full.substr(0, 3), "is shorter than its header announces"},
        {"nan.cms", feat_test::cms_bytes(120, std::vector<float>(120, NAN), std::vector<float>(120, 1.0f)),
         "holds a value that is not finite or a negative variance"},
        {"negvar.cms", feat_test::cms_bytes(120, std::vector<float>(120, 0.0f), std::vector<float>(120, -1.0f)),
         "holds a value that is not finite or a negative variance"},
        {"", "", "can not open cms file: "},
    };
    for (const auto& c : cases) {
        // The nameless case points at a file this test does not write, to reach the open failure.
        const std::string path = c.name[0] ? feat_test::write(dir, c.name, c.bytes) : (dir / "absent.cms").string();
        log_capture log;
        rig r;
        const bool ok = r.init("FBank_16k_E_D2_C_120_Online", "cms_path = " + path + "\n");
        EXPECT_EQ(ok, c.error == nullptr) << c.name << "\n" << log.all();
        if (c.error) {
            EXPECT_TRUE(log.contains(c.error)) << c.name << "\n" << log.all();
            // A refused server reports no frame size, so the 480 bytes of a working one cannot be
            // mistaken for its layout.
            EXPECT_EQ(r.server.feature_size(), 0);
        } else {
            // In bytes: 120 floats of 4 bytes.
            EXPECT_EQ(r.server.feature_size(), 480);
            EXPECT_EQ(r.server.param().cms.dim, 120);
        }
    }
    log_capture log;
    rig r;
    // An empty value counts as no path at all: the message is about configuration, not about a
    // file that would not open.
    EXPECT_FALSE(r.init("FBank_16k_E_D2_C_120_Online", "cms_path =\n"));
    EXPECT_TRUE(log.contains(3, "yk_asr_feature_server_fbank::load_cms failed,cms_path not configured")) << log.all();
}

TEST(FBankServer, CmsMaskPicksTheDimensionsTheOnlineStageLeavesAlone) {
    const auto dir = feat_test::scratch("fbank_mask");
    const std::string cms = feat_test::write(dir, "c40.cms", feat_test::plain_cms(40));
    const std::string audio = fe_test::to_bytes(fe_test::voiced_tone(170, 16000, 4000));
    rig plain;
    ASSERT_TRUE(plain.init("FBank_16k_E_40", ""));
    std::string raw;
    plain.server.extract(audio, raw, true);
    // The plain category gives the same 40 values without normalisation, so its output is the
    // reference for "unchanged".
    const auto want = fe_test::to_floats(raw);
    ASSERT_FALSE(want.empty());
    // A mask is a colon-separated list of dimensions to leave alone. Empty fields are skipped, so
    // 0::1 names 0 and 1. A mask that names nothing leaves the whole frame alone instead of
    // normalising it.
    struct {
        const char* mask;
        int passed;  // leading dimensions left unchanged; 40: all of them
    } cases[] = {{"0:1:2", 3}, {":::", 40}, {"", 40}, {"0::1", 2}};
    for (const auto& c : cases) {
        rig r;
        ASSERT_TRUE(r.init("FBank_16k_E_C_40_Online", "cms_path = " + cms + "\ncms_mask = " + c.mask + "\n")) << c.mask;
        std::string out;
        r.server.extract(audio, out, true);
        const auto got = fe_test::to_floats(out);
        ASSERT_EQ(got.size(), want.size());
        // Dimension d of frame t is at t * 40 + d. The comparison is exact because a masked value
        // must pass through untouched, not be normalised and restored.
        for (size_t t = 0; t < got.size() / 40; ++t)
            for (int d = 0; d < 40; ++d) {
                const float w = want[t * 40 + d], g = got[t * 40 + d];
                if (d < c.passed) {
                    ASSERT_EQ(g, w) << c.mask << " frame " << t << " dim " << d;
                }
            }
        // Shows that normalisation did run: the first dimension outside the mask must differ,
        // checked in frame 0 only. For 0:1:2 that is index 3; with 40 passed there is no such
        // index.
        if (c.passed < 40) {
            EXPECT_NE(got[c.passed], want[c.passed]) << c.mask;
        }
    }
    // A letter or a comma breaks the format. The other two are numbers outside 0 to 39: 40 is one
    // past the end, and the twenty-digit value exceeds 64 bits, so it must be refused, not wrapped
    // to a small index.
    struct {
        const char* mask;
        const char* error;
    } bad[] = {{"0:a:2", "cms_mask property format invalid"},
               {"1,2", "cms_mask property format invalid"},
               {"40", "invaldi cms mask ,not compatible with feature dim"},
               {"99999999999999999999", "invaldi cms mask ,not compatible with feature dim"}};
    for (const auto& c : bad) {
        log_capture log;
        rig r;
        EXPECT_FALSE(r.init("FBank_16k_E_C_40_Online", "cms_path = " + cms + "\ncms_mask = " + c.mask + "\n"));
        EXPECT_TRUE(log.contains(3, c.error)) << c.mask << "\n" << log.all();
    }
    // A scale that is not finite once turned every normalised value into NaN.
    for (const char* scale : {"nan", "inf", "-inf"}) {
        log_capture log;
        rig r;
        // The mask is valid and the file fits, so the scale is the only thing left to refuse.
        EXPECT_FALSE(r.init("FBank_16k_E_C_40_Online",
                            "cms_path = " + cms + "\ncms_mask = 0\ncms_scale = " + scale + "\n"));
        const std::string error =
            std::string("yk_asr_feature_server_fbank::init failed,cms_scale must be finite, not ") + scale;
        EXPECT_TRUE(log.contains(3, error)) << log.all();
    }
}

TEST(FBankServer, DoCmsTwoNeedsAPathButBuildsNoNormalisation) {
    rig r;
    // With do_cms = 2 the path must be given but the file need not exist: init succeeds, no
    // normalisation values are held, and the frame stays 40 floats, 160 bytes.
    ASSERT_TRUE(r.init("FBank_16k_E_C_40_Online", "do_cms = 2\ncms_path = /nonexistent/file.cms\n"));
    EXPECT_EQ(r.server.feature_size(), 160);
    EXPECT_TRUE(r.server.param().cms.values.empty());
    log_capture log;
    rig missing;
    EXPECT_FALSE(missing.init("FBank_16k_E_C_40_Online", "do_cms = 2\n"));
    EXPECT_TRUE(log.contains(3, "yk_asr_feature read configure error ,cms_path must defined")) << log.all();
}

TEST(FBankServer, ReportsRateShiftAndWindowInMilliseconds) {
    // The settings count samples, the getters milliseconds: in the last case 80 samples at 16000
    // Hz are 5 ms and 320 are 20 ms.
    struct {
        const char* category;
        const char* user;
        int32_t rate, shift, win;
    } cases[] = {{"FBank_16k_E_40", "", 16000, 10, 25},
                 {"FBank_8k_E_40", "", 8000, 10, 25},
                 {"FBank_16k_E_40", "frame_rate = 80\nvoice_frame_size = 320\n", 16000, 5, 20}};
    for (const auto& c : cases) {
        rig r;
        ASSERT_TRUE(r.init(c.category, c.user));
        EXPECT_EQ(r.server.get_sample_rate(), c.rate);
        EXPECT_EQ(r.server.get_frame_mtm(), c.shift);
        EXPECT_EQ(r.server.get_frame_win_mtm(), c.win);
    }
}

TEST(FBankServer, RefusesSettingsTheChainCannotRun) {
    // Where a limit is a whole number, the value sits just outside it: 2560 against 2559, 17
    // against 16, 0 against 1.
    struct {
        const char* user;
        const char* error;
    } cases[] = {
        {"voice_frame_size = 2560\n", "yk_asr_feature_server_fbank::init failed,frame size must be 2 to 2559 samples"},
        {"frame_rate = 0\n", "yk_asr_feature_server_fbank::init failed,frame shift must be 1 to the frame size"},
        {"src_samp_rate = 20000\n", "gives no sample rate of 1000 Hz or more"},
        {"max_order = 17\n", "yk_asr_feature_server_fbank::init failed,max_order must be 0 to 16, not 17"},
        {"is_half_online = 1\ncms_win = 0\n", "yk_asr_feature_server_fbank::init failed,cms_win must be at least 1, not 0"},
        // These once gave NaN or infinite frames with a success status (a NaN floor
        // was ignored).
        {"pre_emphasis = inf\n", "yk_asr_feature_server_fbank::init failed,pre-emphasis must be a number up to 1000000"},
        {"pre_emphasis = 1e20\n", "yk_asr_feature_server_fbank::init failed,pre-emphasis must be a number up to 1000000"},
        {"pre_emphasis = nan\n", "yk_asr_feature_server_fbank::init failed,pre-emphasis must be a number up to 1000000"},
        {"energy_floor = inf\n", "yk_asr_feature_server_fbank::init failed,energy floor must be a number below infinity"},
        {"energy_floor = nan\n", "yk_asr_feature_server_fbank::init failed,energy floor must be a number below infinity"},
    };
    for (const auto& c : cases) {
        log_capture log;
        rig r;
        // This category opens without a user file, so the changed setting is what makes init fail.
        EXPECT_FALSE(r.init("FBank_16k_E_C_40_Offline", c.user)) << c.user;
        EXPECT_TRUE(log.contains(c.error)) << c.user << "\n" << log.all();
    }
}

TEST(FBankServer, PreEmphasisUpToItsLimitKeepsFullScaleFramesFinite) {
    // Samples alternating between the extremes, in the widest window: the largest
    // spectrum a frame can have.
    std::vector<int16_t> loud(16000);
    // Opposite signs make a difference of neighbours add up instead of cancelling: 32767 -
    // (-32768) = 65535, the widest step 16-bit samples allow.
    for (size_t i = 0; i < loud.size(); ++i) loud[i] = (i % 2 != 0) ? -32768 : 32767;
    const std::string audio = fe_test::to_bytes(loud);
    // 2559 is the largest window init accepts and 1e6 the largest pre-emphasis, so overflow is
    // most likely in this corner. If either limit is raised, raise it here too.
    const std::string wide = "voice_frame_size = 2559\nuse_power = 1\nuse_ham = 0\n";
    rig r;
    ASSERT_TRUE(r.init("FBank_16k_E_40", wide + "pre_emphasis = 1e6\n"));
    std::string out;
    ASSERT_TRUE(r.server.extract(audio, out, true));
    const auto f = fe_test::to_floats(out);
    ASSERT_FALSE(f.empty());
    for (float v : f) ASSERT_TRUE(std::isfinite(v)) << v;
    // Minus infinity disables it as 0 does.
    rig off, zero;
    ASSERT_TRUE(off.init("FBank_16k_E_40", "pre_emphasis = -inf\n"));
    ASSERT_TRUE(zero.init("FBank_16k_E_40", "pre_emphasis = 0\n"));
    std::string a, b;
    ASSERT_TRUE(off.server.extract(audio, a, true));
    ASSERT_TRUE(zero.server.extract(audio, b, true));
    // Two empty outputs would also compare equal.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
}

}  // namespace
