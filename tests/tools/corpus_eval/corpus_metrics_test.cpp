// The corpus figures against numbers worked out by hand.
#include "corpus_metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace corpus_eval {
namespace {

TEST(CorpusMetrics, AucCountsPairsWithTiesAsHalf) {
    struct Case {
        std::vector<double> pos, neg;
        double expected;
    };
    const Case cases[] = {
        // 9 pairs: 3 vs {1,2}: 2 wins, 3 vs 3: tie; 5 vs all: 3 wins; 2 vs 1: win,
        // 2 vs 2: tie, 2 vs 3: loss. (2 + 0.5 + 3 + 1 + 0.5) / 9 = 7 / 9.
        {{3, 5, 2}, {1, 2, 3}, 7.0 / 9.0},
        // Every value tied: one half.
        {{4, 4, 4}, {4, 4, 4}, 0.5},
        // Complete separation both ways.
        {{7, 8, 9}, {1, 2, 3}, 1.0},
        {{1, 2, 3}, {7, 8, 9}, 0.0},
        // Unequal sizes: 10 beats 2 and 6, 4 beats 2 only: 3 of 4 pairs.
        {{10, 4}, {2, 6}, 0.75},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(auc(c.pos, c.neg), c.expected);
    EXPECT_TRUE(std::isnan(auc({}, {1.0})));
    EXPECT_TRUE(std::isnan(auc({1.0}, {})));
}

TEST(CorpusMetrics, PearsonOfHandExamples) {
    // x = 1,2,3,4; y = 2,4,5,4: means 2.5, 3.75; sxy = 3.5, sxx = 5, syy = 4.75:
    // r = 3.5 / sqrt(23.75).
    EXPECT_NEAR(pearson({1, 2, 3, 4}, {2, 4, 5, 4}), 3.5 / std::sqrt(23.75), 1e-12);
    EXPECT_NEAR(pearson({1, 2, 3}, {6, 4, 2}), -1.0, 1e-12);
    EXPECT_TRUE(std::isnan(pearson({1, 2, 3}, {5, 5, 5})));
    // A constant series whose mean does not come out exact (seven 0.1s: 0.7 / 7 is
    // 0.09999999999999999) still has no variance: n/a, not a correlation of rounding noise.
    const std::vector<double> constant(7, 0.1), rising = {1, 2, 4, 5, 7, 8, 10};
    EXPECT_TRUE(std::isnan(pearson(constant, rising)));
    EXPECT_TRUE(std::isnan(pearson(rising, constant)));
    EXPECT_TRUE(std::isnan(pearson({1}, {2})));
    EXPECT_TRUE(std::isnan(pearson({1, 2}, {1, 2, 3})));
}

TEST(CorpusMetrics, PercentilesInterpolateBetweenRanks) {
    // Sorted 10 20 30 40 50: the 10th percentile sits at rank 0.4 -> 14, the 90th at
    // 3.6 -> 46, the median at 2 -> 30.
    const std::vector<double> v = {50, 10, 40, 20, 30};
    EXPECT_DOUBLE_EQ(percentile(v, 10), 14.0);
    EXPECT_DOUBLE_EQ(percentile(v, 90), 46.0);
    EXPECT_DOUBLE_EQ(percentile(v, 0), 10.0);
    EXPECT_DOUBLE_EQ(percentile(v, 100), 50.0);
    // Even count: the median halves the middle pair.
    EXPECT_DOUBLE_EQ(percentile({4, 1, 3, 2}, 50), 2.5);
    EXPECT_DOUBLE_EQ(percentile({7}, 90), 7.0);
    EXPECT_TRUE(std::isnan(percentile({}, 50)));

    const spread s = spread_of(v);
    EXPECT_EQ(s.count, 5u);
    EXPECT_DOUBLE_EQ(s.mean, 30.0);
    EXPECT_DOUBLE_EQ(s.median, 30.0);
    EXPECT_DOUBLE_EQ(s.p10, 14.0);
    EXPECT_DOUBLE_EQ(s.p90, 46.0);
    EXPECT_TRUE(std::isnan(spread_of({}).mean));
}

TEST(CorpusMetrics, WordErrorsCountTheFewestEdits) {
    using words = std::vector<std::string>;
    struct Case {
        words reference, heard;
        std::size_t expected;
    };
    const Case cases[] = {
        {{"TEN", "OF", "CLUBS"}, {"ten", "of", "clubs"}, 0},           // case does not count
        {{"TEN", "OF", "CLUBS"}, {"i've", "been", "up", "close"}, 4},  // 3 substitutions, 1 insertion
        {{"FOUR", "QUEEN", "OF", "CLUBS"}, {"for", "queen", "of", "clubs"}, 1},
        {{"SEVEN", "OF", "CLUBS"}, {"of", "clubs"}, 1},                // a deletion
        {{"A", "B", "C", "D"}, {"B", "C", "D", "E"}, 2},               // shifted: one deletion, one insertion
        {{"A", "B"}, {}, 2},
        {{}, {"a", "b", "c"}, 3},
        {{}, {}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(word_errors(c.reference, c.heard), c.expected);
}

}  // namespace
}  // namespace corpus_eval
