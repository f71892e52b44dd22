/*
 * Checks the matrix projection by hand: frame (1 1 2) gives 1 + 2 + 6 = 9 and -1 + 1 = 0.
 */
#include "frontend/feature/hlda_extractor.h"

#include <gtest/gtest.h>

#include "tests/frontend/test_audio.h"

namespace {

TEST(HldaExtractor, ProjectsEveryWholeFrameByTheRows) {
    const double m[6] = {1, 2, 3, 0, -1, 0.5};  // rows (1 2 3) and (0 -1 0.5)
    yk_asr_feature::hlda_extractor s(3, 2, m);
    EXPECT_EQ(s.input_feature_size(), 12);
    EXPECT_EQ(s.feature_size(), 8);
    std::string out;
    s.extract(fe_test::floats_to_bytes({1, 1, 2, 0, 2, 4}), out, true);
    EXPECT_EQ(fe_test::to_floats(out), (std::vector<float>{9, 0, 16, 0}));
    // Eight bytes are less than one 12-byte frame, so nothing comes out.
    s.extract(std::string(8, '\0'), out, false);
    EXPECT_TRUE(out.empty());
}

}  // namespace
