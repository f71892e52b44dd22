#pragma once

// Levenshtein distance over token sequences (words, phones), shared by the tools that
// report error rates. Header-only.

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string>
#include <vector>

namespace yk_tools {

/// The fewest insertions, deletions and substitutions that turn `a` into `b` (tokens
/// compared as they are).
inline std::size_t token_edit_distance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // One row of the distance table at a time: row[j] is the distance of a's prefix so far
    // against the first j tokens of b.
    std::vector<std::size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

}  // namespace yk_tools
