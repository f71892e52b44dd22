/*
 * Computes the statistics of a corpus run from plain vectors: a rank-based AUC, Pearson's
 * correlation, interpolated percentiles with the summary built on them, and a word error count.
 * The functions share no state and can be called in any order; spread_of leaves its three
 * quantiles to percentile. An undefined statistic comes back as a quiet NaN, which callers must
 * detect with isnan because NaN compares unequal to itself.
 */
#include "corpus_metrics.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "tools/token_edit_distance.h"

namespace corpus_eval {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

double auc(const std::vector<double>& positive, const std::vector<double>& negative) {
    if (positive.empty() || negative.empty()) return kNaN;
    // Average ranks over the pooled values count a tie between the sets as one half.
    std::vector<std::pair<double, bool>> pooled;
    pooled.reserve(positive.size() + negative.size());
    for (double v : positive) pooled.emplace_back(v, true);
    for (double v : negative) pooled.emplace_back(v, false);
    std::sort(pooled.begin(), pooled.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    double positive_ranks = 0.0;
    for (std::size_t i = 0; i < pooled.size();) {
        std::size_t j = i;
        while (j < pooled.size() && pooled[j].first == pooled[i].first) ++j;
        // The tied run holds the 1-based ranks i + 1 to j and each member gets their mean: a tie
        // at indices 1 and 2 has i = 1 and j = 3, so rank 2.5.
        const double rank = (static_cast<double>(i + 1) + static_cast<double>(j)) / 2.0;
        for (std::size_t k = i; k < j; ++k)
            if (pooled[k].second) positive_ranks += rank;
        i = j;
    }
    const double n1 = static_cast<double>(positive.size());
    const double n2 = static_cast<double>(negative.size());
    // Subtracting the least possible rank sum, 1 + ... + n1, leaves the pairs won. Positives {3,
    // 2} against negatives {2, 1}: ranks 4 and 2.5 make 6.5, less 3 is 3.5, over 4 pairs 0.875.
    return (positive_ranks - n1 * (n1 + 1.0) / 2.0) / (n1 * n2);
}

double pearson(const std::vector<double>& x, const std::vector<double>& y) {
    if (x.size() != y.size() || x.size() < 2) return kNaN;
    // A constant series is told by its values: its mean can round off them, leaving a
    // tiny variance that would yield a correlation of rounding noise.
    const auto constant = [](const std::vector<double>& v) {
        return std::all_of(v.begin(), v.end(), [&](double a) { return a == v.front(); });
    };
    if (constant(x) || constant(y)) return kNaN;
    const double n = static_cast<double>(x.size());
    const double mx = std::accumulate(x.begin(), x.end(), 0.0) / n;
    const double my = std::accumulate(y.begin(), y.end(), 0.0) / n;
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    if (sxx <= 0.0 || syy <= 0.0) return kNaN;
    return sxy / std::sqrt(sxx * syy);
}

double percentile(std::vector<double> values, double p) {
    // The negated range test also rejects a NaN p.
    if (values.empty() || !(p >= 0.0 && p <= 100.0)) return kNaN;
    std::sort(values.begin(), values.end());
    const double at = p / 100.0 * static_cast<double>(values.size() - 1);
    const std::size_t low = static_cast<std::size_t>(std::floor(at));
    // At p = 100 `low` is already the last index, hence the clamp. For {10, 20, 40} and p = 90,
    // `at` is 1.8 and the result 20 + 0.8 * 20 = 36.
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (at - static_cast<double>(low)) * (values[high] - values[low]);
}

spread spread_of(const std::vector<double>& values) {
    spread s;
    s.count = values.size();
    if (values.empty()) {
        s.mean = s.median = s.p10 = s.p90 = kNaN;
        return s;
    }
    s.mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
    s.median = percentile(values, 50.0);
    s.p10 = percentile(values, 10.0);
    s.p90 = percentile(values, 90.0);
    return s;
}

std::size_t word_errors(const std::vector<std::string>& reference, const std::vector<std::string>& heard) {
    auto folded = [](std::vector<std::string> words) {
        // Without the cast, bytes above 127 could reach tolower as negative values, for which it
        // is undefined.
        for (std::string& w : words)
            for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return words;
    };
    return yk_tools::token_edit_distance(folded(reference), folded(heard));
}

}  // namespace corpus_eval
