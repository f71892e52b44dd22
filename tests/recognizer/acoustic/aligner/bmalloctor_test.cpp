#include "recognizer/acoustic/aligner/bmalloctor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>

#include "tests/support/log_capture.h"

namespace {

TEST(Bmalloctor, RequestSizeLimits) {
    bmalloctor a;
    size_t rounded = 0;
    void* big = a.allocate(65536, &rounded);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(rounded, 65536u);
    std::memset(big, 1, 65536);  // the whole item is usable
    log_capture log;
    EXPECT_EQ(a.allocate(65537), nullptr);
    EXPECT_TRUE(log.contains("bmalloctor alloc failed too big memory request 65537 ")) << log.all();
    EXPECT_EQ(a.allocate(0), nullptr);
}

TEST(Bmalloctor, SizesRoundUpToEightAndItemsDoNotOverlap) {
    bmalloctor a;
    size_t rounded = 0;
    char* first = static_cast<char*>(a.allocate(13, &rounded));
    EXPECT_EQ(rounded, 16u);
    char* second = static_cast<char*>(a.allocate(9));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second - first, 16);  // one class, consecutive items
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 8, 0u);
}

TEST(Bmalloctor, BlocksGrowThenAreReusedAfterInit) {
    bmalloctor a;
    // 24-byte items: the first block holds floor(262144 / 24) of them, the second twice as much.
    std::set<void*> seen;
    for (int i = 0; i < 30000; ++i) {
        void* p = a.allocate(24);
        ASSERT_NE(p, nullptr);
        seen.insert(p);
    }
    EXPECT_EQ(seen.size(), 30000u);
    const uint64_t taken = a.total_bytes();
    EXPECT_GT(taken, 262144u + 524288u - 100);  // two blocks
    a.init();
    for (int i = 0; i < 30000; ++i) EXPECT_EQ(seen.count(a.allocate(24)), 1u);
    EXPECT_EQ(a.total_bytes(), taken);
    // More size classes than the first array holds.
    for (int size = 8; size <= 8 * 200; size += 8) ASSERT_NE(a.allocate(static_cast<size_t>(size)), nullptr);
}

}  // namespace
