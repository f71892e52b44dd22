#include "recognizer/decoding/histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Juicer::Histogram;

// Count of the bin holding the rounded score r.
int cnt_at(const Histogram& h, int r) { return h.bins[static_cast<std::size_t>((r - h.minScore_) / h.binWidth_)].cnt; }

TEST(Histogram, BinLayout) {
  struct Case {
    int w;
    float a, b;
    int min, max, n;
  };
  // Worked by hand: min = trunc(a - 1), max = trunc(b + 1), then widened to whole bins.
  const Case cases[] = {
      {1, -800.0f - 250.0f, 200.0f, -1051, 201, 1253},  // a slot without settings
      {3, 0.5f, 10.5f, 0, 11, 4},                        // trunc(-0.5) = 0; 0..11 is 12 values
      {3, 0.5f, 11.5f, 0, 14, 5},                        // 0..12 widened to 0..14
      {1, -1.5f, 1.5f, -2, 2, 5},
      {4, -10.0f, -3.0f, -11, 0, 3},                     // -11 .. -2 widened to -11 .. 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " " + std::to_string(c.a) + " " + std::to_string(c.b));
    testing::internal::CaptureStdout();
    Histogram h(c.w, c.a, c.b, 10);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(h.valid());
    EXPECT_EQ(h.minScore_, c.min);
    EXPECT_EQ(h.maxScore_, c.max);
    EXPECT_EQ(h.nBins, c.n);
    EXPECT_EQ(h.binWidth_, c.w);
    ASSERT_EQ(h.bins.size(), static_cast<std::size_t>(c.n));
    for (int i = 0; i < c.n; ++i) {
      EXPECT_EQ(h.bins[static_cast<std::size_t>(i)].min, c.min + i * c.w);
      EXPECT_EQ(h.bins[static_cast<std::size_t>(i)].max, c.min + (i + 1) * c.w - 1);
    }
    EXPECT_EQ(h.count, 0);
    EXPECT_EQ(h.capacity, 500);
    EXPECT_GE(h.scores.capacity(), 500u);
  }
}

TEST(Histogram, BadConstructionIsReportedAndLeavesAnInertHistogram) {
  struct Case {
    int w;
    float a, b;
    const char* message;
  };
  const Case cases[] = {
      {1, 5.0f, 5.0f, "Histogram::Histogram - minScore_ >= maxScore_"},
      {1, 6.0f, 5.0f, "Histogram::Histogram - minScore_ >= maxScore_"},
      {1, std::nanf(""), 5.0f, "Histogram::Histogram - minScore_ >= maxScore_"},
      {0, 0.0f, 10.0f, "Histogram::Histogram - binWidth_ <= 0"},
      {-2, 0.0f, 10.0f, "Histogram::Histogram - binWidth_ <= 0"},
      {1, -1e10f, 200.0f, "Histogram::Histogram - score range too wide"},  // beyond int32
      {1, -4e9f, 200.0f, "Histogram::Histogram - score range too wide"},
      {1, -2e6f, 200.0f, "Histogram::Histogram - score range too wide"},   // 2 million bins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    testing::internal::CaptureStdout();
    Histogram h(c.w, c.a, c.b, 10);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("\n$ Error: ") + c.message + "\n\n");
    EXPECT_FALSE(h.valid());
    h.addScore2(0.0f);
    EXPECT_EQ(h.count, 0);
    EXPECT_EQ(h.addScore(0.0f), -1);
    h.update();
    h.reset();
    EXPECT_EQ(h.calcThresh(1), -FLT_MAX);  // never cuts
  }
}

TEST(Histogram, RoundsHalvesAwayFromZero) {
  const float in[] = {2.5f, -2.5f, -0.4f, 0.4f, 0.5f, -0.5f, 1.49f, -1.5f, 3.0f};
  const double out[] = {3, -3, 0, 0, 1, -1, 1, -2, 3};
  for (std::size_t i = 0; i < sizeof in / sizeof in[0]; ++i) EXPECT_EQ(Juicer::round_score(in[i]), out[i]) << in[i];

  Histogram h(1, -10.0f, 10.0f, 10);
  for (float x : {2.5f, -2.5f, -0.4f}) h.addScore2(x);
  EXPECT_EQ(h.count, 3);
  h.update();
  EXPECT_EQ(cnt_at(h, 3), 1);
  EXPECT_EQ(cnt_at(h, -3), 1);
  EXPECT_EQ(cnt_at(h, 0), 1);
  EXPECT_EQ(h.count, 3);  // update does not count
}

TEST(Histogram, ScoresOutsideTheRangeAreDroppedUncounted) {
  Histogram h(1, -10.0f, 10.0f, 10);  // covers -11 .. 11
  for (float x : {11.4f, -11.4f}) h.addScore2(x);
  for (float x : {11.5f, -11.5f, 1e9f, -FLT_MAX, FLT_MAX, std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity(), std::nanf("")}) {
    h.addScore2(x);
  }
  EXPECT_EQ(h.count, 2);
  EXPECT_EQ(h.scores.size(), 2u);
}

