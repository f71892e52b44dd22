/*
 * Checks the bookkeeping of a pool that takes memory in whole blocks: when a block is added, which
 * element comes out next and how the counts move. A pool is built from element size, elements per
 * block and a limit on elements in use, where 0 lets it grow. Each test has its own pool.
 */
#include "recognizer/decoding/block_mem_pool.h"

#include <gtest/gtest.h>

namespace {

using Juicer::BlockMemPool;

TEST(BlockMemPool, FreshBlockHandsOutHighestFirst) {
  BlockMemPool pool(16, 3, 0);
  EXPECT_EQ(pool.block_count(), 0) << "no memory before the first request";
  char* first = static_cast<char*>(pool.getElem());
  char* second = static_cast<char*>(pool.getElem());
  char* third = static_cast<char*>(pool.getElem());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(pool.block_count(), 1);
  char* base = third;  // offset 0 of the 48-byte block
  EXPECT_EQ(first - base, 32);
  EXPECT_EQ(second - base, 16);
  // The block of three is used up, so this request adds a second: 4 in use out of 2 * 3 = 6.
  char* fourth = static_cast<char*>(pool.malloc());
  EXPECT_EQ(pool.block_count(), 2);
  EXPECT_TRUE(fourth < base || fourth >= base + 48);
  EXPECT_EQ(pool.used_count(), 4);
  EXPECT_EQ(pool.total_count(), 6);
}

TEST(BlockMemPool, StackOrderAndLimit) {
  BlockMemPool pool(8, 4, 2);
  void* a = pool.getElem();
  void* b = pool.getElem();
  EXPECT_EQ(pool.getElem(), nullptr) << "limit of two in use";
  pool.returnElem(a);
  void* again = pool.getElem();
  EXPECT_EQ(again, a) << "returned last, handed out next";
  pool.free(b);
  pool.free(again);
  EXPECT_EQ(pool.used_count(), 0);
  EXPECT_EQ(pool.free_count(), 4);
}

TEST(BlockMemPool, PurgeOnUnusedPoolAndAfterUse) {
  BlockMemPool pool(32, 2, 0);
  pool.purge_memory();
  EXPECT_EQ(pool.block_count(), 0);
  EXPECT_EQ(pool.total_count(), 0);
  for (int i = 0; i < 5; ++i) ASSERT_NE(pool.getElem(), nullptr);
  // Five elements at two per block need three blocks.
  EXPECT_EQ(pool.block_count(), 3);
  pool.purge_memory();
  EXPECT_EQ(pool.block_count(), 0);
  EXPECT_EQ(pool.used_count(), 0);
  EXPECT_NE(pool.getElem(), nullptr);
  EXPECT_EQ(pool.block_count(), 1) << "a new block after purge";
}

TEST(BlockMemPool, ExtraReturnsDoNotOverrunTheFreeList) {
  BlockMemPool pool(8, 2, 0);
  void* a = pool.getElem();
  pool.returnElem(a);
  pool.returnElem(a);  // more returns than the list can hold: ignored
  pool.returnElem(a);
  pool.returnElem(nullptr);
  // The first return already fills the list: `a` plus the element never handed out make 2.
  EXPECT_EQ(pool.free_count(), 2);
}

}  // namespace
