/*
 * Checks a linear projection that multiplies each input frame by a matrix stored row by row, one
 * row per output value.
 */
#include "frontend/hlda.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "test_audio.h"

using DX_SR::FeatExtractors::Hlda;

namespace {

TEST(Hlda, ProjectsEachFrameByTheMatrix) {
    // 2 x 3 matrix, rows give outputs: y0 = x0 + 2 x1 + 3 x2, y1 = -x0 + 0.5 x2.
    Hlda h(3, 2, {1, 2, 3, -1, 0, 0.5});
    // Sizes are in bytes: three floats in, two floats out.
    EXPECT_EQ(h.input_feature_size(), 12);
    EXPECT_EQ(h.feature_size(), 8);
    const auto out = fe_test::to_floats(fe_test::run_in_chunks(h, fe_test::floats_to_bytes({1, 1, 1, 2, -1, 4}), 5));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_FLOAT_EQ(out[0], 6);
    EXPECT_FLOAT_EQ(out[1], -0.5f);
    EXPECT_FLOAT_EQ(out[2], 2 - 2 + 12);
    EXPECT_FLOAT_EQ(out[3], -2 + 2);
}

TEST(Hlda, RefusesAMatrixOfTheWrongSize) {
    EXPECT_THROW(Hlda(3, 2, {1, 2, 3}), std::invalid_argument);
    // An empty matrix does match 0 x 2, so the zero dimension itself has to be refused.
    EXPECT_THROW(Hlda(0, 2, {}), std::invalid_argument);
}

}  // namespace