TEST(Histogram, ThresholdKeepsAboutNScores) {
  Histogram h(1, -10.0f, 10.0f, 10);  // bins of one value, -11 .. 11
  for (float x : {5.0f, 4.6f, 4.0f, 3.0f, 3.2f, 2.8f, -2.0f}) h.addScore2(x);  // 5 5 4 3 3 3 -2
  h.update();
  struct Case {
    int n;
    float thresh;
  };
  const Case cases[] = {{0, 10.5f}, {1, 4.5f}, {2, 4.5f}, {3, 3.5f}, {4, 2.5f}, {6, 2.5f},
                        {7, -11.5f}, {200, -11.5f}};
  for (const Case& c : cases) EXPECT_EQ(h.calcThresh(c.n), c.thresh) << c.n;

  Histogram wide(3, 0.5f, 10.5f, 10);  // bins 0-2, 3-5, 6-8, 9-11
  for (float x : {10.0f, 7.0f, 7.0f, 4.0f, 1.0f}) wide.addScore2(x);
  wide.update();
  EXPECT_EQ(wide.calcThresh(1), 8.5f);
  EXPECT_EQ(wide.calcThresh(2), 5.5f);
  EXPECT_EQ(wide.calcThresh(4), 2.5f);
  EXPECT_EQ(wide.calcThresh(5), -0.5f);
}

TEST(Histogram, MoreRoomThanScoresKeepsEverything) {
  Histogram h(1, -1050.0f, 200.0f, 500);
  for (int i = 0; i < 150; ++i) h.addScore2(-static_cast<float>(i));
  h.update();
  EXPECT_EQ(h.calcThresh(200), -1051.5f);  // lowest bin's min - 0.5
  EXPECT_EQ(h.calcThresh(150), -1051.5f);
  EXPECT_EQ(h.calcThresh(149), -148.5f);
}

TEST(Histogram, ThresholdWithoutBinnedScoresIsReported) {
  Histogram h(1, -10.0f, 10.0f, 10);
  h.addScore2(1.0f);
  h.addScore2(2.0f);
  testing::internal::CaptureStdout();
  const float t = h.calcThresh(1);  // update() was not run: the bins are empty
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n$ Error: Histogram::calcThresh - there is a problem\n\n");
  EXPECT_EQ(t, -11.5f);
}

