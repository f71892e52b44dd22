/*
 * Tests a byte ring buffer, first with small hand-traced layouts and then with a long random run
 * against a deque. Most cases write a run of consecutive byte values, move the read position with
 * read or skip so that the next write wraps, and compare the content oldest first. The content
 * helper peeks rather than reads, so a check does not disturb the buffer for the steps after it.
 * Refused calls are checked through log_capture, which records the level and text of each log
 * entry.
 */
#include "base/circle_buffer.h"

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "base/logger.h"

// Lets the allocation-failure test see a NULL from the allocator under AddressSanitizer
// instead of a fatal report.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

using base_tools::circle_buffer;
using Bytes = std::vector<unsigned char>;

// Consecutive values make a lost, repeated or misplaced byte show up in a comparison. The cast
// wraps past 255, so 250 with count 8 ends in 0, 1.
Bytes iota_bytes(int from, int count) {
    Bytes b;
    for (int i = 0; i < count; ++i) b.push_back(static_cast<unsigned char>(from + i));
    return b;
}

// The whole content, oldest first, read without removing it.
Bytes content(const circle_buffer& cb) {
    // The extra byte keeps out.data() non-null when the buffer is empty. read_peek refuses a null
    // pointer with a warning, which would also add an entry to a running log capture.
    Bytes out(cb.size() + 1);
    uint64_t n = cb.read_peek(out.data(), out.size());
    out.resize(n);
    return out;
}


TEST(CircleBuffer, CapacityBelowTwoBecomes512) {
    struct { uint64_t asked, expected; } cases[] = {{0, 512}, {1, 512}, {2, 2}, {10, 10}, {5120, 5120}};
    for (const auto& c : cases) {
        circle_buffer cb(c.asked);
        EXPECT_EQ(cb.capacity(), c.expected) << c.asked;
        EXPECT_TRUE(cb.empty());
        EXPECT_FALSE(cb.full());
        // An empty buffer has no content to point at, so data() gives null whatever the capacity.
        EXPECT_EQ(cb.data(), nullptr);
    }
}

TEST(CircleBuffer, WriteWithoutOverwriteStoresWhatFitsAndWraps) {
    circle_buffer cb(10);
    Bytes first = iota_bytes(0, 8);
    EXPECT_EQ(cb.write(first.data(), 8, false), 8u);
    Bytes got(6);
    EXPECT_EQ(cb.read(got.data(), 6), 6u);
    EXPECT_EQ(got, iota_bytes(0, 6));
    Bytes second = iota_bytes(10, 7);
    // Bytes 6 and 7 sit at offsets 6 and 7. The new seven fill offsets 8 and 9 and go on at 0 to
    // 4, which makes 9 bytes held.
    EXPECT_EQ(cb.write(second.data(), 7, false), 7u);  // wraps past the end
    EXPECT_EQ(cb.size(), 9u);
    Bytes third = iota_bytes(20, 5);
    // One byte is free, so only the first of the five is stored and the return value tells the
    // caller how much was taken.
    EXPECT_EQ(cb.write(third.data(), 5, false), 1u);
    EXPECT_TRUE(cb.full());
    EXPECT_EQ(cb.write(third.data(), 5, false), 0u);  // full: nothing stored
    Bytes expected = {6, 7, 10, 11, 12, 13, 14, 15, 16, 20};
    EXPECT_EQ(content(cb), expected);
}

TEST(CircleBuffer, WriteWithOverwriteKeepsTheNewestBytes) {
    {
        circle_buffer cb(10);
        Bytes all = iota_bytes(0, 10);
        cb.write(all.data(), 10, false);
        Bytes more = iota_bytes(10, 3);
        // The three oldest bytes, 0 to 2, make room for 10 to 12. The result counts the bytes
        // stored, not those dropped.
        EXPECT_EQ(cb.write(more.data(), 3, true), 3u);
        EXPECT_EQ(content(cb), iota_bytes(3, 10));
    }
    {
        circle_buffer cb(10);
        Bytes two = iota_bytes(100, 2);
        cb.write(two.data(), 2, false);
        Bytes many = iota_bytes(0, 25);
        // Input longer than the capacity keeps just its own last 10 bytes, 15 to 24. The result is
        // 10 rather than 25, and the two bytes held before are gone.
        EXPECT_EQ(cb.write(many.data(), 25, true), 10u);
        EXPECT_EQ(content(cb), iota_bytes(15, 10));
    }
}

