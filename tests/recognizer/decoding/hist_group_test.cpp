#include "recognizer/decoding/hist_group.h"

#include <gtest/gtest.h>

#include <cfloat>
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
