/*
 * Checks arithmetic on logarithms, with -1e10 standing for log zero, first on scalars in double
 * and then on the float array routines. Expected values are literals or come from std::log and
 * std::exp. In the second test v and w pass from call to call, so its later checks depend on the
 * order of the calls.
 */
#include "frontend/fmpe_log_math.h"

#include <gtest/gtest.h>

#include <cmath>

#include "frontend/fmpe_vector_ops.h"

namespace {

using Fmpe::LOGMath;

TEST(FmpeLogMath, EdgesAndOrdinaryValues) {
    EXPECT_EQ(LOGMath::Log(0.0), -1e10);
    // 2.45e-308 is still a positive normal double, so the cut to log zero lies above it.
    EXPECT_EQ(LOGMath::Log(2.45e-308), -1e10);
    EXPECT_DOUBLE_EQ(LOGMath::Log(std::exp(2.0)), 2.0);
    // The true value, about 2.45e-308, could be represented, yet the result must be exactly zero.
    EXPECT_EQ(LOGMath::Exp(-708.3), 0.0);
    EXPECT_DOUBLE_EQ(LOGMath::Exp(1.0), std::exp(1.0));
    EXPECT_EQ(LOGMath::Add(-5e9, -5e9), -1e10);
    EXPECT_EQ(LOGMath::Sub(-1e10, 1.0), -1e10);
    EXPECT_EQ(LOGMath::Add(1.5, 2.0), 3.5);
    EXPECT_DOUBLE_EQ(LOGMath::LogAdd(std::log(2.0), std::log(3.0)), std::log(5.0));
    EXPECT_EQ(LOGMath::LogAdd(0.0, -30.0), 0.0);       // below the cut
    EXPECT_EQ(LOGMath::LogAdd(-9.5e9, -1e10), -1e10);  // below the floor: log zero
    EXPECT_DOUBLE_EQ(LOGMath::LogSub(std::log(5.0), std::log(3.0)), std::log(2.0));
    EXPECT_EQ(LOGMath::LogSub(1.0, 1.0), -1e10);
    EXPECT_EQ(LOGMath::LogSub(2.0, -40.0), 2.0);
}

TEST(FmpeVectorOps, GaussAndElementwiseRoutines) {
    const float x[4] = {1.0f, 2.0f, 0.0f, 0.0f}, mean[2] = {0.0f, 1.0f}, iv[2] = {2.0f, 4.0f};
    float r[2] = {0.0f, 0.0f};
    EXPECT_EQ(Fmpe::ippsLogGauss_32f_D2(x, 2, mean, iv, 2, r, 2, -1.0), 0);
    // Both squared distances from the mean are 1, weighted by 2 and 4: -1 - 3 = -4. The second
    // frame, (0, 0), gives -1 - 2 = -3.
    EXPECT_FLOAT_EQ(r[0], -1.0f - 0.5f * (2.0f + 4.0f));
    EXPECT_FLOAT_EQ(r[1], -1.0f - 0.5f * (0.0f + 4.0f));
    float b[3] = {std::log(3.0f), -1e10f, 0.0f};
    const float a[3] = {std::log(2.0f), -1e10f, -40.0f};
    Fmpe::ippsLogAdd_32f(a, b, 3, 0);
    EXPECT_FLOAT_EQ(b[0], std::log(5.0f));
    EXPECT_EQ(b[1], -1e10f);
    EXPECT_EQ(b[2], 0.0f);
    float v[3] = {1.0f, 2.0f, 3.0f}, w[3];
    float sum = 0.0f;
    Fmpe::ippsSum_32f(v, 3, &sum, 0);
    EXPECT_EQ(sum, 6.0f);
    Fmpe::ippsSub_32f(v, v, w, 3);
    EXPECT_EQ(w[2], 0.0f);
    Fmpe::ippsMulC_32f(v, 2.0f, w, 3);
    EXPECT_EQ(w[2], 6.0f);
    Fmpe::ippsAdd_32f_I(v, w, 3);
    EXPECT_EQ(w[2], 9.0f);
    // The subtrahend comes first: w becomes w - v, here 9 - 3 = 6.
    Fmpe::ippsSub_32f_I(v, w, 3);
    EXPECT_EQ(w[2], 6.0f);
    Fmpe::ippsMulC_32f_I(0.5f, w, 3);
    EXPECT_EQ(w[2], 3.0f);
    Fmpe::ippsZero_32f(w, 3);
    EXPECT_EQ(w[1], 0.0f);
    Fmpe::ippsExp_32f_I(w, 3);
    EXPECT_EQ(w[1], 1.0f);
    Fmpe::ippsCopy_32f(v, w, 3);
    EXPECT_EQ(w[0], 1.0f);
}

}  // namespace
