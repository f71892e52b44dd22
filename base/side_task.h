#pragma once

// A load run beside the caller: on a thread of its own, or on the calling thread when
// no thread can be made. An exception of the task ends the task, not the process: a
// failed load shows in what it leaves behind. The task has finished once wait() has
// returned, and at the latest when the side_task is destroyed, so data the task writes
// may be read after wait() and must outlive the side_task.

#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace base_tools {

class side_task {
public:
    template <class Task>
    explicit side_task(Task task) {
        // The thread is handed a share of the task: a thread that cannot be made has
        // taken its callable with it, and the task must still be whole to run here.
        auto shared = std::make_shared<Task>(std::move(task));
        auto guarded = [shared] {
            try {
                (*shared)();
            } catch (...) {
            }
        };
        try {
            m_thread = std::thread(guarded);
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
