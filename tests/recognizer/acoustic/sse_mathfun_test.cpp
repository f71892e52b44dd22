/*
 * Checks the SSE exp, log, sine and cosine against the double-precision standard library within
 * tolerances, and at edge inputs. One-value wrappers fill four lanes with the same input and read
 * back the lowest, so the last test alone puts different values in the lanes, comparing each with
 * its scalar form bit for bit.
 */
#include "recognizer/acoustic/sse_mathfun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

using DX_SR::DNN::exp_ps;
using DX_SR::DNN::exp_ps_scalar;
using DX_SR::DNN::log_ps;
using DX_SR::DNN::log_ps_scalar;

// Comparing bit patterns tells 0.0f from -0.0f and lets a NaN equal itself, neither of which float
// == does.
uint32_t bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

float lane0(__m128 v) { return _mm_cvtss_f32(v); }
float vexp(float x) { return lane0(exp_ps(_mm_set1_ps(x))); }
float vlog(float x) { return lane0(log_ps(_mm_set1_ps(x))); }

TEST(SseMathfun, ExpEdgeValues) {
    EXPECT_EQ(bits(vexp(0.0f)), 0x3F800000u);
    // Large inputs saturate: 100 gives exactly the result for 88.3762589, about 2.406e38, not
    // infinity.
    EXPECT_EQ(bits(vexp(100.0f)), bits(vexp(88.3762589f)));
    EXPECT_NEAR(vexp(100.0f) / 2.406e38f, 1.0f, 1e-3f);
    // The true exp(-87.7) is a subnormal near 8e-39, yet the result must be exactly +0.
    for (float x : {-100.0f, -87.7f, -1000.0f}) EXPECT_EQ(bits(vexp(x)), 0u) << x;
    EXPECT_GT(vexp(-87.0f), 0.0f);
}

TEST(SseMathfun, ExpFollowsStdExpWithinFourUlpsOverItsRange) {
    // Cephes single precision is good to a few units in the last place.
    constexpr double kRelTol = 4.8e-7;
    for (float x = -87.0f; x <= 88.0f; x += 0.0173f) {
        const double want = std::exp(static_cast<double>(x));
        EXPECT_NEAR(vexp(x) / want, 1.0, kRelTol) << x;
    }
}

TEST(SseMathfun, LogEdgeValuesAndAccuracy) {
    EXPECT_TRUE(std::isnan(vlog(0.0f)));
    EXPECT_TRUE(std::isnan(vlog(-2.0f)));
    EXPECT_EQ(vlog(1.0f), 0.0f);
    for (float x = 1e-30f; x < 1e30f; x *= 1.37f) {
        const double want = std::log(static_cast<double>(x));
        // The tolerance is absolute up to |want| = 1 and relative beyond: at 1e-30, want is about
        // -69.1, allowing 2.1e-5.
        EXPECT_NEAR(vlog(x), want, 3e-7 * std::max(1.0, std::fabs(want))) << x;
    }
}

TEST(SseMathfun, SinCosEdgeValuesAndAccuracy) {
    EXPECT_EQ(lane0(DX_SR::DNN::sin_ps(_mm_set1_ps(0.0f))), 0.0f);
    EXPECT_EQ(lane0(DX_SR::DNN::cos_ps(_mm_set1_ps(0.0f))), 1.0f);
    for (float x = -50.0f; x < 50.0f; x += 0.037f) {
        __m128 s, c;
        DX_SR::DNN::sincos_ps(_mm_set1_ps(x), &s, &c);
        EXPECT_NEAR(lane0(s), std::sin(static_cast<double>(x)), 2e-6) << x;
        EXPECT_NEAR(lane0(c), std::cos(static_cast<double>(x)), 2e-6) << x;
        // The separate functions must match sincos_ps exactly, not just within tolerance.
        EXPECT_EQ(bits(lane0(DX_SR::DNN::sin_ps(_mm_set1_ps(x)))), bits(lane0(s)));
        EXPECT_EQ(bits(lane0(DX_SR::DNN::cos_ps(_mm_set1_ps(x)))), bits(lane0(c)));
    }
}

TEST(SseMathfun, ScalarFormsGiveTheVectorBits) {
    std::mt19937 rng(7);
    std::vector<float> xs = {0.0f, -0.0f, 1.0f, -1.0f, 88.3762589f, 100.0f, -87.68f, -100.0f, 1e-38f, 1e-45f, 0.5f,
                             0.70710677f, 3.4e38f, -3.4e38f};
    std::uniform_real_distribution<float> wide(-120.0f, 120.0f);
    std::uniform_real_distribution<float> expo(-40.0f, 40.0f);
    for (int i = 0; i < 20000; ++i) {
        xs.push_back(wide(rng));
        // Uniform exponents spread positive inputs evenly across magnitudes from 2^-40 to 2^40,
        // which suits log.
        xs.push_back(std::exp2(expo(rng)));
    }
    for (size_t i = 0; i + 4 <= xs.size(); i += 4) {
        // _mm_store_ps needs 16-byte alignment; the vector's elements promise none, hence
        // _mm_loadu_ps.
        alignas(16) float e[4], l[4];
        _mm_store_ps(e, exp_ps(_mm_loadu_ps(&xs[i])));
        _mm_store_ps(l, log_ps(_mm_loadu_ps(&xs[i])));
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(bits(e[k]), bits(exp_ps_scalar(xs[i + k]))) << xs[i + k];
            EXPECT_EQ(bits(l[k]), bits(log_ps_scalar(xs[i + k]))) << xs[i + k];
        }
    }
}

}  // namespace
