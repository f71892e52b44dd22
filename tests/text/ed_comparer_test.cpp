/*
 * Checks that ids count up from 0 as new words arrive: a repeated word keeps its id, and the empty
 * string gets one too.
 */
#include "text/ed_comparer.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>

using yk_asr_txt_pron_eval::ED_Comparer;

TEST(EDComparer, Word2IDNumbersInOrderOfFirstSight) {
    std::unordered_map<std::string, int> ids;
    EXPECT_EQ(ED_Comparer::Word2ID(ids, "ma1"), 0);
    EXPECT_EQ(ED_Comparer::Word2ID(ids, "ma"), 1);
    EXPECT_EQ(ED_Comparer::Word2ID(ids, "ma1"), 0);
    EXPECT_EQ(ED_Comparer::Word2ID(ids, ""), 2);
    EXPECT_EQ(ids.size(), 3u);
}
