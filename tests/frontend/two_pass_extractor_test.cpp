/*
 * Checks that a TwoPassExtractor gives early frames from a half-online stage as input arrives and,
 * after the end, the same recording's frames from an offline stage through take_final_frames. The
 * order matters: extract with data, extract with an empty string for the end, take the final
 * frames once, and reset before another recording. When the two stages' frame counts differ, the
 * early frames remain the result.
 */
#include "frontend/two_pass_extractor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "frontend/half_online_cms.h"
#include "frontend/offline_cms.h"
#include "test_audio.h"

namespace {

using DX_SR::FeatExtractors::HalfOnlineCms;
using DX_SR::FeatExtractors::OfflineCms;
using DX_SR::FeatExtractors::TwoPassExtractor;

// With one dimension each float is a frame, so values can be worked by hand; `window` goes to the
// early stage alone.
TwoPassExtractor over_one_dimension(int window) {
    return TwoPassExtractor(std::make_unique<HalfOnlineCms>(1, window), std::make_unique<OfflineCms>(1));
}

TEST(TwoPassExtractor, GivesEarlyFramesThenTheWholeRecordingsOnce) {
    TwoPassExtractor two = over_one_dimension(1);
    std::string out, final_frames;
    ASSERT_EQ(two.extract(fe_test::floats_to_bytes({1, 3}), out), 0);
    // Frame 0 over itself alone: centred to 0.
    ASSERT_EQ(fe_test::to_floats(out).size(), 1u);
    EXPECT_EQ(fe_test::to_floats(out)[0], 0.0f);
    EXPECT_FALSE(two.take_final_frames(final_frames));  // not before the end
    ASSERT_EQ(two.extract(fe_test::floats_to_bytes({5, 7}), out), 0);
    // Frame 1 over {1, 3}: mean 2, sample deviation sqrt(2).
    ASSERT_EQ(fe_test::to_floats(out).size(), 2u);
    EXPECT_NEAR(fe_test::to_floats(out)[0], 1 / std::sqrt(2.0), 1e-5);
    // The end releases the last early frame: 1 + 2 + 1 = 4 for four inputs, matching the offline
    // stage's count.
    ASSERT_EQ(two.extract(std::string(), out), 0);
    EXPECT_EQ(fe_test::to_floats(out).size(), 1u);

    // Over all four frames: mean 4, sample deviation sqrt(20 / 3).
    ASSERT_TRUE(two.take_final_frames(final_frames));
    const std::vector<float> f = fe_test::to_floats(final_frames);
    // The differences from the mean are -3, -1, 1 and 3; their squares add up to 20, divided by 4
    // - 1.
    const double sd = std::sqrt(20.0 / 3);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_NEAR(f[0], -3 / sd, 1e-5);
    EXPECT_NEAR(f[1], -1 / sd, 1e-5);
    EXPECT_NEAR(f[2], 1 / sd, 1e-5);
    EXPECT_NEAR(f[3], 3 / sd, 1e-5);
    EXPECT_FALSE(two.take_final_frames(final_frames));  // once per recording
    EXPECT_TRUE(final_frames.empty());

    ASSERT_EQ(two.reset(), 0);
    ASSERT_EQ(two.extract(fe_test::floats_to_bytes({2, 2, 8}), out), 0);
    ASSERT_EQ(two.extract(std::string(), out), 0);
    ASSERT_TRUE(two.take_final_frames(final_frames));  // a new recording after reset
    // Three frames, not seven: the first recording's four are gone.
    EXPECT_EQ(fe_test::to_floats(final_frames).size(), 3u);
}

TEST(TwoPassExtractor, KeepsTheEarlyFramesWhenTheCountsDiffer) {
    // The whole-recording stage emits nothing for a single frame; the early one does.
    TwoPassExtractor two = over_one_dimension(2);
    std::string out, final_frames;
    ASSERT_EQ(two.extract(fe_test::floats_to_bytes({4}), out), 0);
    ASSERT_EQ(two.extract(std::string(), out), 0);
    EXPECT_EQ(fe_test::to_floats(out).size(), 1u);
    // One early frame against none from the whole recording, so there is nothing to replace it
    // with.
    EXPECT_FALSE(two.take_final_frames(final_frames));
    EXPECT_TRUE(final_frames.empty());
}

TEST(TwoPassExtractor, RefusesMissingOrUnlikeMembers) {
    EXPECT_THROW(TwoPassExtractor(nullptr, std::make_unique<OfflineCms>(1)), std::invalid_argument);
    EXPECT_THROW(TwoPassExtractor(std::make_unique<HalfOnlineCms>(1, 1), nullptr), std::invalid_argument);
    // Frames of 2 values cannot be replaced by frames of 1.
    EXPECT_THROW(TwoPassExtractor(std::make_unique<HalfOnlineCms>(2, 1), std::make_unique<OfflineCms>(1)),
                 std::invalid_argument);
}

TEST(IExtractor, PlainStagesHaveNoFinalFrames) {
    OfflineCms cms(1);
    // Starts non-empty so that the clearing by a refused call shows.
    std::string out, final_frames = "left";
    cms.extract(fe_test::floats_to_bytes({1, 2}), out);
    cms.extract(std::string(), out);
    EXPECT_FALSE(cms.take_final_frames(final_frames));
    EXPECT_TRUE(final_frames.empty());
}

}  // namespace
