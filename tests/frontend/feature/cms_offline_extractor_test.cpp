#include "frontend/feature/cms_offline_extractor.h"

#include <gtest/gtest.h>

#include "tests/frontend/test_audio.h"

namespace {

TEST(CmsOfflineExtractor, NormalisesTheWholeRecordingAtItsEnd) {
    yk_asr_feature::cms_offline_extractor s(2);
    std::string out;
    s.extract(fe_test::floats_to_bytes({1, 5, 3, 5}), out, false);
    EXPECT_TRUE(out.empty());
    s.extract(fe_test::floats_to_bytes({5, 5}), out, true);
    // Values 1, 3, 5: mean 3, sample deviation 2. A constant dimension is only centred.
    EXPECT_EQ(fe_test::to_floats(out), (std::vector<float>{-1, 0, 0, 0, 1, 0}));
}

TEST(CmsOfflineExtractor, OneFrameGivesNothing) {
    yk_asr_feature::cms_offline_extractor s(1);
    std::string out;
    s.extract(fe_test::floats_to_bytes({4}), out, true);
    EXPECT_TRUE(out.empty());
    s.reset();
    s.extract(fe_test::floats_to_bytes({4, 6}), out, true);
    EXPECT_EQ(out.size(), 8u);
}

TEST(CmsOfflineExtractor, ConstantDimensionsOfLargeValuesAreCentredToZero) {
    // The log energy of digital silence is -1e10 in every frame; summing 100 such
    // values in float leaves the mean thousands away from them.
    const std::vector<float> frame{-1e10f, 123456.7f, 0.1f};
    std::vector<float> frames;
    for (int t = 0; t < 100; ++t) frames.insert(frames.end(), frame.begin(), frame.end());
    yk_asr_feature::cms_offline_extractor s(3);
    std::string out;
    s.extract(fe_test::floats_to_bytes(frames), out, true);
    EXPECT_EQ(fe_test::to_floats(out), std::vector<float>(frames.size(), 0.0f));
}

}  // namespace
