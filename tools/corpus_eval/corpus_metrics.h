#pragma once

// Figures of a corpus run: the separation of two score sets, correlation with human
// scores and the spread of a set. Every function takes plain numbers and returns NaN
// when the figure is undefined (an empty set, a constant series).

#include <cstddef>
#include <string>
#include <vector>

namespace corpus_eval {

/// Area under the ROC curve of `positive` against `negative`: the share of all
/// (positive, negative) pairs in which the positive value is higher, a tie counting
/// one half (the Mann-Whitney U over the product of the set sizes).
double auc(const std::vector<double>& positive, const std::vector<double>& negative);

/// Pearson's correlation of paired series of equal length (NaN for fewer than two
/// pairs, different lengths or a series without variance).
double pearson(const std::vector<double>& x, const std::vector<double>& y);

/// The p-th percentile (p in [0, 100]) by linear interpolation between the closest
/// ranks: position p / 100 * (n - 1) in the sorted values.
double percentile(std::vector<double> values, double p);

/// Mean, median, 10th and 90th percentiles of a set.
struct spread {
    std::size_t count = 0;
    double mean = 0.0;
    double median = 0.0;
    double p10 = 0.0;
    double p90 = 0.0;
};
spread spread_of(const std::vector<double>& values);

/// Word errors of a recognised word sequence against a reference: the least number of
/// substitutions, insertions and deletions (Levenshtein over words, letters compared
/// without case).
std::size_t word_errors(const std::vector<std::string>& reference, const std::vector<std::string>& heard);

}  // namespace corpus_eval