TEST(Histogram, AddScoreMovesAHypothesisBetweenBins) {
  Histogram h(1, -10.0f, 10.0f, 10);
  ASSERT_EQ(h.addScore(3.0f), 0);
  ASSERT_EQ(h.addScore(-4.25f), 0);
  EXPECT_EQ(h.count, 2);
  EXPECT_EQ(h.best, 3.0f);
  EXPECT_EQ(h.worst, -4.25f);
  ASSERT_EQ(h.addScore(5.2f, 3.0f), 0);  // the hypothesis at 3 moved to 5.2
  EXPECT_EQ(h.count, 2);
  EXPECT_EQ(cnt_at(h, 3), 0);
  EXPECT_EQ(cnt_at(h, 5), 1);
  EXPECT_EQ(h.bins[static_cast<std::size_t>(5 + 11)].best, 5.2f);
  EXPECT_EQ(h.calcThresh(1), 4.5f);

  ASSERT_EQ(h.addScore(-20.0f), 0);  // below the range: not counted
  EXPECT_EQ(h.count, 2);
  ASSERT_EQ(h.addScore(1.0f, -30.0f), 0);  // old score below the range: nothing leaves
  EXPECT_EQ(h.count, 3);

  testing::internal::CaptureStdout();
  EXPECT_EQ(h.addScore(11.5f), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n$ Error: Histogram::addScore - score > maxScore\n\n");
  EXPECT_EQ(h.count, 3);
  testing::internal::CaptureStdout();
  EXPECT_EQ(h.addScore(0.0f, 50.0f), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n$ Error: Histogram::addScore - oldScore > maxScore\n\n");
  EXPECT_EQ(h.count, 4);  // the new score was counted before the old one was looked at

  h.reset();
  EXPECT_EQ(h.count, 0);
  EXPECT_EQ(h.best, -FLT_MAX);
  EXPECT_EQ(h.worst, FLT_MAX);
  for (const Histogram::Bin& b : h.bins) EXPECT_EQ(b.cnt, 0);
}

TEST(Histogram, TextOutput) {
  Histogram h(3, 0.5f, 4.5f, 1);  // 0 .. 5, two bins
  h.addScore(1.0f);
  h.addScore(4.0f);
  h.addScore(5.0f);
  testing::internal::CaptureStdout();
  h.outputText();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "*** HISTOGRAM nBins=2 minScore=0 maxScore=5 ***\n"
            "Bin 0: min=0 max=2 cnt=1 best=1.0000 worst=1.0000\n"
            "Bin 1: min=3 max=5 cnt=2 best=5.0000 worst=4.0000\n"
            " total count is 3\n"
            "*** END HISTOGRAM OUTPUT ***\n");
}

// countScore is addScore2 followed by update, for one score at a time: the same bins,
// the same count and the same drops at the range's edges, for bins of one value and wider.
TEST(Histogram, CountScoreBinsAsAddScoreAndUpdate) {
  const float scores[] = {2.5f,   -2.5f, -0.4f, 0.4f,  0.5f,   -0.5f,  1.49f,  -1.5f,    10.49f, 10.5f,
                          -11.4f, -11.5f, 11.4f, 11.5f, -0.0f, 1e9f,   -1e9f,  -FLT_MAX, FLT_MAX, 7.0f,
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          std::nanf("")};
  for (int width : {1, 3}) {
    SCOPED_TRACE(width);
    Histogram two_step(width, -10.0f, 10.0f, 10), one_step(width, -10.0f, 10.0f, 10);
    for (float x : scores) {
      two_step.addScore2(x);
      one_step.countScore(x);
    }
    two_step.update();
    EXPECT_EQ(one_step.count, two_step.count);
    EXPECT_TRUE(one_step.scores.empty()) << "nothing left for update";
    ASSERT_EQ(one_step.nBins, two_step.nBins);
    for (int i = 0; i < one_step.nBins; ++i)
      EXPECT_EQ(one_step.bins[static_cast<std::size_t>(i)].cnt, two_step.bins[static_cast<std::size_t>(i)].cnt) << i;
    for (int n : {1, 3, 6, 12}) EXPECT_EQ(one_step.calcThresh(n), two_step.calcThresh(n)) << n;
  }
  Histogram h(1, -10.0f, 10.0f, 10);
  for (float x : {2.5f, -2.5f, -0.4f, 11.5f}) h.countScore(x);
  EXPECT_EQ(h.count, 3);
  EXPECT_EQ(cnt_at(h, 3), 1);
  EXPECT_EQ(cnt_at(h, -3), 1);
  EXPECT_EQ(cnt_at(h, 0), 1);
  // bin_score bins the same but leaves count to its caller: 1 for a binned score, 0 for
  // one outside the range (11.5 rounds to 12) or NaN.
  Histogram b(1, -10.0f, 10.0f, 10);
  EXPECT_EQ(b.bin_score(2.5f), 1);
  EXPECT_EQ(b.bin_score(11.5f), 0);
  EXPECT_EQ(b.bin_score(std::nanf("")), 0);
  EXPECT_EQ(b.bin_score(-0.4f), 1);
  EXPECT_EQ(b.count, 0);
  EXPECT_EQ(cnt_at(b, 3), 1);
  EXPECT_EQ(cnt_at(b, 0), 1);
}

// Random scores against a sorted reference: calcThresh(n) is the lower edge of the bin
// holding the n-th highest rounded score, so that every score in that bin and above
// survives; n at or above the count keeps everything.
TEST(Histogram, ThresholdAgainstSortedScores) {
  std::mt19937 rng(31);
  std::uniform_real_distribution<float> score(-60.0f, 25.0f);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    const int width = 1 + static_cast<int>(rng() % 4);
    Histogram h(width, -50.0f, 20.0f, 10);
    std::vector<long long> kept;  // rounded scores inside the range, as an independent rounding
    const int count = static_cast<int>(rng() % 60);
    for (int i = 0; i < count; ++i) {
      const float x = score(rng);
      if (trial % 2 == 0) {
        h.addScore2(x);
      } else {
        h.countScore(x);
      }
      const long long r = std::llround(static_cast<double>(x));  // halves away from zero
      if (r >= h.minScore_ && r <= h.maxScore_) kept.push_back(r);
    }
    if (trial % 2 == 0) h.update();
    ASSERT_EQ(h.count, static_cast<int>(kept.size()));
    std::sort(kept.rbegin(), kept.rend());
    for (int n = 0; n <= static_cast<int>(kept.size()) + 1; ++n) {
      float want = static_cast<float>(h.minScore_) - 0.5f;
      if (n < static_cast<int>(kept.size())) {
        // n = 0 stops at the highest bin, empty or not.
        const long long r = n == 0 ? h.maxScore_ : kept[static_cast<std::size_t>(n - 1)];
        want = static_cast<float>(h.minScore_ + (r - h.minScore_) / width * width) - 0.5f;
      }
      ASSERT_EQ(h.calcThresh(n), want) << "n " << n << " width " << width;
    }
  }
}

}  // namespace
