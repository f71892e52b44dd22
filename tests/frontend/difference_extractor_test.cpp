#include "frontend/difference_extractor.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "test_audio.h"

using DX_SR::FeatExtractors::DifferenceExtractor;

namespace {

std::string ramp(int frames) {
    std::vector<float> f;
    for (int t = 0; t < frames; ++t) f.push_back(float(t));
    return fe_test::floats_to_bytes(f);
}

TEST(DifferenceExtractor, RampDeltasByHand) {
    // x_t = t. Interior delta (1(x+1 - x-1) + 2(x+2 - x-2)) / 10 = 1; at the borders
    // the border frame stands in: t=0 -> (1 + 4)/10, t=1 -> (2 + 6)/10.
    DifferenceExtractor d(1, 2);
    const auto out = fe_test::to_floats(fe_test::run_in_chunks(d, ramp(10), 10 * 4));
    ASSERT_EQ(out.size(), 30u);
    const float delta[10] = {0.5f, 0.8f, 1, 1, 1, 1, 1, 1, 0.8f, 0.5f};
    for (int t = 0; t < 10; ++t) {
        EXPECT_FLOAT_EQ(out[3 * t], float(t));
        EXPECT_NEAR(out[3 * t + 1], delta[t], 1e-6) << t;
    }
    // Second order at t=0 from the first-order values: (1(0.8-0.5) + 2(1-0.5)) / 10.
    EXPECT_NEAR(out[2], 0.13f, 1e-6);
    EXPECT_NEAR(out[3 * 5 + 2], 0.0f, 1e-6);
    EXPECT_NEAR(out[3 * 9 + 2], -0.13f, 1e-6);
}

TEST(DifferenceExtractor, StartStreamingAndEnd) {
    DifferenceExtractor d(1, 2);
    EXPECT_EQ(d.input_feature_size(), 4);
    EXPECT_EQ(d.feature_size(), 12);
    std::string out;
    d.extract(ramp(8), out);  // not more than 2(o+2) = 8 frames: nothing yet
    EXPECT_TRUE(out.empty());
    d.extract(ramp(1), out);  // the ninth frame releases frames 0..4
    EXPECT_EQ(out.size(), 5u * 12);
    d.reset();
    d.extract(ramp(9), out);  // more than 2(o+2) = 8 frames: frames 0..4 at once
    EXPECT_EQ(out.size(), 5u * 12);
    d.extract(std::string(), out);  // the end releases 5..8
    EXPECT_EQ(out.size(), 4u * 12);
    d.extract(std::string(), out);  // a second end adds nothing
    EXPECT_TRUE(out.empty());

    // Streaming one frame at a time gives the same frames as one block.
    const auto all = ramp(40);
    d.reset();
    const std::string whole = fe_test::run_in_chunks(d, all, all.size());
    d.reset();
    EXPECT_EQ(fe_test::run_in_chunks(d, all, 4), whole);
    d.reset();
    EXPECT_EQ(fe_test::run_in_chunks(d, all, 28), whole);  // 7 frames per block
}

TEST(DifferenceExtractor, ShortRecordingIsReleasedWholeAtTheEnd) {
    DifferenceExtractor d(1, 2);
    std::string out;
    d.extract(ramp(3), out);
    EXPECT_TRUE(out.empty());
    d.extract(std::string(), out);
    const auto f = fe_test::to_floats(out);
    ASSERT_EQ(f.size(), 9u);
    // Deltas over 0,1,2 with borders standing in: t=0 -> (1 + 2*2)/10 = 0.5.
    EXPECT_NEAR(f[1], 0.5f, 1e-6);
    EXPECT_NEAR(f[4], (1 * 2 + 2 * 2) / 10.0f, 1e-6);

    DifferenceExtractor empty(1, 2);
    empty.extract(std::string(), out);
    EXPECT_TRUE(out.empty());
}

TEST(DifferenceExtractor, RefusesBadDimensions) {
    EXPECT_THROW(DifferenceExtractor(0, 2), std::invalid_argument);
    EXPECT_THROW(DifferenceExtractor(13, -1), std::invalid_argument);
}

}  // namespace
