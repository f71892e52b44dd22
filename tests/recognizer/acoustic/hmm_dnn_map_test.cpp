/*
 * Checks the table that gives each HMM its state count, outputs and transition matrix: first the
 * accessors on a good table, then the message verify returns for rows that break one rule each.
 */
#include "recognizer/acoustic/hmm_dnn_map.h"

#include <gtest/gtest.h>

namespace DX_SR::DNN {
namespace {

// Needs at least one row. The first sets the width, so no later row may be longer; shorter ones
// keep zeros from the reset.
HmmDnnMap map_of(const std::vector<std::vector<int32_t>>& rows) {
    HmmDnnMap map;
    map.matrix().resize(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
    map.matrix().reset();
    for (size_t h = 0; h < rows.size(); ++h)
        for (size_t s = 0; s < rows[h].size(); ++s) map.matrix().row(static_cast<int>(h))[s] = rows[h][s];
    return map;
}

TEST(HmmDnnMapTest, Accessors) {
    const HmmDnnMap map = map_of({{5, 12, 13, 14, 2}, {3, 7, 0, 0, 0}});
    EXPECT_EQ(map.hmm_cnt(), 2);
    EXPECT_EQ(map.state_cnt(0), 5);
    EXPECT_EQ(map.state_of_hmm(0, 2), 13);
    EXPECT_EQ(map.trans_idx(0), 2);
    EXPECT_EQ(map.trans_idx(1), 0);
}

TEST(HmmDnnMapTest, VerifyCatchesEveryOutOfRangeEntry) {
    const std::vector<int> sizes = {3, 4, 5};  // matrices 0, 1, 2: 3×3, 4×4, 5×5
    // The transition index sits at column count - 1: in {4, 1, 1, 0, 0} that is column 3, naming
    // matrix 0, which is 3×3 and so refused for 4 states.
    const struct {
        std::vector<int32_t> row;
        std::string why;
    } cases[] = {
        {{5, 12, 13, 14, 2}, ""},
        {{3, 7, 0, 0, 0}, ""},
        {{6, 1, 1, 1, 1}, "hmm 0: state count 6"},
        {{1, 0, 0, 0, 0}, "hmm 0: state count 1"},
        {{3, 20, 0, 0, 0}, "hmm 0: output 20"},
        {{3, -1, 0, 0, 0}, "hmm 0: output -1"},
        {{3, 1, 3, 0, 0}, "hmm 0: transition index 3"},
        {{4, 1, 1, 0, 0}, "hmm 0: transition matrix 0 is not 4 x 4"},
    };
    for (const auto& c : cases) EXPECT_EQ(map_of({c.row}).verify(20, sizes), c.why);
    // Rows of no columns hold no state count at all.
    HmmDnnMap empty_rows;
    empty_rows.matrix().resize(3, 0);
    EXPECT_EQ(empty_rows.verify(20, sizes), "rows without columns");
}

}  // namespace
}  // namespace DX_SR::DNN
