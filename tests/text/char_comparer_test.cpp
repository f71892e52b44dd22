/*
 * Checks that the letter comparer, reached through one shared instance, scores equal texts 1.0 and
 * the differing pairs 0.01, with case counted and two empty strings equal.
 */
#include "text/char_comparer.h"

#include <gtest/gtest.h>

using yk_asr_txt_pron_eval::Char_Comparer;

TEST(CharComparer, EqualLettersOnly) {
    Char_Comparer* letters = Char_Comparer::Instance();
    EXPECT_EQ(letters, Char_Comparer::Instance());
    EXPECT_FLOAT_EQ(letters->CharSim("a", "a"), 1.0f);
    EXPECT_FLOAT_EQ(letters->CharSim("a", "A"), 0.01f);
    EXPECT_FLOAT_EQ(letters->CharSim("", ""), 1.0f);
    EXPECT_FLOAT_EQ(letters->Comp()("b", "c"), 0.01f);
    EXPECT_EQ(letters->Type(), 3);
    EXPECT_EQ(letters->Init(), 0);
    EXPECT_FALSE(letters->Comp2());
}
