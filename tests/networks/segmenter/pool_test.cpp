/*
 * Checks the memory pool's byte accounting, alignment, fills and string copies, and the
 * two-dimensional array helper. The pool's size grows with each new block or large allocation,
 * while small pieces are cut from the current block and leave it unchanged. Pieces are not freed
 * one by one; pool_free ends them all.
 */
#include "networks/segmenter/pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "networks/segmenter/darray.h"

namespace {

TEST(Pool, CountsBlocksAndLargeAllocations) {
    pool_t p = pool_new();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->size, 4136);
    // Over a quarter of a block (1022 bytes): an allocation of its own.
    char* big = static_cast<char*>(pmalloc(p, 2000));
    ASSERT_NE(big, nullptr);
    std::memset(big, 1, 2000);
    // A large allocation costs 16 bytes on top of its own 2000.
    EXPECT_EQ(p->size, 4136 + 2016);
    // 4088 usable bytes: four 1000-byte pieces fit, the fifth starts a block.
    for (int i = 0; i < 4; ++i) ASSERT_NE(pmalloc(p, 1000), nullptr);
    EXPECT_EQ(p->size, 4136 + 2016);
    ASSERT_NE(pmalloc(p, 1000), nullptr);
    EXPECT_EQ(p->size, 4136 + 2016 + 4112);
    // 4088 - 4 x 1000 = 88.
    EXPECT_EQ(p->dirty, 88);  // the old block's unused end
    pool_free(p);
}

TEST(Pool, AlignsPiecesAndCopiesStrings) {
    pool_t p = pool_new();
    // Most of these lengths are no multiple of 8, so the next piece is aligned only if the pool
    // rounds up.
    for (int len : {1, 3, 12, 5, 40}) {
        void* piece = pmalloc(p, len);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(piece) % 8, 0u) << len;
    }
    auto* zeros = static_cast<unsigned char*>(pmalloc_z(p, 16));
    auto* fives = static_cast<unsigned char*>(pmalloc_x(p, 16, 5));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(zeros[i], 0);
        EXPECT_EQ(fives[i], 5);
    }
    EXPECT_STREQ(pstrdup(p, "segment"), "segment");
    EXPECT_STREQ(pstrndup(p, "segment", 3), "seg");
    EXPECT_EQ(pmalloc(p, -1), nullptr);
    pool_free(p);
}

TEST(Darray, RowsAreSeparateAndZeroed) {
    void** a = darray_new(3, 5, sizeof(int));
    ASSERT_NE(a, nullptr);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) {
            EXPECT_EQ(static_cast<int*>(a[r])[c], 0);
            static_cast<int*>(a[r])[c] = r * 10 + c;
        }
    // Read after every cell is written, so overlapping rows would show: 2 x 10 + 4 = 24.
    EXPECT_EQ(static_cast<int*>(a[2])[4], 24);
    EXPECT_EQ(static_cast<int*>(a[1])[0], 10);
    darray_free(a);
    EXPECT_EQ(darray_new(0, 5, 4), nullptr);
}

}  // namespace