TEST(CircleBuffer, DataMakesWrappedContentContiguous) {
    circle_buffer cb(10);
    Bytes a = iota_bytes(0, 8);
    cb.write(a.data(), 8, false);
    cb.skip(6);
    Bytes b = iota_bytes(8, 6);
    cb.write(b.data(), 6, false);  // content 6..13, wrapped
    // Bytes 6 to 9 lie at the end of the storage and 10 to 13 at its start, so data() has to
    // rearrange them before one pointer can cover all eight.
    const char* p = cb.data();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Bytes(p, p + cb.size()), iota_bytes(6, 8));
    // Still a working ring afterwards.
    Bytes c = iota_bytes(14, 2);
    // The rearranging must also move the write position: two bytes are free, and these must land
    // directly behind 13.
    EXPECT_EQ(cb.write(c.data(), 2, false), 2u);
    EXPECT_EQ(content(cb), iota_bytes(6, 10));
    cb.clear();
    EXPECT_EQ(cb.data(), nullptr);
    EXPECT_EQ(cb.capacity(), 10u);
}

TEST(CircleBuffer, ReserveKeepsOldestBytesOrEmpties) {
    Bytes all = iota_bytes(0, 10);
    {
        circle_buffer cb(10);
        cb.write(all.data(), 10, false);
        // Shrinking with keep set cuts from the newest end, so 0 to 3 survive. This is the reverse
        // of an overwriting write, which drops the oldest.
        EXPECT_EQ(cb.reserve(4, true), 4u);
        EXPECT_EQ(cb.capacity(), 4u);
        EXPECT_TRUE(cb.full());
        EXPECT_EQ(content(cb), iota_bytes(0, 4));
        Bytes x = {99};
        EXPECT_EQ(cb.write(x.data(), 1, true), 1u);  // full after reserve: the write wraps to 0
        EXPECT_EQ(content(cb), (Bytes{1, 2, 3, 99}));
    }
    {
        circle_buffer cb(10);
        cb.write(all.data(), 10, false);
        // Without keep, a change of capacity discards the content even though part of it would
        // fit.
        EXPECT_EQ(cb.reserve(4, false), 4u);
        EXPECT_TRUE(cb.empty());
    }
    {
        // Growing a wrapped buffer, as the open modes do when it is full.
        circle_buffer cb(4);
        cb.write(all.data(), 4, false);
        cb.skip(2);
        cb.write(all.data() + 4, 2, false);
        // The storage holds 4, 5, 2, 3 with the oldest byte at offset 2. Growing has to copy in
        // reading order; a plain copy of the storage would put the new free space in the middle of
        // the content.
        EXPECT_EQ(cb.reserve(8, true), 8u);
        EXPECT_EQ(content(cb), (Bytes{2, 3, 4, 5}));
        EXPECT_EQ(cb.write(all.data() + 6, 4, false), 4u);
        EXPECT_EQ(content(cb), iota_bytes(2, 8));
    }
    {
        circle_buffer cb(10);
        cb.write(all.data(), 3, false);
        EXPECT_EQ(cb.reserve(10, false), 10u);  // same capacity: nothing changes
        EXPECT_EQ(content(cb), iota_bytes(0, 3));
    }
}

TEST(CircleBuffer, CountsBeyondTheContent) {
    circle_buffer cb(10);
    Bytes a = iota_bytes(0, 5);
    cb.write(a.data(), 5, false);
    EXPECT_EQ(cb.skip(0), 0u);
    Bytes out(20);
    // Asking for 20 bytes gives the 5 that exist. The peek leaves them in place, so the read that
    // follows gets the same 5 and empties the buffer.
    EXPECT_EQ(cb.read_peek(out.data(), 20), 5u);
    EXPECT_EQ(cb.size(), 5u);
    EXPECT_EQ(cb.read(out.data(), 20), 5u);
    EXPECT_TRUE(cb.empty());
    EXPECT_EQ(cb.skip(3), 0u);
    EXPECT_EQ(cb.read(out.data(), 0), 0u);
    EXPECT_EQ(cb.write(a.data(), 0, true), 0u);
}

