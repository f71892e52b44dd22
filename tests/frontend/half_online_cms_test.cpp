/*
 * Checks a running mean and deviation normaliser that works with a limited look-ahead. Frame t is
 * normalised over the first t + w frames, or over a larger minimum if one is set, and never over
 * more than the recording has. Frames are held back until enough input has come, and an empty
 * extract call marks the end and releases the rest. Each call replaces the output string, so the
 * tests gather the pieces themselves.
 */
#include "frontend/half_online_cms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "test_audio.h"

using DX_SR::FeatExtractors::HalfOnlineCms;

namespace {

TEST(HalfOnlineCms, UsesTheFirstTPlusWFrames) {
    const std::vector<float> in = {1, 4, 2, 8, 5, 7, 3};
    const int w = 2;
    HalfOnlineCms cms(1, w);
    std::string out;
    cms.extract(fe_test::floats_to_bytes({1, 4}), out);
    EXPECT_TRUE(out.empty());  // not more than w frames yet
    // Drops the two frames already buffered; otherwise they would count in the statistics of the
    // run below.
    cms.reset();
    const auto f = fe_test::to_floats(fe_test::run_in_chunks(cms, fe_test::floats_to_bytes(in), 4));
    ASSERT_EQ(f.size(), in.size());
    for (size_t t = 0; t < in.size(); ++t) {
        // For t = 0 and w = 2 the statistics cover {1, 4}: mean 2.5, deviation sqrt(4.5), result
        // about -0.707. Near the end the range stops at the last frame.
        const size_t a = std::min(in.size(), t + w);
        double s = 0, q = 0;
        for (size_t i = 0; i < a; ++i) {
            s += in[i];
            q += double(in[i]) * in[i];
        }
        const double mean = s / a;
        // Sample deviation from the running sums, dividing by a - 1; a single frame would divide
        // by zero, hence the fallback to 1.
        double sd = a >= 2 ? std::sqrt((q - s * mean) / (a - 1)) : 1.0;
        if (sd < 1e-5) sd = 1.0;
        EXPECT_NEAR(f[t], (in[t] - mean) / sd, 1e-5) << t;
    }
}

TEST(HalfOnlineCms, StreamingReleasesTheLastWindowAtTheEnd) {
    HalfOnlineCms cms(1, 3);
    std::string out;
    cms.extract(fe_test::floats_to_bytes({1, 1, 1, 1, 1}), out);
    // With a window of 3, five frames in let 5 - 3 = 2 out.
    EXPECT_EQ(out.size(), 2u * 4);
    const auto f = fe_test::to_floats(out);
    EXPECT_EQ(f[0], 0.0f);  // constant: deviation below 1e-5 counts as 1, only centred
    cms.extract(std::string(), out);
    EXPECT_EQ(out.size(), 3u * 4);
    cms.extract(std::string(), out);
    EXPECT_TRUE(out.empty());
}

TEST(HalfOnlineCms, AMinimumHoldsTheFirstFramesBackUntilItsFramesHaveCome) {
    // Window 1, minimum 4: frames 0-3 over {1, 4, 2, 8} (mean 3.75, sample deviation
    // sqrt(28.75 / 3)); frame 4 over the first five (mean 4, sqrt(7.5)), frame 5 over
    // six (4.5, sqrt(7.5)), frame 6 over all seven (30 / 7, sqrt(39.4286 / 6)).
    HalfOnlineCms cms(1, 1, 4);
    std::string out;
    cms.extract(fe_test::floats_to_bytes({1, 4, 2}), out);
    // The window of 1 alone would let two frames go; the minimum of 4 holds them.
    EXPECT_TRUE(out.empty());
    cms.extract(fe_test::floats_to_bytes({8}), out);
    std::vector<float> f = fe_test::to_floats(out);
    ASSERT_EQ(f.size(), 3u);  // the minimum reached: all but the window's last frame
    cms.extract(fe_test::floats_to_bytes({5, 7, 3}), out);
    for (float v : fe_test::to_floats(out)) f.push_back(v);
    cms.extract(std::string(), out);
    for (float v : fe_test::to_floats(out)) f.push_back(v);
    const std::vector<double> expected = {-0.88833, 0.08076, -0.56530, 1.37286, 0.36515, 0.91287, -0.50154};
    ASSERT_EQ(f.size(), expected.size());
    for (size_t t = 0; t < expected.size(); ++t) EXPECT_NEAR(f[t], expected[t], 1e-4) << t;
}

TEST(HalfOnlineCms, AShortRecordingLeavesWholeAtItsEnd) {
    HalfOnlineCms cms(1, 2, 10);
    std::string out;
    cms.extract(fe_test::floats_to_bytes({1, 3, 5, 7}), out);
    // Four frames never reach the minimum of 10, so only the end of the data releases them.
    EXPECT_TRUE(out.empty());
    cms.extract(std::string(), out);
    const std::vector<float> f = fe_test::to_floats(out);
    ASSERT_EQ(f.size(), 4u);  // over all four: mean 4, deviation sqrt(20 / 3)
    EXPECT_NEAR(f[0], -3 / std::sqrt(20.0 / 3), 1e-5);
    EXPECT_NEAR(f[3], 3 / std::sqrt(20.0 / 3), 1e-5);
}

TEST(HalfOnlineCms, RefusesAnEmptyWindow) {
    // The arguments are dimension, window and minimum: the first two must be positive, and the
    // minimum must not be negative.
    EXPECT_THROW(HalfOnlineCms(3, 0), std::invalid_argument);
    EXPECT_THROW(HalfOnlineCms(0, 5), std::invalid_argument);
    EXPECT_THROW(HalfOnlineCms(3, 5, -1), std::invalid_argument);
}

}  // namespace
