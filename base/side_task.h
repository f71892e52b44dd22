#pragma once

// A load run beside the caller: on a thread of its own, or on the calling thread when
// no thread can be made. An exception of the task ends the task, not the process: a
// failed load shows in what it leaves behind. The task has finished once wait() has
// returned, and at the latest when the side_task is destroyed, so data the task writes
// may be read after wait() and must outlive the side_task.

#include <system_error>
#include <thread>
#include <utility>

namespace base_tools {

class side_task {
public:
    template <class Task>
    explicit side_task(Task task) {
        auto guarded = [task = std::move(task)]() mutable {
            try {
                task();
            } catch (...) {
            }
        };
        try {
            m_thread = std::thread(std::move(guarded));
        } catch (const std::system_error&) {
            guarded();
        }
    }
    ~side_task() { wait(); }
    side_task(const side_task&) = delete;
    side_task& operator=(const side_task&) = delete;

    void wait() {
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::thread m_thread;
};

}  // namespace base_tools
