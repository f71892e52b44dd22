/*
 * Exercises the PLP feature server from settings to frames: how many values a frame has, which
 * projection and normalisation files fit, and which numeric settings are refused. Where frames
 * matter, a whole recording goes through extract in one call with the end flag set. Two tests feed
 * the same audio to two rigs, one with a stage switched on and one without, so a difference can
 * only come from that stage. The files are generated into a scratch directory before init reads
 * them.
 */
#include "frontend/feature/yk_asr_feature_server_plp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/frontend/feature/feature_files.h"
#include "tests/frontend/feature/server_rig.h"
#include "tests/frontend/test_audio.h"
#include "tests/support/log_capture.h"

namespace {

using rig = feat_test::server_rig<yk_asr_feature::yk_asr_feature_server_plp>;

TEST(PlpServer, PitchAndThreeOrdersGiveFiftySixValues) {
    // A frame starts from 13 values plus one for pitch, and each difference order adds a block of
    // the same width: (13 + 1) * 4 = 56 with three orders, 13 * 4 = 52 without pitch, and 14 or 13
    // with no orders.
    struct {
        const char* user;
        int32_t values;
    } cases[] = {{"", 56}, {"pitch = 0\n", 52}, {"max_order = 0\n", 14}, {"max_order = 0\npitch = 0\n", 13}};
    for (const auto& c : cases) {
        rig r;
        ASSERT_TRUE(r.init("PLP_16k_E_P_D3_C_56_Offline", c.user)) << c.user;
        EXPECT_EQ(r.server.feature_size(), 4 * c.values) << c.user;
        // An input unit of one byte means that audio of any length divides evenly.
        EXPECT_EQ(r.server.input_feature_size(), 1);
    }
}

TEST(PlpServer, HldaFileMustBeFiftySixInFortyTwoOutAndWhole) {
    const auto dir = feat_test::scratch("plp_hlda");
    const std::string full = feat_test::hlda_bytes(56, 42, feat_test::selection(56, 42));
    struct {
        // Input and output widths are each wrong in a case of their own, as the message prints the
        // pair read against the pair expected. short.hlda lacks 8 bytes, the size of one double.
        const char* name;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"ok.hlda", full, nullptr},
        {"in40.hlda", feat_test::hlda_bytes(40, 42, feat_test::selection(40, 42)),
         "yk_asr_feature_server_plp::load_hlda failed,HLDA read dim [40  42] not match feature dim [56 42] "},
        {"out41.hlda", feat_test::hlda_bytes(56, 41, feat_test::selection(56, 41)),
         "yk_asr_feature_server_plp::load_hlda failed,HLDA read dim [56  41] not match feature dim [56 42] "},
        {"short.hlda", full.substr(0, full.size() - 8), "is shorter than its header announces"},
        {"header.hlda", full.substr(0, 6), "is shorter than its header announces"},
        {"nan.hlda", feat_test::hlda_bytes(56, 42, std::vector<double>(56 * 42, NAN)), "holds a value that is not finite"},
        {"", "", "yk_asr_feature_server_plp::load_hlda failed,can not open hlda file: "},
    };
    for (const auto& c : cases) {
        const std::string path = c.name[0] ? feat_test::write(dir, c.name, c.bytes) : (dir / "absent.hlda").string();
        log_capture log;
        rig r;
        // The offline category needs hlda_path but no cms_path, so the projection file alone
        // decides the outcome.
        const bool ok = r.init("PLP_16k_E_P_D3_C_H_42_Offline", "hlda_path = " + path + "\n");
        EXPECT_EQ(ok, c.error == nullptr) << c.name << "\n" << log.all();
        if (c.error) {
            EXPECT_TRUE(log.contains(c.error)) << c.name << "\n" << log.all();
        }
    }
}

TEST(PlpServer, HldaProjectsTheNormalisedFrames) {
    // A selection matrix keeps the first 42 of the 56 offline-normalised values.
    const auto dir = feat_test::scratch("plp_proj");
    const std::string hlda = feat_test::write(dir, "sel.hlda", feat_test::hlda_bytes(56, 42, feat_test::selection(56, 42)));
    const std::string audio = fe_test::to_bytes(fe_test::voiced_tone(130, 16000, 12000, 8, 4000, 5));
    rig full, projected;
    ASSERT_TRUE(full.init("PLP_16k_E_P_D3_C_56_Offline", ""));
    ASSERT_TRUE(projected.init("PLP_16k_E_P_D3_C_H_42_Offline", "hlda_path = " + hlda + "\n"));
    std::string a, b;
    full.server.extract(audio, a, true);
    projected.server.extract(audio, b, true);
    const auto fa = fe_test::to_floats(a), fb = fe_test::to_floats(b);
    // The widths differ, so each side is divided by its own to count frames. Equal counts mean the
    // projection neither drops nor adds one.
    ASSERT_EQ(fa.size() / 56, fb.size() / 42);
    ASSERT_GT(fb.size(), 0u);
    // Strides are 42 on the projected side and 56 on the full one. Equality can be exact because a
    // matrix that only selects values adds no rounding.
    for (size_t t = 0; t < fb.size() / 42; ++t)
        for (size_t d = 0; d < 42; ++d) ASSERT_EQ(fb[t * 42 + d], fa[t * 56 + d]) << t << " " << d;
}