TEST(CircleBuffer, NullPointersAreRefusedWithAWarning) {
    circle_buffer cb(10);
    Bytes a = iota_bytes(0, 4);
    cb.write(a.data(), 4, false);
    // The capture starts after the valid write and must end up with exactly three entries, one for
    // each refused call. The content check in between must therefore log nothing.
    log_capture capture;
    EXPECT_EQ(cb.read(nullptr, 3), 0u);
    EXPECT_EQ(cb.read_peek(nullptr, 3), 0u);
    EXPECT_EQ(cb.write(nullptr, 3, true), 0u);
    EXPECT_EQ(content(cb), iota_bytes(0, 4));
    const char* names[] = {"read", "read_peek", "write"};
    ASSERT_EQ(capture.entries().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Entries are pairs of level and text, in the order of the calls.
        EXPECT_EQ(capture.entries()[i].first, 2);
        std::string expected = std::string("circle_buffer::") + names[i] + " failed, invalid input param";
        EXPECT_NE(capture.entries()[i].second.find(expected), std::string::npos) << capture.entries()[i].second;
    }
}

TEST(CircleBuffer, CopyAssignAndSwap) {
    circle_buffer a(6);
    Bytes v = iota_bytes(0, 6);
    a.write(v.data(), 6, false);
    a.skip(4);
    a.write(v.data(), 3, false);  // a holds 4 5 0 1 2, wrapped
    Bytes expected_a = {4, 5, 0, 1, 2};

    circle_buffer copy(a);
    EXPECT_EQ(copy.capacity(), 6u);
    EXPECT_EQ(content(copy), expected_a);

    circle_buffer other(20);
    other.write(v.data(), 2, false);
    // Assignment takes over the source's capacity as well, so 20 becomes 6 and the two old bytes
    // are lost.
    other = a;
    EXPECT_EQ(other.capacity(), 6u);
    EXPECT_EQ(content(other), expected_a);
    const char* p = other.data();  // laid out from offset 0 already
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Bytes(p, p + 5), expected_a);

    circle_buffer& self = other;
    // Self-assignment through an alias: an operator that released its own storage before copying
    // would lose the content here.
    other = self;
    EXPECT_EQ(content(other), expected_a);

    circle_buffer small(3);
    small.write(v.data(), 1, false);
    // The two buffers differ in capacity and in content, so a swap that missed either would show.
    small.swap(other);
    EXPECT_EQ(small.capacity(), 6u);
    EXPECT_EQ(content(small), expected_a);
    EXPECT_EQ(other.capacity(), 3u);
    EXPECT_EQ(content(other), (Bytes{0}));
    // The copy is independent of its source.
    a.clear();
    // Clearing the source must not reach the copy, which has to own its storage.
    EXPECT_EQ(content(copy), expected_a);
}

TEST(CircleBuffer, FailedReserveKeepsTheBufferAndLogs) {
    circle_buffer cb(10);
    Bytes a = iota_bytes(0, 5);
    cb.write(a.data(), 5, false);
    log_capture capture;
    // An allocation of 2^62 bytes cannot succeed. Under AddressSanitizer the option set at the top
    // turns it into a null result instead of ending the test run.
    const uint64_t huge = uint64_t(1) << 62;
    // reserve returns the capacity in force afterwards, so a failure shows as the old 10 instead
    // of the size asked for.
    EXPECT_EQ(cb.reserve(huge, true), 10u);
    EXPECT_EQ(cb.capacity(), 10u);
    EXPECT_EQ(content(cb), iota_bytes(0, 5));
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].first, 3);
    EXPECT_NE(capture.entries()[0].second.find("CircleBuffer realloc memory failed"), std::string::npos);
    EXPECT_EQ(cb.reserve(0, true), 10u);  // a capacity of 0 is refused too
    EXPECT_EQ(content(cb), iota_bytes(0, 5));
}

