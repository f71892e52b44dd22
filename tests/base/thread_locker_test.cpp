/*
 * Checks that a held thread_locker_t refuses a second thread, is free again after unlock, and
 * keeps concurrent increments from being lost.
 */
#include "base/thread_locker.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <vector>

namespace {

using base_tools::thread_locker_t;

TEST(ThreadLocker, TrylockFromASecondThreadFailsWhileHeld) {
    thread_locker_t locker;
    locker.lock();
    int while_held = -1;
    // Joining before the comparison makes the write to while_held visible here and keeps the lock
    // held throughout the attempt.
    std::thread([&] { while_held = locker.trylock(); }).join();
    EXPECT_EQ(while_held, EBUSY);
    locker.unlock();

    int after_release = -1;
    std::thread([&] {
        after_release = locker.trylock();
        if (after_release == 0) locker.unlock();
    }).join();
    EXPECT_EQ(after_release, 0);
}

TEST(ThreadLocker, SerialisesIncrementsAcrossThreads) {
    thread_locker_t locker;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                locker.lock();
                ++counter;
                locker.unlock();
            }
        });
    }
    for (auto& th : threads) th.join();
    // Four threads add 5000 each; unguarded increments could overwrite one another.
    EXPECT_EQ(counter, 20000);
}

}  // namespace
