/*
 * Checks Gaussian mixture training on synthetic frames whose true parameters are known. draw()
 * produces a flat array of frames, rows() turns it into the row pointers train_gmm() takes, and
 * the tests compare the trained weights, means and variances with the source. Further cases cover
 * the limit on splitting, the variance floor, empty input and the density formula.
 */
#include "gmm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using enkit_train::DiagGmm;
using enkit_train::GmmOptions;

// Draws n frames from a mixture given by weights, means and standard deviations.
std::vector<float> draw(size_t n, const std::vector<double>& w, const std::vector<std::vector<double>>& mean,
                        const std::vector<std::vector<double>>& sd, unsigned seed) {
  // A fixed seed keeps the frames the same from run to run, which the narrow tolerances below rely
  // on.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const size_t dim = mean[0].size();
  std::vector<float> out;
  for (size_t i = 0; i < n; ++i) {
    // Picks the component by walking the weights. With {0.3, 0.7} and r = 0.5, r exceeds 0.3,
    // drops to 0.2 and k becomes 1. The k + 1 bound keeps rounding in the weights from stepping
    // past the last component.
    double r = u(rng);
    size_t k = 0;
    while (k + 1 < w.size() && r > w[k]) r -= w[k++];
    // The logarithm takes 1 - u, which lies in (0, 1], so it never sees zero.
    for (size_t d = 0; d < dim; ++d) {
      // Box-Muller.
      const double g = std::sqrt(-2 * std::log(1 - u(rng))) * std::cos(2 * M_PI * u(rng));
      out.push_back(static_cast<float>(mean[k][d] + sd[k][d] * g));
    }
  }
  return out;
}

// The pointers refer into data, which must outlive them and not be resized; its length must be a
// multiple of dim.
std::vector<const float*> rows(const std::vector<float>& data, size_t dim) {
  std::vector<const float*> r;
  for (size_t i = 0; i < data.size(); i += dim) r.push_back(&data[i]);
  return r;
}

TEST(Gmm, RecoversOneGaussian) {
  // draw() takes standard deviations while the model holds variances, so sqrt(0.5) and 2.0 come
  // back as 0.5 and 4.0.
  const auto data = draw(20000, {1.0}, {{1.0, -2.0}}, {{std::sqrt(0.5), 2.0}}, 7);
  GmmOptions o;
  o.max_components = 1;
  const DiagGmm g = enkit_train::train_gmm(rows(data, 2), 2, {1e-3, 1e-3}, o);
  ASSERT_EQ(g.size(), 1u);
  EXPECT_NEAR(g.means[0][0], 1.0, 0.02);
  EXPECT_NEAR(g.means[0][1], -2.0, 0.05);
  EXPECT_NEAR(g.vars[0][0], 0.5, 0.02);
  EXPECT_NEAR(g.vars[0][1], 4.0, 0.15);
  EXPECT_DOUBLE_EQ(g.weights[0], 1.0);
}

TEST(Gmm, SplitsIntoTwoSeparatedComponents) {
  const auto data = draw(20000, {0.3, 0.7}, {{-5.0}, {5.0}}, {{1.0}, {0.5}}, 11);
  GmmOptions o;
  o.max_components = 2;
  o.iterations = 30;  // wide, equal starting components converge slowly
  const DiagGmm g = enkit_train::train_gmm(rows(data, 1), 1, {1e-3}, o);
  ASSERT_EQ(g.size(), 2u);
  // Training promises no component order, so the two are told apart by their means.
  const size_t lo = g.means[0][0] < g.means[1][0] ? 0 : 1, hi = 1 - lo;
  EXPECT_NEAR(g.weights[lo], 0.3, 0.015);
  EXPECT_NEAR(g.means[lo][0], -5.0, 0.05);
  EXPECT_NEAR(g.vars[lo][0], 1.0, 0.06);
  EXPECT_NEAR(g.weights[hi], 0.7, 0.015);
  EXPECT_NEAR(g.means[hi][0], 5.0, 0.03);
  EXPECT_NEAR(g.vars[hi][0], 0.25, 0.015);
}

TEST(Gmm, DataLimitsTheSplits) {
  // Two components need 2 x 40 = 80 frames, so 79 allow one. 5000 frames would feed 125
  // components, so there max decides.
  const struct {
    size_t frames;
    double per_component;
    int32_t max;
    size_t most;  // components at most
  } cases[] = {
      {100, 40, 16, 2},  // 100 frames: 2 x 40 fit, 4 x 40 do not
      {79, 40, 16, 1},
      {5000, 40, 4, 4},  // the cap
      {5000, 40, 16, 16},
  };
  for (const auto& c : cases) {
    const auto data = draw(c.frames, {0.25, 0.25, 0.25, 0.25}, {{-9.0}, {-3.0}, {3.0}, {9.0}}, {{1.0}, {1.0}, {1.0}, {1.0}}, 3);
    GmmOptions o;
    o.max_components = c.max;
    o.frames_per_component = c.per_component;
    const DiagGmm g = enkit_train::train_gmm(rows(data, 1), 1, {1e-3}, o);
    EXPECT_GE(g.size(), 1u) << c.frames;
    EXPECT_LE(g.size(), c.most) << c.frames;
    double sum = 0;
    for (double w : g.weights) sum += w;
    EXPECT_NEAR(sum, 1.0, 1e-9);
  }
}

TEST(Gmm, VarianceFloorHolds) {
  std::vector<float> data;
  // Column 0 is constantly 2; column 1 alternates between 0 and 1, which gives mean 0.5 and
  // variance 0.25.
  for (int i = 0; i < 500; ++i) data.insert(data.end(), {2.0f, static_cast<float>(i % 2)});
  GmmOptions o;
  o.max_components = 4;
  const DiagGmm g = enkit_train::train_gmm(rows(data, 2), 2, {0.01, 0.5}, o);
  ASSERT_GE(g.size(), 1u);
  for (size_t k = 0; k < g.size(); ++k) {
    EXPECT_DOUBLE_EQ(g.vars[k][0], 0.01);  // constant column: the floor
    EXPECT_GE(g.vars[k][1], 0.5);          // spread 0.25 < floor 0.5
  }
  // No frames give an empty mixture, not a failure.
  EXPECT_EQ(enkit_train::train_gmm({}, 2, {0.01, 0.5}, o).size(), 0u);
}

TEST(Gmm, LogLikelihoodIsTheMixtureDensity) {
  DiagGmm g;
  g.dim = 1;
  g.weights = {0.25, 0.75};
  g.means = {{0.0}, {2.0}};
  g.vars = {{1.0}, {4.0}};
  // The fields are set by hand here, so prepare() has to run before the mixture is scored.
  g.prepare();
  const float x = 1.0f;
  // 0.25 N(1; 0, 1) + 0.75 N(1; 2, 4) = 0.25 * 0.2419707 + 0.75 * 0.1760327
  EXPECT_NEAR(g.log_likelihood(&x), std::log(0.25 * 0.24197072451914337 + 0.75 * 0.17603266338214976), 1e-9);
}

}  // namespace
