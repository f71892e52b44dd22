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

}  // namespace
