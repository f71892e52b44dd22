/*
 * Compares Gaussian mixture scores with a density worked out in double, and checks the score
 * floor, the accepted sizes, copying and the 16-byte aligned memory helpers. A mixture is used in
 * a fixed order: Init sets its shape, weights, means and variances are written through the
 * accessors, PrepareGausParam runs, and then GetProb scores a frame held in an aligned buffer.
 */
#include "recognizer/acoustic/aligner/gaus_dist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "recognizer/acoustic/aligner/h_memory.h"
#include "tests/support/log_capture.h"

namespace {

// log sum_m w_m N(x; mean_m, diag var_m), plainly in double.
double reference_log_likelihood(const std::vector<double>& w, const std::vector<std::vector<double>>& mean,
                                const std::vector<std::vector<double>>& var, const std::vector<double>& x) {
    double total = 0;
    for (size_t m = 0; m < w.size(); ++m) {
        double e = 0, det = 1;
        for (size_t d = 0; d < x.size(); ++d) {
            // With a diagonal covariance the exponent is a plain sum over dimensions and the
            // determinant a running product, so no matrix work is needed.
            e += (x[d] - mean[m][d]) * (x[d] - mean[m][d]) / var[m][d];
            det *= 2 * M_PI * var[m][d];
        }
        total += w[m] * std::exp(-e / 2) / std::sqrt(det);
    }
    return std::log(total);
}

TEST(GausDist, GetProbMatchesTheFormulaInDouble) {
    struct shape {
        int dim, mix;
    };
    // Dimensions that do and do not fill the four-float groups.
    for (const shape s : {shape{1, 1}, shape{3, 2}, shape{4, 3}, shape{7, 5}, shape{39, 1}}) {
        SCOPED_TRACE(testing::Message() << s.dim << "x" << s.mix);
        GausDist g;
        ASSERT_TRUE(g.Init(s.dim, s.mix));
        std::vector<double> w(s.mix);
        std::vector<std::vector<double>> mean(s.mix, std::vector<double>(s.dim)), var = mean;
        double wsum = 0;
        // Raw weights 1, 2, 3 sum to 6, so three mixtures get 1/6, 1/3 and 1/2.
        for (int m = 0; m < s.mix; ++m) wsum += w[m] = 1.0 + m;
        for (int m = 0; m < s.mix; ++m) {
            g.SetWeight(m, static_cast<float>(w[m] / wsum));
            // Reading back the stored float gives the reference the same rounded parameters as the
            // mixture; otherwise input rounding would count as scoring error.
            w[m] = g.GetWeight(m);
            for (int d = 0; d < s.dim; ++d) {
                g.GetMean(m)[d] = static_cast<float>(0.5 * m - 0.25 * d);
                // Variances cycle through 0.5, 0.6, 0.7 and 0.8, so the reference never divides by
                // zero.
                g.GetVar(m)[d] = static_cast<float>(0.5 + 0.1 * ((m + d) % 4));
                mean[m][d] = g.GetMean(m)[d];
                var[m][d] = g.GetVar(m)[d];
            }
        }
        ASSERT_TRUE(g.Valid());
        g.PrepareGausParam();
        std::vector<double> x(s.dim);
        for (int d = 0; d < s.dim; ++d) x[d] = 0.3 * d - 0.2;
        // The frame repeated once per mixture, in an aligned buffer.
        const size_t floats = HAlignedSize(sizeof(float) * s.dim * s.mix) / sizeof(float);
        auto* buf = static_cast<float*>(HMalloc(floats * sizeof(float)));
        ASSERT_NE(buf, nullptr);
        // Rounding up can leave room past the last mixture, and the modulo fills that too: 3x2
        // needs 24 bytes, gets 32, and the eight floats take dimensions 0 1 2 0 1 2 0 1.
        for (size_t i = 0; i < floats; ++i) buf[i] = static_cast<float>(x[i % s.dim]);
        const double expected = reference_log_likelihood(w, mean, var, x);
        EXPECT_NEAR(g.GetProb(buf), expected, 1e-4 * std::max(1.0, std::fabs(expected)));
        HFree(buf);
    }
}

TEST(GausDist, FarFramesAreFlooredAtLogZero) {
    GausDist g;
    ASSERT_TRUE(g.Init(4, 1));
    g.SetWeight(0, 1.0f);
    // For means near zero each dimension adds (1e6)^2 / 1e-6 = 1e18 to the exponent, far beyond
    // the floor.
    for (int d = 0; d < 4; ++d) g.GetVar(0)[d] = 1e-6f;
    g.PrepareGausParam();
    alignas(16) float x[4] = {1e6f, 1e6f, 1e6f, 1e6f};
    EXPECT_EQ(g.GetProb(x), -1e10f);
}

TEST(GausDist, InitRangeTable) {
    struct range_case {
        int dim, mix;
        bool ok;
    };
    // Both ends of each range are covered: dimensions 1 to 10000 and mixtures 1 to 1000.
    const range_case cases[] = {{1, 1, true},   {10000, 1, true}, {1, 1000, true}, {0, 1, false},
                                {10001, 1, false}, {1, 0, false},  {1, 1001, false}, {-5, 3, false}};
    for (const auto& c : cases) {
        log_capture log;
        GausDist g;
        EXPECT_EQ(g.Init(c.dim, c.mix), c.ok) << c.dim << " " << c.mix;
        if (!c.ok) {
            // The message gives the mixture count first, the reverse of Init's argument order.
            const std::string text = "GausDist init failed,invalid mixs " + std::to_string(c.mix) + " or dim " +
                                     std::to_string(c.dim);
            EXPECT_TRUE(log.contains(text)) << log.all();
            EXPECT_EQ(g.GetDim(), 0);
        }
    }
}

TEST(GausDist, CopyFromNeedsAFilledMixture) {
    GausDist empty, copy;
    EXPECT_FALSE(copy.CopyFrom(empty));
    GausDist g;
    ASSERT_TRUE(g.Init(2, 2));
    g.GetMean(1)[1] = 3.5f;
    g.SetWeight(1, 0.5f);
    // The target was never initialised itself; it takes its shape from the source.
    ASSERT_TRUE(copy.CopyFrom(g));
    EXPECT_EQ(copy.GetMixNum(), 2);
    EXPECT_EQ(copy.GetMean(1)[1], 3.5f);
    EXPECT_EQ(copy.GetWeight(1), 0.5f);
}

TEST(HMemory, AlignedSizesAndBlocks) {
    EXPECT_EQ(HAlignedSize(0), 0u);
    EXPECT_EQ(HAlignedSize(1), 16u);
    EXPECT_EQ(HAlignedSize(16), 16u);
    EXPECT_EQ(HAlignedSize(17), 32u);
    void* p = HMalloc(20);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    HFree(p);
    // A zero-byte request yields null, not an empty block.
    EXPECT_EQ(HMalloc(0), nullptr);
}

}  // namespace