TEST(PlpServer, OnlineNormalisationChecksItsFileButLeavesFramesAlone) {
    const auto dir = feat_test::scratch("plp_online");
    // Mean 3 and variance 9 would shift and scale the frames if they were applied, so the equality
    // below cannot pass merely because the file is neutral.
    const std::string cms56 = feat_test::write(dir, "c56.cms", feat_test::cms_bytes(56, std::vector<float>(56, 3.0f),
                                                                                     std::vector<float>(56, 9.0f)));
    const std::string cms14 = feat_test::write(dir, "c14.cms", feat_test::plain_cms(14));
    const std::string audio = fe_test::to_bytes(fe_test::voiced_tone(130, 16000, 8000));
    rig online, none;
    ASSERT_TRUE(online.init("PLP_16k_E_P_D3_C_56_Online", "cms_path = " + cms56 + "\n"));
    // With do_cms = 0 the same category opens without a cms_path.
    ASSERT_TRUE(none.init("PLP_16k_E_P_D3_C_56_Online", "do_cms = 0\n"));
    std::string a, b;
    online.server.extract(audio, a, true);
    none.server.extract(audio, b, true);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    log_capture log;
    rig wrong;
    // The file is still validated although it changes nothing: 14 is the width before the
    // difference orders, while the check wants the full 56.
    EXPECT_FALSE(wrong.init("PLP_16k_E_P_D3_C_56_Online", "cms_path = " + cms14 + "\n"));
    EXPECT_TRUE(log.contains(3, "yk_asr_feature_server_plp Init failed,CMS dim : 14  !=  input_feature_dim : 56 "))
        << log.all();
}

TEST(PlpServer, RefusesMoreCepstraThanThePredictionOrder) {
    log_capture log;
    rig r;
    // The category opens with its own settings, so its prediction order is what 13 exceeds. Init
    // refuses instead of quietly lowering the count.
    EXPECT_FALSE(r.init("PLP_16k_E_P_14", "num_cep_coef = 13\n"));
    EXPECT_TRUE(log.contains(3, "yk_asr_feature_server_plp::init failed,number of cepstra must be 1 to the lpc order"))
        << log.all();
}

TEST(PlpServer, RefusesScalesThatMakeNoNumbers) {
    // Each of these once gave frames of NaN, infinities or zeros with a success status.
    struct {
        const char* user;
        const char* error;
    } cases[] = {
        {"cep_scale = nan\n", "yk_asr_feature_server_plp::init failed,cepstral scale must be finite"},
        {"cep_scale = inf\n", "yk_asr_feature_server_plp::init failed,cepstral scale must be finite"},
        {"cep_scale = -inf\n", "yk_asr_feature_server_plp::init failed,cepstral scale must be finite"},
        {"compress_fact = nan\n", "yk_asr_feature_server_plp::init failed,compression exponent must be finite"},
        {"compress_fact = inf\n", "yk_asr_feature_server_plp::init failed,compression exponent must be finite"},
    };
    for (const auto& c : cases) {
        log_capture log;
        rig r;
        // The category opens by itself, so the one setting given is the cause of the failure.
        EXPECT_FALSE(r.init("PLP_16k_E_P_14", c.user)) << c.user;
        EXPECT_TRUE(log.contains(3, c.error)) << c.user << "\n" << log.all();
    }
    // Finite settings far from the usual ones still give finite frames.
    rig r;
    // The rule is finiteness, not sign or size, so a large negative scale is accepted. Without
    // pitch a frame has 13 values.
    ASSERT_TRUE(r.init("PLP_16k_E_P_14", "cep_scale = -1e6\npitch = 0\n"));
    std::string out;
    ASSERT_TRUE(r.server.extract(fe_test::to_bytes(fe_test::voiced_tone(130, 16000, 8000)), out, true));
    const auto f = fe_test::to_floats(out);
    // The loop below would pass on no frames at all.
    ASSERT_FALSE(f.empty());
    for (float v : f) ASSERT_TRUE(std::isfinite(v)) << v;
}

}  // namespace
