#include "recognizer/decoding/hist_group.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "recognizer/decoding/wfst_network.h"

namespace {

using DX_SR::HistGroup;

// Availability as the collection gives it: a start arc per searched slot.
struct Available {
  explicit Available(std::vector<bool> on) {
    for (std::size_t i = 0; i < on.size(); ++i) table.push_back(on[i] ? &arcs[i % 4] : nullptr);
  }
  Juicer::WFSTTransition arcs[4];
  std::vector<const Juicer::WFSTTransition*> table;
};

TEST(HistGroup, NoSlotsIsRefused) {
  float beams[1] = {10.0f};
  int limits[1] = {10};
  for (int k : {0, -3}) {
    try {
      HistGroup g(k, beams, limits);
      FAIL() << "built for " << k << " slots";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), " hist cnt should be larger than 0 ");
    }
  }
}

TEST(HistGroup, OneHistogramPerSlotWithAPositiveBeam) {
  float beams[4] = {250.0f, 0.0f, -5.0f, 10.0f};
  int limits[4] = {500, 600, 700, 800};
  HistGroup g(4, beams, limits);
  ASSERT_NE(g.histogram(0), nullptr);
  EXPECT_EQ(g.histogram(0)->minScore_, -1051);
  EXPECT_EQ(g.histogram(0)->maxScore_, 201);
  EXPECT_EQ(g.histogram(0)->binWidth_, 1);
  EXPECT_EQ(g.histogram(1), nullptr);
  EXPECT_EQ(g.histogram(2), nullptr);
  ASSERT_NE(g.histogram(3), nullptr);
  EXPECT_EQ(g.histogram(3)->minScore_, -811);
  EXPECT_EQ(g.histogram(3)->nBins, 811 + 201 + 1);
  EXPECT_EQ(g.histogram(4), nullptr);
  EXPECT_EQ(g.histogram(-1), nullptr);

  // Slots without a histogram take part in everything without effect.
  Available av({true, true, false, true});
  g.set_available(av.table.data());
  EXPECT_EQ(g.budget(), 800);
  for (int slot : {0, 1, 2, 3, 7, -1}) g.add_score(slot, -1.0f);
  float* out = nullptr;
  g.calc_thresh(out);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out[0], -1051.5f);  // one score, share 200: everything survives
  EXPECT_EQ(out[1], -FLT_MAX);  // available, no histogram: no cut
  EXPECT_EQ(out[2], 0.0f);      // not available
  EXPECT_EQ(out[3], -811.5f);
  g.reset();
}

TEST(HistGroup, BudgetFollowsAvailability) {
  float beams[3] = {100.0f, 100.0f, 0.0f};
  int limits[3] = {300, 900, 5000};
  HistGroup g(3, beams, limits);
  Available first({true, false, false});
  g.set_available(first.table.data());
  EXPECT_EQ(g.budget(), 300);
  Available last({false, false, true});
  g.set_available(last.table.data());
  EXPECT_EQ(g.budget(), 5000);  // the limit counts even without a histogram
  Available none({false, false, false});
  g.set_available(none.table.data());
  EXPECT_EQ(g.budget(), 0);
}

TEST(HistGroup, SharesFollowTheCounts) {
  float beams[3] = {250.0f, 250.0f, 250.0f};
  int limits[3] = {2000, 1000, 1500};
  HistGroup g(3, beams, limits);
  Available av({true, true, true});
  g.set_available(av.table.data());
  ASSERT_EQ(g.budget(), 2000);
  for (int i = 0; i < 100; ++i) g.add_score(0, -static_cast<float>(i % 50));
  for (int i = 0; i < 300; ++i) g.add_score(1, -static_cast<float>(i % 50));
  float* out = nullptr;
  g.calc_thresh(out);
  ASSERT_NE(out, nullptr);
  // 100/400 * 2000, 300/400 * 2000, and the third raised to the minimum.
  EXPECT_EQ(std::vector<int>(g.last_shares(), g.last_shares() + 3), (std::vector<int>{500, 1500, 200}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], -1051.5f) << i;  // each share covers its slot
}

TEST(HistGroup, ShareCutsTheLowScores) {
  float beams[2] = {3000.0f, 3000.0f};  // scores down to -3801 fit
  int limits[2] = {2000, 2000};
  HistGroup g(2, beams, limits);
  Available av({true, true});
  g.set_available(av.table.data());
  // One score per bin: 0, -1, -2, ...
  for (int i = 0; i < 150; ++i) g.add_score(0, -static_cast<float>(i));
  for (int i = 0; i < 2850; ++i) g.add_score(1, -static_cast<float>(i));
  float* out = nullptr;
  g.calc_thresh(out);
  ASSERT_NE(out, nullptr);
  // Slot 0: 150/3000 * 2000 = 100, raised to 200, more than its 150 scores.
  EXPECT_EQ(g.last_shares()[0], 200);
  EXPECT_EQ(out[0], -3801.5f);
  // Slot 1: 2850/3000 * 2000 = 1900; the 1900 best are 0 .. -1899.
  EXPECT_EQ(g.last_shares()[1], 1900);
  EXPECT_EQ(out[1], -1899.5f);

  // The histograms were emptied: a frame without scores leaves out as it was.
  float* again = nullptr;
  g.calc_thresh(again);
  EXPECT_EQ(again, nullptr);
}

