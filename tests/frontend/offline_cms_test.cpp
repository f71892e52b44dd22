#include "frontend/offline_cms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "frontend/cms_stats.h"
#include "test_audio.h"

using DX_SR::FeatExtractors::OfflineCms;

namespace {

TEST(OfflineCms, NormalisesOverTheWholeRecordingAtItsEnd) {
    // Dimension 0: 1, 2, 3, 6 -> mean 3, sample deviation sqrt(14/3); dimension 1 constant.
    const std::vector<float> in = {1, 5, 2, 5, 3, 5, 6, 5};
    OfflineCms cms(2);
    std::string out;
    cms.extract(fe_test::floats_to_bytes(in), out);
    EXPECT_TRUE(out.empty());
    cms.extract(std::string(), out);
    const auto f = fe_test::to_floats(out);
    ASSERT_EQ(f.size(), 8u);
    const double sd = std::sqrt(14.0 / 3.0);
    const double expect0[4] = {-2 / sd, -1 / sd, 0, 3 / sd};
    for (int t = 0; t < 4; ++t) {
        EXPECT_NEAR(f[2 * t], expect0[t], 1e-6);
        EXPECT_EQ(f[2 * t + 1], 0.0f);  // spread 0: deviation 1, only centred
    }
    cms.extract(std::string(), out);
    EXPECT_TRUE(out.empty());  // emitted once
}

TEST(OfflineCms, OneFrameGivesNothing) {
    OfflineCms cms(2);
    EXPECT_TRUE(fe_test::run_in_chunks(cms, fe_test::floats_to_bytes({1, 2}), 8).empty());
}

// Dimension 0 is the static level: frames 1 and 2 (levels 1 and 3) are the speech, frame 0
// silence 33 below the loudest and the three last frames silence at `tail`, 33 below or
// digital silence (-1e10); dimension 1 is another value (5 2 4 5 5 5). Hand-worked
// statistics of the frames each margin covers: margin 0 frames 0-2 whatever the tail,
// margin 1 frames 0-3, no margin (or one beyond the recording) all six.
TEST(OfflineCms, TailMarginLeavesTheSilenceAfterItOutOfTheStatistics) {
    const struct {
        float tail;
        int margin;
        double mean0, sd0, mean1, sd1;
    } cases[] = {
        {-30, 0, -26.0 / 3, std::sqrt(3081.0) / 3, 11.0 / 3, std::sqrt(7.0 / 3)},
        {-1e10f, 0, -26.0 / 3, std::sqrt(3081.0) / 3, 11.0 / 3, std::sqrt(7.0 / 3)},
        {-30, 1, -14, std::sqrt(342.0), 4, std::sqrt(2.0)},
        {-30, -1, -58.0 / 3, std::sqrt(12306.0 / 45), 13.0 / 3, std::sqrt(22.0 / 15)},
        {-30, 100, -58.0 / 3, std::sqrt(12306.0 / 45), 13.0 / 3, std::sqrt(22.0 / 15)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tail) + " margin " + std::to_string(c.margin));
        const float q = c.tail;
        const std::vector<float> in = {-30, 5, 1, 2, 3, 4, q, 5, q, 5, q, 5};
        OfflineCms cms(2, 1, c.margin);
        const auto f = fe_test::to_floats(fe_test::run_in_chunks(cms, fe_test::floats_to_bytes(in), 8));
        ASSERT_EQ(f.size(), in.size());  // every frame is emitted
        for (size_t t = 0; t < 6; ++t) {
            const double want0 = (in[2 * t] - c.mean0) / c.sd0, want1 = (in[2 * t + 1] - c.mean1) / c.sd1;
            EXPECT_NEAR(f[2 * t], want0, 1e-5 * std::max(1.0, std::fabs(want0))) << t;
            EXPECT_NEAR(f[2 * t + 1], want1, 1e-5) << t;
        }
    }
}

// How many frames the statistics cover; all of them whenever no speech end with two or
// more frames before it can be told.
TEST(OfflineCms, SpeechEnds) {
    using DX_SR::FeatExtractors::speech_end;
    const struct {
        const char* name;
        std::vector<float> levels;  // one dimension
        int32_t static_dim, margin;
        size_t end;
    } cases[] = {
        {"speech in the middle", {-30, -30, 1, 3, -30, -30}, 1, 0, 4},
        {"silence before the speech stays", {-30, -30, -30, 3, -30}, 1, 1, 5},
        {"margin cut at the end", {-30, 1, 3, -30}, 1, 5, 4},
        {"a level just within the drop", {3, -3.9f, -4.1f}, 1, 0, 2},
        {"speech to the last frame", {-30, 1, 3}, 1, 0, 3},
        {"one loud first frame: too short", {5, -30, -30, -30}, 1, 0, 4},
        {"one loud first frame and a margin", {5, -30, -30, -30}, 1, 1, 2},
        {"all alike", {2, 2, 2}, 1, 0, 3},
        {"no margin given", {-30, 1, 3, -30}, 1, -1, 4},
        {"no static dimensions", {-30, 1, 3, -30}, 0, 0, 4},
        {"more static dimensions than the frame has", {-30, 1, 3, -30}, 2, 0, 4},
        {"one frame", {3}, 1, 0, 1},
    };
    for (const auto& c : cases) {
        const std::string frames = fe_test::floats_to_bytes(c.levels);
        EXPECT_EQ(speech_end(frames, c.levels.size(), 1, c.static_dim, c.margin), c.end) << c.name;
    }
}

}  // namespace
