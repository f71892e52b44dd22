#include "networks/segmenter/crc32.h"

#include <gtest/gtest.h>

namespace {

TEST(Crc32, MatchesTheStandardCheckValues) {
    EXPECT_EQ(scws_crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(scws_crc32("a"), 0xE8B7BE43u);
    EXPECT_EQ(scws_crc32(""), 0u);
    EXPECT_EQ(scws_crc32(nullptr), 0u);
}

// Block by block gives the check value of the whole; NUL bytes count like any other.
TEST(Crc32, UpdateContinuesAcrossBlocks) {
    EXPECT_EQ(scws_crc32_update(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(scws_crc32_update(scws_crc32_update(0, "1234", 4), "56789", 5), 0xCBF43926u);
    EXPECT_EQ(scws_crc32_update(0, "", 0), 0u);
    EXPECT_EQ(scws_crc32_update(0, "\0", 1), 0xD202EF8Du);  // CRC-32 of one zero byte
}

}  // namespace
