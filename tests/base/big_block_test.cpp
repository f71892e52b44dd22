/*
 * Checks the zeroed, aligned blocks of big_alloc and the typed arrays built by make_big_array,
 * including sizes too large to represent. A block goes back to big_free with the byte count it was
 * requested with.
 */
#include "base/big_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Blocks below, at and above the size that is mapped on its own.
TEST(BigBlockTest, BlocksAreZeroFilledAlignedAndWritable) {
    for (const std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{100}, 2 * kMiB - 1, 2 * kMiB,
                                    2 * kMiB + 1, 5 * kMiB + 12345}) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<unsigned char*>(base_tools::big_alloc(bytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
        // A request for 0 bytes must still give a block with one usable byte.
        const std::size_t used = bytes == 0 ? 1 : bytes;
        std::size_t nonzero = 0;
        for (std::size_t i = 0; i < used; ++i) nonzero += block[i] != 0;
        EXPECT_EQ(nonzero, 0u);
        std::memset(block, 0xA5, used);
        EXPECT_EQ(block[used - 1], 0xA5);
        base_tools::big_free(block, bytes);
    }
    // Freeing null is accepted whatever size is passed.
    base_tools::big_free(nullptr, 10);
}

TEST(BigBlockTest, ArraysHoldTheirCountAndOverflowingCountsGiveNull) {
    base_tools::big_array<double> values = base_tools::make_big_array<double>(300000);
    ASSERT_NE(values, nullptr);
    // The deleter carries the size in bytes, not the element count: 300000 doubles of 8 bytes make
    // 2400000.
    EXPECT_EQ(values.get_deleter().bytes, 300000 * sizeof(double));
    EXPECT_EQ(values[299999], 0.0);
    values[299999] = 2.5;
    EXPECT_EQ(values[299999], 2.5);
    // A quarter of the largest size_t times 8 bytes no longer fits in size_t, so the product must
    // be caught before allocating.
    EXPECT_EQ(base_tools::make_big_array<double>(static_cast<std::size_t>(-1) / 4), nullptr);
    // Sizes whose rounding would wrap around give null, mapped or not.
    for (const std::size_t bytes : {static_cast<std::size_t>(-1), static_cast<std::size_t>(-1) - 40})
        EXPECT_EQ(base_tools::big_alloc(bytes), nullptr) << bytes;
}

}  // namespace
