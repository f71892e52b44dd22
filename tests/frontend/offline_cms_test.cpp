#include "frontend/offline_cms.h"

#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