TEST(HistGroup, UnavailableSlotsDoNotCountOrCut) {
  float beams[2] = {100.0f, 100.0f};
  int limits[2] = {1000, 1000};
  HistGroup g(2, beams, limits);
  float* out = nullptr;
  g.add_score(0, -1.0f);
  g.calc_thresh(out);  // nothing set available yet
  EXPECT_EQ(out, nullptr);

  Available av({false, true});
  g.set_available(av.table.data());
  g.reset();
  for (int i = 0; i < 5000; ++i) g.add_score(0, 0.0f);  // unavailable: ignored in the share
  for (int i = 0; i < 400; ++i) g.add_score(1, -static_cast<float>(i % 100));
  g.calc_thresh(out);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(g.last_shares()[1], 1000);  // all of the budget
  EXPECT_EQ(out[1], -901.5f);
}

TEST(HistGroup, OnlyOutOfRangeScoresCountAsNothing) {
  float beams[1] = {10.0f};
  int limits[1] = {100};
  HistGroup g(1, beams, limits);
  Available av({true});
  g.set_available(av.table.data());
  g.add_score(0, 500.0f);
  g.add_score(0, -900.0f);
  g.add_score(0, -FLT_MAX);
  float* out = nullptr;
  g.calc_thresh(out);
  EXPECT_EQ(out, nullptr);
}

}  // namespace

namespace {

// Scores of a slot as the decoder's emission gives them: relative to the slot's base,
// with long runs of ties, halves on both sides of zero, scores beyond either end of the
// histogram, and the dead or broken values a search can produce.
float random_score(std::mt19937& rng) {
  switch (rng() % 12) {
    case 0:
      return -FLT_MAX;
    case 1:
      return std::nanf("");
    case 2:
      return rng() % 2 == 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    case 3:
      return static_cast<float>(static_cast<int>(rng() % 11) - 5) + 0.5f;  // a half
    case 4:
      return std::uniform_real_distribution<float>(150.0f, 260.0f)(rng);  // around the top end
    case 5:
    case 6:
      return -static_cast<float>(rng() % 6);  // ties
    default:
      return std::uniform_real_distribution<float>(-1400.0f, 20.0f)(rng);
  }
}

// x rounded half away from zero when it is a number of reasonable size.
std::optional<long long> rounded(float x) {
  if (!(std::fabs(static_cast<double>(x)) < 1e9)) return std::nullopt;
  return std::llround(static_cast<double>(x));
}

// Random groups against a plain sort-and-cut: each available slot keeps
// max(trunc(its count / the available count x budget), 200) hypotheses, and its
// threshold lies half a unit below the rounded score of the last one kept (bins of one
// value), or below its histogram when the share covers every score.
TEST(HistGroup, RandomSlotsKeepTheirShareOfTheBestScores) {
  std::mt19937 rng(2024);
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE(trial);
    const int k = 1 + static_cast<int>(rng() % 4);
    std::vector<float> beams(static_cast<std::size_t>(k));
    std::vector<int> limits(beams.size());
    std::vector<bool> on(beams.size());
    for (std::size_t i = 0; i < beams.size(); ++i) {
      beams[i] = rng() % 4 == 0 ? 0.0f : static_cast<float>(1 + rng() % 400);
      const int pick[] = {-5, 0, 1, 199, 200, 201, 350, 1000, 2999};
      limits[i] = pick[rng() % 9];
      on[i] = rng() % 4 != 0;
    }
    HistGroup g(k, beams.data(), limits.data());
    Available av(on);
    g.set_available(av.table.data());
    int budget = 0;
    for (std::size_t i = 0; i < beams.size(); ++i)
      if (on[i]) budget = std::max(budget, limits[i]);
    ASSERT_EQ(g.budget(), budget);

    for (int frame = 0; frame < 3; ++frame) {
      std::vector<std::vector<long long>> kept(beams.size());  // rounded scores inside each histogram
      long long total = 0;
      for (int i = 0; i < k; ++i) {
        const std::size_t s = static_cast<std::size_t>(i);
        const long long low = beams[s] > 0.0f ? static_cast<long long>(std::trunc(-801.0 - beams[s])) : 0;
        const int n = static_cast<int>(rng() % 2500);
        for (int j = 0; j < n; ++j) {
          const float x = random_score(rng);
          g.add_score(i, x);
          const std::optional<long long> r = rounded(x);
          if (beams[s] > 0.0f && r && *r >= low && *r <= 201) kept[s].push_back(*r);
        }
        if (on[s]) total += static_cast<long long>(kept[s].size());
      }
      float* out = nullptr;
      g.calc_thresh(out);
      if (total == 0) {
        EXPECT_EQ(out, nullptr);
        g.reset();
        continue;
      }
      ASSERT_NE(out, nullptr);
      for (int i = 0; i < k; ++i) {
        const std::size_t s = static_cast<std::size_t>(i);
        if (!on[s]) {
          EXPECT_EQ(out[i], 0.0f) << "slot " << i;
          continue;
        }
        if (beams[s] <= 0.0f) {
          EXPECT_EQ(out[i], -FLT_MAX) << "slot " << i;
          continue;
        }
        const int share = std::max(
            static_cast<int>(static_cast<double>(kept[s].size()) / static_cast<double>(total) * budget), 200);
        std::sort(kept[s].rbegin(), kept[s].rend());
        const long long low = static_cast<long long>(std::trunc(-801.0 - beams[s]));
        const long long edge = share < static_cast<int>(kept[s].size()) ? kept[s][static_cast<std::size_t>(share - 1)]
                                                                           : low;
        EXPECT_EQ(g.last_shares()[i], share) << "slot " << i;
        EXPECT_EQ(out[i], static_cast<float>(edge) - 0.5f) << "slot " << i << " share " << share;
      }
      g.reset();
    }
  }
}

}  // namespace
