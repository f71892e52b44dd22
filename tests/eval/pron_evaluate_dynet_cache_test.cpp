/*
 * Checks a cache that maps a key to a net and an expand string and stamps each item with a time.
 * add_net stores, ping_net copies out and renews the stamp, and adding a new key to a full cache
 * drops the item with the oldest stamp. The time comes from a function given to the constructor,
 * so most tests set ages by hand and can name the key that must go. The last test runs the same
 * calls from many threads.
 */
#include "eval/pron_evaluate_dynet_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/log_capture.h"

using yk_asr_pronunciation_evaluate::pron_evaluate_dynet_cache;

namespace {

// A clock the test sets by hand.
struct manual_clock {
  std::atomic<std::int64_t> now{0};
  // The returned function points at this clock, so the clock must outlive the cache. Tests declare
  // it first, as locals are destroyed in reverse order.
  pron_evaluate_dynet_cache::clock_fn fn() {
    return [this] { return now.load(); };
  }
};

// Zero padding makes key order match number order: unpadded, k10 would sort before k2 and change
// which key loses a tie.
std::string key_of(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "k%03d", i);
  return text;
}

TEST(DynetCache, PingCopiesTheItemAndStampsIt) {
  manual_clock clock;
  pron_evaluate_dynet_cache cache(100, clock.fn());
  clock.now = 5;
  // The length is given because the text holds a zero byte, at which a plain literal would be cut
  // to "n".
  EXPECT_EQ(cache.add_net("a", std::string("n\0et", 4), "exp"), 1);
  std::string net = "stale", expand = "stale";
  clock.now = 9;
  EXPECT_EQ(cache.ping_net("a", net, expand), 1);
  EXPECT_EQ(net, std::string("n\0et", 4));
  EXPECT_EQ(expand, "exp");
  EXPECT_EQ(cache.item_time("a"), 9);
  // A miss empties both outputs.
  EXPECT_EQ(cache.ping_net("b", net, expand), 0);
  EXPECT_EQ(net, "");
  EXPECT_EQ(expand, "");
}

TEST(DynetCache, AddingAPresentKeyKeepsTheOldItemAndTime) {
  manual_clock clock;
  pron_evaluate_dynet_cache cache(100, clock.fn());
  clock.now = 5;
  cache.add_net("a", "first", "e1");
  clock.now = 9;
  // The result 1 means the key is present, not that this text was stored.
  EXPECT_EQ(cache.add_net("a", "second", "e2"), 1);
  EXPECT_EQ(cache.item_time("a"), 5);
  std::string net, expand;
  // Comes after the time check, since this hit moves the stamp from 5 to 9.
  cache.ping_net("a", net, expand);
  EXPECT_EQ(net, "first");
  EXPECT_EQ(expand, "e1");
  EXPECT_EQ(cache.size(), 1u);
}

TEST(DynetCache, CapacityTable) {
  struct Case {
    int size;
    std::size_t capacity;
    bool result;
  };
  // 99 and 100 sit on either side of the limit. A refused size does not keep the former 1000 but
  // sets 100.
  const Case cases[] = {{99, 100, false}, {0, 100, false}, {-5, 100, false}, {100, 100, true}, {250, 250, true}};
  for (const Case& c : cases) {
    pron_evaluate_dynet_cache cache(1000);
    log_capture log;
    EXPECT_EQ(cache.set_cache_size(c.size), c.result) << c.size;
    EXPECT_EQ(cache.capacity(), c.capacity) << c.size;
    const std::string warning =
        "set_cache_size : cache size too small: " + std::to_string(c.size) + " ,using defalut: 100";
    EXPECT_EQ(log.contains(warning), !c.result) << log.all();
  }
}

// The evicted key of a full cache (capacity 3) given each item's time; the new key "z"
// arrives after them.
TEST(DynetCache, EvictionTable) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::int64_t>> items;  // in insertion order
    std::string evicted;
  };
  const Case cases[] = {
      {"oldest leaves", {{"a", 3}, {"b", 1}, {"c", 2}}, "b"},
      {"equal times: first key in order, not first added", {{"c", 1}, {"b", 1}, {"a", 1}}, "a"},
      {"strictly smaller replaces the candidate", {{"a", 4}, {"b", 2}, {"c", 2}}, "b"},
      {"the last key can be the oldest", {{"a", 7}, {"b", 8}, {"c", 6}}, "c"},
  };
  for (const Case& c : cases) {
    manual_clock clock;
    // The small capacity has to go through the constructor, because set_cache_size raises anything
    // below 100 to 100.
    pron_evaluate_dynet_cache cache(3, clock.fn());
    for (const auto& [key, time] : c.items) {
      clock.now = time;
      cache.add_net(key, "net-" + key, "");
    }
    clock.now = 100;
    cache.add_net("z", "net-z", "");
    EXPECT_EQ(cache.size(), 3u) << c.name;
    EXPECT_FALSE(cache.contains(c.evicted)) << c.name;
    EXPECT_TRUE(cache.contains("z")) << c.name;
  }
}

