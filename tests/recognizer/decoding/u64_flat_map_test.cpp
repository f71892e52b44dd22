/*
 * Checks a growing map from 64-bit keys to small values, first with hand-picked keys and then by
 * running the same random inserts and look-ups against a std::map. The random test keeps both maps
 * in step, so a difference in a return value, a stored value or the size shows up close to the
 * command that caused it. Each round ends with a clear, and the next round then reuses the memory
 * already grown.
 */
#include "recognizer/decoding/u64_flat_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace {

using DX_SR::U64FlatMap;

struct Value {
  uint32_t a = 0;
  float b = 0.0f;
};

TEST(U64FlatMap, FindsWhatWasInsertedAndNothingElse) {
  U64FlatMap<Value> m;
  EXPECT_EQ(m.find(0), nullptr);
  EXPECT_TRUE(m.insert(0, Value{7, 1.5f}));  // key 0 is a key like any other
  EXPECT_TRUE(m.insert(~uint64_t{0}, Value{8, 2.5f}));
  // The shift binds tighter than the or, so 3 sits in the upper 32 bits and 5 in the lower ones.
  EXPECT_TRUE(m.insert(uint64_t{3} << 32 | 5, Value{9, 3.5f}));
  ASSERT_NE(m.find(0), nullptr);
  EXPECT_EQ(m.find(0)->a, 7u);
  ASSERT_NE(m.find(~uint64_t{0}), nullptr);
  EXPECT_EQ(m.find(~uint64_t{0})->b, 2.5f);
  ASSERT_NE(m.find(uint64_t{3} << 32 | 5), nullptr);
  EXPECT_EQ(m.find(uint64_t{3} << 32 | 5)->a, 9u);
  EXPECT_EQ(m.find(uint64_t{5} << 32 | 3), nullptr) << "state and label swapped";
  EXPECT_EQ(m.find(1), nullptr);
  EXPECT_EQ(m.size(), 3u);
  EXPECT_FALSE(m.insert(0, Value{1, 1.0f})) << "a key keeps its first value";
  EXPECT_EQ(m.find(0)->a, 7u);
  EXPECT_EQ(m.size(), 3u);
}

// Against an ordered map, with keys that share their state or their label (the cache's
// pattern) and so collide in the low or the high bits, through several doublings and
// clears.
TEST(U64FlatMap, AgreesWithAnOrderedMapThroughGrowthAndClear) {
  std::mt19937_64 rng(99);
  U64FlatMap<Value> m(4);
  std::map<uint64_t, Value> ref;
  std::vector<uint64_t> keys;
  // 40 states by 6 labels give 240 keys; the 200 random ones below bring the pool to 440, far
  // beyond the initial capacity of 4.
  for (uint64_t state = 0; state < 40; ++state)
    for (uint64_t label : {1u, 2u, 3u, 1000u, 4095u, 4096u}) keys.push_back(state << 32 | label);
  for (int k = 0; k < 200; ++k) keys.push_back(rng());
  std::size_t capacity_before_clear = 0;
  for (int round = 0; round < 3; ++round) {
    for (int step = 0; step < 3000; ++step) {
      const uint64_t key = keys[rng() % keys.size()];
      if (rng() % 2 == 0) {
        const Value v{static_cast<uint32_t>(rng()), static_cast<float>(step)};
        // emplace leaves an existing entry alone and reports false, which is the same
        // first-value-wins rule that insert has to follow.
        const bool fresh = ref.emplace(key, v).second;
        ASSERT_EQ(m.insert(key, v), fresh) << key;
      } else {
        const Value* got = m.find(key);
        const auto it = ref.find(key);
        ASSERT_EQ(got != nullptr, it != ref.end()) << key;
        if (got != nullptr) {
          EXPECT_EQ(got->a, it->second.a);
          EXPECT_EQ(got->b, it->second.b);
        }
      }
    }
    ASSERT_EQ(m.size(), ref.size());
    EXPECT_GE(m.capacity(), 2 * m.size()) << "at most half full";
    for (const auto& [key, v] : ref) {
      const Value* got = m.find(key);
      ASSERT_NE(got, nullptr) << key;
      EXPECT_EQ(got->a, v.a);
    }
    capacity_before_clear = m.capacity();
    m.clear();
    ref.clear();
    EXPECT_EQ(m.size(), 0u);
    EXPECT_EQ(m.capacity(), capacity_before_clear) << "the memory stays";
    // With the capacity unchanged, a clear that reset only the count would still let old keys be
    // found here.
    for (uint64_t key : keys) ASSERT_EQ(m.find(key), nullptr) << key;
  }
}

}  // namespace
