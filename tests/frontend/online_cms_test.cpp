/*
 * Checks the running normaliser against a double-precision copy of its recurrence, then its
 * refusal of unusable seed statistics.
 */
#include "frontend/online_cms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "test_audio.h"

using DX_SR::FeatExtractors::OnlineCms;

namespace {

TEST(OnlineCms, FollowsTheExponentialUpdate) {
    const std::vector<float> mean = {1.0f, -2.0f}, var = {4.0f, 0.5f};
    OnlineCms cms(2.0f, 2, mean, var);
    std::vector<float> in;
    for (int t = 0; t < 20; ++t) {
        in.push_back(std::sin(t * 0.7f) * 3);
        in.push_back(t * 0.25f);
    }
    // Chunks of 12 bytes hold one and a half 8-byte frames, so the stage must carry half a frame
    // between calls.
    const auto out = fe_test::to_floats(fe_test::run_in_chunks(cms, fe_test::floats_to_bytes(in), 12));
    ASSERT_EQ(out.size(), in.size());
    double m[2] = {1.0, -2.0}, v[2] = {4.0, 0.5};
    for (int t = 0; t < 20; ++t)
        for (int d = 0; d < 2; ++d) {
            const double x = in[2 * t + d];
            // The variance moves first because it uses the mean from before this frame. First
            // value 0, seeds 1 and 4: variance 3.7, mean 0.9, output -0.9 / (1.924 + 1) * 2 =
            // -0.616.
            v[d] += ((x - m[d]) * (x - m[d]) - v[d]) * 0.1;
            m[d] += (x - m[d]) * 0.1;
            EXPECT_NEAR(out[2 * t + d], (x - m[d]) / (std::sqrt(v[d]) + 1.0) * 2.0, 1e-4) << t;
        }
    // reset restores the seeds: same input, same output.
    cms.reset();
    EXPECT_EQ(fe_test::to_floats(fe_test::run_in_chunks(cms, fe_test::floats_to_bytes(in), 8)), out);
}

TEST(OnlineCms, RefusesMissingOrMismatchedStatistics) {
    EXPECT_THROW(OnlineCms(1, 2, {}, {1, 1}), std::runtime_error);
    EXPECT_THROW(OnlineCms(1, 2, {0, 0}, {1}), std::invalid_argument);
    EXPECT_THROW(OnlineCms(1, 2, {0, 0}, {1, -1}), std::invalid_argument);
}

}  // namespace