TEST(DynetCache, FullCacheOfHundredDropsTheLeastRecentlyFound) {
  manual_clock clock;
  pron_evaluate_dynet_cache cache(1000, clock.fn());
  ASSERT_TRUE(cache.set_cache_size(100));
  clock.now = 10;
  // All hundred items share time 10, so eviction by insertion time alone would drop k000 in spite
  // of its later hit.
  for (int i = 0; i < 100; ++i) cache.add_net(key_of(i), "net", "");
  // A hit makes k000 recent; the first key in order among the rest is k001.
  clock.now = 20;
  std::string net, expand;
  ASSERT_EQ(cache.ping_net(key_of(0), net, expand), 1);
  clock.now = 30;
  cache.add_net("new", "net", "");
  EXPECT_EQ(cache.size(), 100u);
  EXPECT_TRUE(cache.contains(key_of(0)));
  EXPECT_FALSE(cache.contains(key_of(1)));
  EXPECT_TRUE(cache.contains("new"));
}

TEST(DynetCache, LoweredCapacityRemovesOnlyOnInsertion) {
  manual_clock clock;
  pron_evaluate_dynet_cache cache(1000, clock.fn());
  ASSERT_TRUE(cache.set_cache_size(200));
  for (int i = 0; i < 150; ++i) {
    clock.now = i;
    cache.add_net(key_of(i), "net", "");
  }
  ASSERT_TRUE(cache.set_cache_size(100));
  EXPECT_EQ(cache.size(), 150u);
  clock.now = 1000;
  // Each insertion removes just one item: x1 pushes out k000 (time 0) and x2 k001 (time 1), so the
  // size stays at 150 instead of falling to 100.
  cache.add_net("x1", "net", "");
  cache.add_net("x2", "net", "");
  EXPECT_EQ(cache.size(), 150u);
  EXPECT_FALSE(cache.contains(key_of(0)));
  EXPECT_FALSE(cache.contains(key_of(1)));
  EXPECT_TRUE(cache.contains(key_of(2)));
}

TEST(DynetCache, ProcessCacheStartsWithThousand) {
  // Initialisation may have changed it in other programs; this one never does.
  EXPECT_EQ(pron_evaluate_dynet_cache::instance(), pron_evaluate_dynet_cache::instance());
  EXPECT_EQ(pron_evaluate_dynet_cache::instance()->capacity(), 1000u);
}

// 16 threads look up, add and evict at once over a cache smaller than their key set.
// Every hit must hand out exactly the bytes stored under its key. Run under
// ThreadSanitizer too (scripts/test).
TEST(DynetCache, SixteenThreadsPingAddAndEvict) {
  std::atomic<std::int64_t> ticks{0};
  // An atomic counter gives each call its own time and can be called from several threads at once.
  pron_evaluate_dynet_cache cache(100, [&ticks] { return ticks.fetch_add(1); });
  constexpr int kThreads = 16;
  constexpr int kRounds = 400;
  std::atomic<int> hits{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::string net, expand;
      for (int r = 0; r < kRounds; ++r) {
        // Half the keys are shared by all threads, half belong to this thread.
        const std::string key = (r % 2 == 0) ? key_of(r % 64) : "t" + std::to_string(t) + "-" + key_of(r % 50);
        if (cache.ping_net(key, net, expand) == 1) {
          ++hits;
          if (net != "net-" + key || expand != "exp-" + key) ++wrong;
        } else {
          // Another thread may have added the key since the miss; as both texts derive from the
          // key, either copy is right.
          cache.add_net(key, "net-" + key, "exp-" + key);
        }
        if (r % 97 == 0) cache.print_cache();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  // Without a single hit, the check for wrong bytes above would pass without having compared
  // anything.
  EXPECT_GT(hits.load(), 0);
  EXPECT_LE(cache.size(), 100u);
}

}  // namespace
