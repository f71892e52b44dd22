#include "frontend/feature/cms_half_online_extractor.h"

#include <gtest/gtest.h>

#include "tests/frontend/test_audio.h"

namespace {

TEST(CmsHalfOnlineExtractor, FrameTUsesTheFirstTPlusWFrames) {
    yk_asr_feature::cms_half_online_extractor s(2, 2);
    std::string out;
    // Dimension 0: 1, 2, 3, 4; dimension 1 constant 7.
    s.extract(fe_test::floats_to_bytes({1, 7, 2, 7, 3, 7, 4, 7}), out, false);
    auto f = fe_test::to_floats(out);
    ASSERT_EQ(f.size(), 4u);  // two frames held back
    EXPECT_NEAR(f[0], -0.70710678f, 1e-6);  // over {1, 2}: mean 1.5, deviation √0.5
    EXPECT_NEAR(f[2], 0.0f, 1e-6);          // over {1, 2, 3}: mean 2, deviation 1
    EXPECT_EQ(f[1], 0.0f);                  // no spread: centred only
    s.extract(std::string(), out, true);
    f = fe_test::to_floats(out);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_NEAR(f[0], 0.38729833f, 1e-6);  // over all four: mean 2.5, deviation √(5/3)
    EXPECT_NEAR(f[2], 1.161895f, 1e-6);
    EXPECT_EQ(f[3], 0.0f);
}

TEST(CmsHalfOnlineExtractor, HoldsTheFirstWindowUntilTheEnd) {
    yk_asr_feature::cms_half_online_extractor s(1, 50);
    std::string out;
    s.extract(fe_test::floats_to_bytes(std::vector<float>(50, 1.0f)), out, false);
    EXPECT_TRUE(out.empty());
    s.extract(fe_test::floats_to_bytes({2.0f}), out, false);
    EXPECT_EQ(out.size(), 4u);
    s.extract(std::string(), out, true);
    EXPECT_EQ(out.size(), 50u * 4);
    s.reset();
    s.extract(fe_test::floats_to_bytes({3.0f}), out, true);
    EXPECT_EQ(fe_test::to_floats(out), std::vector<float>{0.0f});  // one frame: centred, deviation 1
}

TEST(CmsHalfOnlineExtractor, ConstantDimensionsOfLargeValuesAreCentredToZero) {
    // The log energy of digital silence is -1e10 in every frame; summing 100 such
    // values in float leaves the mean thousands away from them.
    const std::vector<float> frame{-1e10f, 123456.7f, 0.1f};
    std::vector<float> frames;
    for (int t = 0; t < 100; ++t) frames.insert(frames.end(), frame.begin(), frame.end());
    yk_asr_feature::cms_half_online_extractor s(3, 50);
    std::string out, tail;
    s.extract(fe_test::floats_to_bytes(frames), out, false);
    s.extract(std::string(), tail, true);
    out += tail;
    EXPECT_EQ(fe_test::to_floats(out), std::vector<float>(frames.size(), 0.0f));
}

}  // namespace
