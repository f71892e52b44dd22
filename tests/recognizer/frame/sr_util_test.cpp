/*
 * Checks the string hash and the sigmod score against fixed values, and the two scope guards by
 * their effects: a count shared by threads and a count of destructor runs.
 */
#include "recognizer/frame/sr_util.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(StrHash, HandWorkedValues) {
  DX_SR::str_hash h;
  EXPECT_EQ(h(""), 0u);
  EXPECT_EQ(h("a"), 97u);
  // Each step multiplies by 5 and adds the next byte: "ab" gives 485 + 98 = 583, "abc" 2915 + 99 =
  // 3014.
  EXPECT_EQ(h("ab"), 5u * 97u + 98u);
  EXPECT_EQ(h(std::string("abc")), (5u * 97u + 98u) * 5u + 99u);
  // Bytes above 0x7f count as negative: 0xb0 is -80, so 5*0 - 80 wraps in 32 bits.
  EXPECT_EQ(h("\xb0"), static_cast<std::size_t>(0xffffffffu - 79u));
  // The literal is split because "\xb0a" would read the a as a third hex digit.
  EXPECT_EQ(h("\xb0" "a"), static_cast<std::size_t>(static_cast<std::uint32_t>(5u * (0xffffffffu - 79u) + 97u)));
}

TEST(Sigmod, Table) {
  const struct {
    float x, y;
    int expected;
  } cases[] = {{0, 0, 50}, {1, 0, 75}, {-1, 0, 24}, {1000, 0, 99}, {1000000, 0, 100}, {-1000, 0, 0}, {0.5f, 0.5f, 75}};
  for (const auto& c : cases) EXPECT_EQ(DX_SR::sigmod(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(MutexLocker, SerialisesThreads) {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        DX_SR::MutexLocker lock(mutex);
        // A plain long, so unguarded increments from four threads could be lost and the total fall
        // below 80000.
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
  EXPECT_EQ(pthread_mutex_trylock(&mutex), 0);  // released by the last guard
  pthread_mutex_unlock(&mutex);
}

struct Counted {
  static int destroyed;
  ~Counted() { ++destroyed; }
};
int Counted::destroyed = 0;

TEST(ArrayDeleter, RunsElementDestructors) {
  Counted::destroyed = 0;
  { DX_SR::ArrayDeleter<Counted> guard(new Counted[3]); }
  EXPECT_EQ(Counted::destroyed, 3);
  { DX_SR::ArrayDeleter<int> guard(nullptr); }
}

}  // namespace
