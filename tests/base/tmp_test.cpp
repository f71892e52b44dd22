/*
 * Compares two equal constants, without calling any project code.
 */
#include <gtest/gtest.h>
TEST(Tmp, Works) { EXPECT_EQ(1, 1); }
