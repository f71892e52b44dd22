/*
 * Checks that the pool runs constructors only on request, runs destructors on free, reuses freed
 * slots and grows by whole blocks.
 */
#include "recognizer/decoding/mem_pool.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Counted {
  static int alive;
  Counted() : text("made") { ++alive; }
  ~Counted() { --alive; }
  std::string text;  // owns heap memory, so a missed destructor shows as a leak
  double pad[3] = {1.0, 2.0, 3.0};
};
int Counted::alive = 0;

TEST(MemPool, ConstructsOnRequestAndDestroysOnFree) {
  DX_SR::MemPool<Counted> pool(0, 4);
  EXPECT_EQ(pool.element_size(), sizeof(Counted));
  Counted* a = pool.malloc(true);
  Counted* b = pool.malloc(true);
  EXPECT_EQ(Counted::alive, 2);
  EXPECT_EQ(a->text, "made");
  EXPECT_EQ(b->pad[2], 3.0);
  // A hundred characters outgrow the string's inline buffer, forcing a heap allocation that only
  // the destructor releases.
  a->text.assign(100, 'x');
  pool.free(a);
  pool.free(b);
  pool.free(nullptr);
  EXPECT_EQ(Counted::alive, 0);
  Counted* raw = pool.malloc(false);
  EXPECT_EQ(raw, b) << "last freed, first reused";
  EXPECT_EQ(Counted::alive, 0) << "no construction without the flag";
}

TEST(MemPool, ManyBlocksReleasedByDestructor) {
  DX_SR::MemPool<double> pool(3, 5);
  for (int i = 0; i < 1000; ++i) *pool.malloc(true) = i;
  // Three elements fill the first block; the other 997 need 200 blocks of five, making 201.
  EXPECT_EQ(pool.block_count(), 1u + (1000 - 3 + 4) / 5);
}

}  // namespace
