// side_task: the task has run once wait() returns or the object is gone, and a task's
// exception stays inside it.
#include "base/side_task.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <stdexcept>
#include <string>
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

// Threads get a default stack no mapping can hold while it lives, so none can be made.
class NoThreadsCanBeMade {
public:
    NoThreadsCanBeMade() {
        pthread_getattr_default_np(&saved_);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, std::size_t{1} << 46);
        made_ = pthread_setattr_default_np(&huge) == 0;
        pthread_attr_destroy(&huge);
    }
    ~NoThreadsCanBeMade() {
        pthread_setattr_default_np(&saved_);
        pthread_attr_destroy(&saved_);
    }
    bool made() const { return made_; }

private:
    pthread_attr_t saved_;
    bool made_ = false;
};

// The task runs whole on the calling thread, with what it captured by value (a
// non-const string: a moved-from copy of it would read empty).
TEST(SideTask, WithoutAThreadTheTaskRunsHereWithItsCapturedValues) {
    std::string path = "a value too long for the string's own buffer: /kit/models/eval.cfg";
    std::string seen = "not run";
    std::thread::id ran_on;
    {
        NoThreadsCanBeMade no_threads;
        ASSERT_TRUE(no_threads.made());
        base_tools::side_task task([&seen, &ran_on, path] {
            seen = path;
            ran_on = std::this_thread::get_id();
        });
    }
    EXPECT_EQ(seen, path);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

}  // namespace
