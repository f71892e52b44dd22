#include "recognizer/acoustic/log_sum_exp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace DX_SR {
namespace {

constexpr float kLow = std::numeric_limits<float>::lowest();
constexpr float kInf = std::numeric_limits<float>::infinity();

// ln Σ e^x over the entries that are not 0, summed directly in long double (whose range
// holds e^x for every finite test value here); log zero when nothing is left.
long double reference(const std::vector<float>& x) {
    long double sum = 0;
    for (float v : x)
        if (v != 0.0f) sum += std::exp(static_cast<long double>(v));
    return sum > 0 ? std::log(sum) : kLow;
}

// A float result is good to a few roundings of itself plus the exponentials' error.
double tolerance(long double want) { return 3e-7 * std::fabs(static_cast<double>(want)) + 3e-7; }

TEST(LogSumExpTest, HandWorkedCases) {
    struct Case {
        const char* what;
        std::vector<float> x;
        double want;
    };
    const std::vector<Case> cases = {
        {"a single state", {-7.25f}, -7.25},
        {"all equal", std::vector<float>(5126, -50.0f), -50.0 + std::log(5126.0)},
        {"two equal", {-3.0f, -3.0f}, -3.0 + std::log(2.0)},
        {"one dominant", {-40.0f, -10.0f, -50.0f, -45.0f, -80.0f}, -10.0},  // the rest add < 1e-13
        {"largest in the tail", {-60.0f, -60.0f, -60.0f, -60.0f, -60.0f, -60.0f, -1.0f}, -1.0},
        {"log-zero floors", {-1e30f, -3.0f, kLow, -kInf, -2.0f}, -2.0 + std::log1p(std::exp(-1.0))},
        {"uncomputed zeros skipped", {0.0f, -1.0f, 0.0f, -1.0f, 0.0f}, -1.0 + std::log(2.0)},
        {"positive scores", {2.5f, 0.0f, 1.5f}, 2.5 + std::log1p(std::exp(-1.0))},
        {"nothing", {}, kLow},
        {"only uncomputed", {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, kLow},
        {"only log zero", {kLow, kLow, kLow, kLow, kLow, kLow}, kLow},
        {"only -inf", {-kInf, -kInf, -kInf, -kInf, -kInf}, kLow},
    };
    for (const Case& c : cases) {
        const float got = log_sum_exp_computed(c.x.data(), static_cast<int32_t>(c.x.size()));
        if (c.want == kLow)
            EXPECT_EQ(got, kLow) << c.what;
        else
            EXPECT_NEAR(got, c.want, tolerance(c.want)) << c.what;
    }
    EXPECT_EQ(log_sum_exp_computed(nullptr, 4), kLow);
}

// Every length from 1 to 21 (whole vectors and every remainder) and the kit's 5,126
// states, with scores spread like a frame's (−120 … −20), some not computed.
TEST(LogSumExpTest, MatchesLongDoubleOverLengthsAndSpreads) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> spread(-120.0f, -20.0f);
    std::vector<int> lengths;
    for (int n = 1; n <= 21; ++n) lengths.push_back(n);
    lengths.push_back(5126);
    for (int n : lengths) {
        for (int round = 0; round < 4; ++round) {
            std::vector<float> x(static_cast<size_t>(n));
            for (float& v : x) v = spread(rng);
            if (round % 2 == 1) x[rng() % x.size()] = 0.0f;
            if (round == 2) x.back() = -5.0f;  // the largest, in the scalar remainder when n % 4 != 0
            const long double want = reference(x);
            const float got = log_sum_exp_computed(x.data(), n);
            EXPECT_NEAR(got, static_cast<double>(want), tolerance(want)) << "n " << n << " round " << round;
        }
    }
}

}  // namespace
}  // namespace DX_SR
