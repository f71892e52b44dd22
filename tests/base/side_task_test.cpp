// side_task: the task has run once wait() returns or the object is gone, and a task's
// exception stays inside it.
#include "base/side_task.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

TEST(SideTask, TheTaskHasRunAfterWaitAndAfterDestruction) {
    int waited = 0;
    base_tools::side_task task([&waited] { waited = 42; });
    task.wait();
    EXPECT_EQ(waited, 42);
    task.wait();  // a second wait is harmless

    int destroyed = 0;
    { base_tools::side_task scoped([&destroyed] { destroyed = 7; }); }
    EXPECT_EQ(destroyed, 7);
}

TEST(SideTask, RunsOffTheCallingThreadAndKeepsItsExceptionInside) {
    std::thread::id ran_on;
    bool after_throw = false;
    {
        base_tools::side_task task([&ran_on] { ran_on = std::this_thread::get_id(); });
        base_tools::side_task failing([&after_throw] {
            throw std::runtime_error("load failed");
            after_throw = true;  // never reached
        });
    }
    EXPECT_NE(ran_on, std::this_thread::get_id());
    EXPECT_FALSE(after_throw);
}

}  // namespace
