/*
 * Checks the post-processing server, which takes finished feature frames instead of audio and
 * applies difference orders, normalisation and projection as its settings ask. The settings are
 * passed in full as text, because the category does not open without them. The tests then look at
 * the reported sizes, at the normalised output of a synthetic recording, or at the message of a
 * refusal. A file's width is judged against the frame at the stage that uses it, not against the
 * input frame.
 */
#include "frontend/feature/yk_asr_feature_server_post_process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/frontend/feature/feature_files.h"
#include "tests/frontend/feature/server_rig.h"
#include "tests/frontend/test_audio.h"
#include "tests/support/log_capture.h"

namespace {

using rig = feat_test::server_rig<yk_asr_feature::yk_asr_feature_server_post_process>;
// 160 bytes are 40 floats. The text ends in a newline so that a test can append keys; one case
// below relies on a later is_half_online = 1 replacing the 0 here.
const char* kBase = "feature_size = 160\nmax_order = 2\nis_off_line = 1\nis_half_online = 0\ndo_cms = 1\ndo_hlda = 0\n";

TEST(PostProcServer, FortyValuesInOneHundredTwentyOutNormalisedOverTheRecording) {
    rig r;
    ASSERT_TRUE(r.init("POST_PROC", kBase));
    EXPECT_EQ(r.server.input_feature_size(), 160);
    // Two difference orders triple the frame: 40 * 3 floats of 4 bytes.
    EXPECT_EQ(r.server.feature_size(), 480);
    // Feature frames carry no timing, so rate, shift and window are reported as -1.
    EXPECT_EQ(r.server.get_sample_rate(), -1);
    EXPECT_EQ(r.server.get_frame_mtm(), -1);
    EXPECT_EQ(r.server.get_frame_win_mtm(), -1);
    std::vector<float> frames(20 * 40);
    // The i % 40 term gives each dimension its own offset, so a mean near 0 afterwards must come
    // from the normalisation.
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<float>(std::sin(0.37 * i) * 3 + (i % 40));
    std::string out;
    r.server.extract(fe_test::floats_to_bytes(frames), out, true);
    const auto f = fe_test::to_floats(out);
    ASSERT_EQ(f.size(), 20u * 120);
    // Every value has mean 0 over the recording after the offline stage.
    for (int d = 0; d < 120; ++d) {
        double sum = 0;
        for (int t = 0; t < 20; ++t) sum += f[t * 120 + d];
        EXPECT_NEAR(sum / 20, 0.0, 1e-4) << d;
    }
}

TEST(PostProcServer, CmsAndHldaFilesAreCheckedAgainstTheFramesTheyMeet) {
    const auto dir = feat_test::scratch("postproc");
    // With two orders the normalisation meets 120 values, so a file for the 40 input values is
    // refused.
    const std::string online = "feature_size = 160\nmax_order = 2\nis_off_line = 0\nis_half_online = 0\ndo_cms = 1\ndo_hlda = 0\n";
    // With no orders the projection meets the 40 input values and gives 10.
    const std::string hlda = "feature_size = 160\nmax_order = 0\nis_off_line = 1\nis_half_online = 0\ndo_cms = 1\ndo_hlda = 1\nnum_hlda_dim = 10\n";
    // 2000000000 fits in 32 bits and is a multiple of 4, but 17 blocks of it are 34000000000
    // bytes, which do not fit; the cap on feature_size refuses it.
    struct {
        std::string user;
        const char* error;
    } cases[] = {
        {online + "cms_path = " + feat_test::write(dir, "c120.cms", feat_test::plain_cms(120)) + "\n", nullptr},
        {online + "cms_path = " + feat_test::write(dir, "c40.cms", feat_test::plain_cms(40)) + "\n",
         "yk_asr_feature_server_post_process Init failed,CMS dim : 40  !=  input_feature_dim : 120 "},
        {online, "yk_asr_feature read configure error ,cms_path prop must defined"},
        {hlda + "hlda_path = " + feat_test::write(dir, "h.hlda", feat_test::hlda_bytes(40, 10, feat_test::selection(40, 10))) + "\n",
         nullptr},
        {hlda + "hlda_path = " + feat_test::write(dir, "h120.hlda", feat_test::hlda_bytes(120, 10, feat_test::selection(120, 10))) + "\n",
         "yk_asr_feature_server_post_process::load_hlda failed,HLDA read dim [120  10] not match feature dim [40 10] "},
        {hlda + "hlda_path = " + (dir / "none.hlda").string() + "\n",
         "yk_asr_feature_server_post_process::load_hlda failed,can not open hlda file: "},
        {std::string(kBase) + "is_half_online = 1\ncms_win = 0\n", "cms_win must be at least 1, not 0"},
        {"feature_size = 6\nmax_order = 0\nis_off_line = 1\nis_half_online = 0\ndo_cms = 1\ndo_hlda = 0\n",
         "feature_size 6 is not a positive multiple of 4"},
        {"feature_size = 2000000000\nmax_order = 16\nis_off_line = 1\nis_half_online = 0\ndo_cms = 0\ndo_hlda = 0\n",
         "feature_size 2000000000 is above 262144"},
    };
    for (const auto& c : cases) {
        log_capture log;
        rig r;
        EXPECT_EQ(r.init("POST_PROC", c.user), c.error == nullptr) << c.user << log.all();
        if (c.error) {
            EXPECT_TRUE(log.contains(c.error)) << c.user << "\n" << log.all();
        }
    }
}

}  // namespace
