#include "recognizer/decoding/type_free_mem_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <vector>

namespace {

using DX_SR::TypeFreeMemPool;

// Reference model of the pool: a LIFO of free addresses; a dry list takes a block of
// grow elements, whose start is derived from the first address handed out (the
// highest one of the block).
class ReferencePool {
 public:
  ReferencePool(std::size_t size, std::size_t grow) : size_(size), grow_(grow) {}
  // Expected address of the next malloc, given the pool's answer when a block is new.
  std::uintptr_t next(std::uintptr_t actual) {
    if (free_.empty()) {
      const std::uintptr_t base = actual - (grow_ - 1) * size_;
      for (std::size_t i = 0; i < grow_; ++i) free_.push_back(base + i * size_);
      ++blocks_;
    }
    const std::uintptr_t top = free_.back();
    free_.pop_back();
    return top;
  }
  void free(std::uintptr_t p) { free_.push_back(p); }
  std::size_t blocks() const { return blocks_; }

 private:
  std::size_t size_, grow_, blocks_ = 0;
  std::vector<std::uintptr_t> free_;
};

TEST(TypeFreeMemPool, ElementSizeIsAtLeastEight) {
  const struct {
    std::size_t asked, expected;
  } cases[] = {{1, 8}, {7, 8}, {8, 8}, {12, 12}, {72, 72}};
  for (const auto& c : cases) {
    TypeFreeMemPool pool(c.asked, 0, 4);
    EXPECT_EQ(pool.element_size(), c.expected) << c.asked;
    char* a = static_cast<char*>(pool.malloc(true));
    char* b = static_cast<char*>(pool.malloc(true));
    EXPECT_EQ(a - b, static_cast<std::ptrdiff_t>(c.expected)) << "highest address first";
  }
}

TEST(TypeFreeMemPool, InitialBlockAndGrowth) {
  TypeFreeMemPool lazy(16, 0, 3);
  EXPECT_EQ(lazy.block_count(), 0u);
  TypeFreeMemPool eager(16, 5, 3);
  EXPECT_EQ(eager.block_count(), 1u);
  std::vector<char*> got;
  for (int i = 0; i < 5; ++i) got.push_back(static_cast<char*>(eager.get_element()));
  for (int i = 1; i < 5; ++i) EXPECT_EQ(got[i - 1] - got[i], 16);
  EXPECT_EQ(eager.block_count(), 1u);
  eager.get_element();  // sixth: a block of the grow count
  EXPECT_EQ(eager.block_count(), 2u);
}

TEST(TypeFreeMemPool, RandomPatternFollowsTheReference) {
  for (std::size_t size : {8u, 12u, 40u}) {
    TypeFreeMemPool pool(size, 0, 7);
    ReferencePool ref(size, 7);
    std::mt19937 rng(1234);
    std::vector<unsigned char*> live;
    for (int step = 0; step < 3000; ++step) {
      if (live.empty() || rng() % 3 != 0) {
        auto* p = static_cast<unsigned char*>(pool.malloc(true));
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p), ref.next(reinterpret_cast<std::uintptr_t>(p)));
        std::memset(p, 0xAB, size);  // the whole element is the caller's
        live.push_back(p);
      } else {
        const std::size_t i = rng() % live.size();
        for (std::size_t k = 0; k < size; ++k) ASSERT_EQ(live[i][k], 0xAB) << "element overwritten while in use";
        pool.free(live[i]);
        ref.free(reinterpret_cast<std::uintptr_t>(live[i]));
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    EXPECT_EQ(pool.block_count(), ref.blocks());
    std::set<unsigned char*> distinct(live.begin(), live.end());
    EXPECT_EQ(distinct.size(), live.size());
  }
}

TEST(TypeFreeMemPool, NullFreeAndPurge) {
  TypeFreeMemPool pool(24, 2, 2);
  void* a = pool.malloc(true);
  pool.free(nullptr);
  pool.return_element(nullptr);
  void* b = pool.malloc(true);
  EXPECT_NE(a, b);
  pool.free(b);
  EXPECT_EQ(pool.malloc(true), b) << "freed element comes back first";
  pool.purge_memory();
  EXPECT_EQ(pool.block_count(), 0u);
  EXPECT_NE(pool.malloc(true), nullptr);
  EXPECT_EQ(pool.block_count(), 1u) << "a fresh block after purge";
}

}  // namespace

namespace {

// Every address of n mallocs, in the order handed out.
std::vector<void*> take(TypeFreeMemPool& pool, int n) {
  std::vector<void*> got;
  for (int i = 0; i < n; ++i) got.push_back(pool.malloc(true));
  return got;
}

TEST(TypeFreeMemPool, RecycleServesTheKeptBlocksAgain) {
  // Block sizes: an initial block of 5, then blocks of 3.
  const struct {
    int first, second;    // elements taken before and after the recycle
    std::size_t blocks;   // blocks held at the end
    int reused;           // addresses of the first round that come back
  } cases[] = {
      {11, 11, 3, 11},  // the same demand: the same addresses, in the same order, no new block
      {11, 4, 3, 4},    // less: served from the first block only
      {11, 13, 4, 11},  // more: the kept blocks, then a new one
      {0, 7, 2, 0},     // nothing kept but the initial block
      {2, 2, 1, 2},     // a partly used block is served again from its top
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
    TypeFreeMemPool pool(16, 5, 3);
    const std::vector<void*> before = take(pool, c.first);
    pool.free(before.empty() ? nullptr : before[0]);  // a freed element does not survive the recycle twice
    const std::size_t held = pool.block_count();
    pool.recycle();
    EXPECT_EQ(pool.block_count(), held) << "recycle keeps the blocks";
    const std::vector<void*> after = take(pool, c.second);
    EXPECT_EQ(pool.block_count(), c.blocks);
    const std::set<void*> distinct(after.begin(), after.end());
    EXPECT_EQ(distinct.size(), after.size()) << "an address handed out twice";
    const int n = std::min(c.first, c.second);
    int reused = 0;
    for (int i = 0; i < n; ++i) reused += before[static_cast<std::size_t>(i)] == after[static_cast<std::size_t>(i)];
    EXPECT_EQ(reused, c.reused) << "the kept blocks serve in the order they were first taken";
  }
}

TEST(TypeFreeMemPool, PurgeAfterRecycleStartsEmpty) {
  TypeFreeMemPool pool(24, 0, 4);
  take(pool, 9);
  pool.recycle();
  take(pool, 2);
  pool.purge_memory();
  EXPECT_EQ(pool.block_count(), 0u);
  const std::vector<void*> got = take(pool, 5);
  EXPECT_EQ(pool.block_count(), 2u);
  EXPECT_EQ(std::set<void*>(got.begin(), got.end()).size(), 5u);
}

}  // namespace