// Thousands of random operations of every kind, checked against a deque that models the
// buffer as "the newest bytes, at most capacity of them".
TEST(CircleBuffer, MatchesADequeModel) {
    // The fixed seed repeats the same operations on each run with the same library, so a reported
    // step number can be reached again.
    std::mt19937 rng(20240305);
    // Both bounds are included: pick(0, 9) has ten outcomes.
    auto pick = [&](uint64_t lo, uint64_t hi) { return std::uniform_int_distribution<uint64_t>(lo, hi)(rng); };
    circle_buffer cb(16);
    std::deque<unsigned char> model;
    uint64_t capacity = 16;
    unsigned char next = 0;
    Bytes scratch;
    for (int step = 0; step < 20000; ++step) {
        int op = static_cast<int>(pick(0, 9));
        if (op <= 2) {  // write, either mode
            // Lengths reach past twice the capacity, up to 35 for 16, so writes that fit, that
            // fill the buffer and that exceed it whole are all possible.
            uint64_t n = pick(0, capacity * 2 + 3);
            Bytes src(n);
            for (auto& b : src) b = next++;
            bool overwrite = op == 2;
            uint64_t stored = cb.write(src.data(), n, overwrite);
            uint64_t expected = 0;
            if (overwrite) {
                // The model takes all the bytes and then drops from the front, which gives the
                // same result whether the input is shorter or longer than the capacity.
                for (unsigned char b : src) model.push_back(b);
                while (model.size() > capacity) model.pop_front();
                expected = std::min(n, capacity);
            } else {
                expected = std::min<uint64_t>(n, capacity - model.size());
                for (uint64_t i = 0; i < expected; ++i) model.push_back(src[i]);
            }
            ASSERT_EQ(stored, expected) << "step " << step;
        } else if (op == 3 || op == 4) {  // read or peek
            uint64_t n = pick(0, capacity + 3);
            // The extra byte keeps the pointer non-null when n is 0.
            scratch.assign(n + 1, 0);
            uint64_t got = op == 3 ? cb.read(scratch.data(), n) : cb.read_peek(scratch.data(), n);
            uint64_t expected = std::min<uint64_t>(n, model.size());
            ASSERT_EQ(got, expected) << "step " << step;
            ASSERT_TRUE(std::equal(scratch.begin(), scratch.begin() + got, model.begin())) << "step " << step;
            // A peek leaves the model alone, so a peek that consumed bytes would fail the size
            // check below.
            if (op == 3) model.erase(model.begin(), model.begin() + got);
        } else if (op == 5) {
            uint64_t n = pick(0, capacity + 3);
            uint64_t expected = std::min<uint64_t>(n, model.size());
            ASSERT_EQ(cb.skip(n), expected);
            model.erase(model.begin(), model.begin() + expected);
        } else if (op == 6) {
            char* p = cb.data();
            if (model.empty()) {
                ASSERT_EQ(p, nullptr);
            } else {
                ASSERT_NE(p, nullptr);
                ASSERT_TRUE(std::equal(model.begin(), model.end(), reinterpret_cast<unsigned char*>(p)));
            }
        } else if (op == 7) {
            // One chance in 21 keeps clears rare, so the buffer gets time to fill and wrap between
            // them.
            if (pick(0, 20) == 0) {
                cb.clear();
                model.clear();
            }
        } else if (op == 8) {
            if (pick(0, 6) == 0) {
                // A capacity of 1 is expected to be taken as it is here, while the constructor
                // turns 1 into 512.
                uint64_t n = pick(1, 40);
                bool keep = pick(0, 3) != 0;
                ASSERT_EQ(cb.reserve(n, keep), n);
                // Order matters: the emptying test needs the old capacity, which is replaced only
                // after the model has been cut from its newest end.
                if (!keep && n != capacity) model.clear();  // the same capacity changes nothing
                while (model.size() > n) model.pop_back();
                capacity = n;
            }
        } else {
            if (pick(0, 10) == 0) {
                circle_buffer copy(cb);
                cb.swap(copy);  // cb now holds the compact copy
            }
        }
        // These checks run after each operation, so a wrong size or capacity is caught at the step
        // that caused it. The bytes themselves are compared only by the read, peek and data steps
        // and once at the end.
        ASSERT_EQ(cb.size(), model.size()) << "step " << step;
        ASSERT_EQ(cb.capacity(), capacity);
        ASSERT_EQ(cb.full(), model.size() == capacity);
        ASSERT_EQ(cb.empty(), model.empty());
    }
    Bytes rest = content(cb);
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), model.begin(), model.end()));
}

}  // namespace
