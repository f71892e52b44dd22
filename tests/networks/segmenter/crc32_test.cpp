#include "networks/segmenter/crc32.h"

#include <gtest/gtest.h>

namespace {

TEST(Crc32, MatchesTheStandardCheckValues) {
    EXPECT_EQ(scws_crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(scws_crc32("a"), 0xE8B7BE43u);
    EXPECT_EQ(scws_crc32(""), 0u);
    EXPECT_EQ(scws_crc32(nullptr), 0u);
}

}  // namespace
