#pragma once

// One thread that runs every periodic timer of the process, on a steady clock.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

namespace yk_oral_score {

class timer_service {
public:
  using handler = void (*)(void* user);

  /// The process's service; its thread starts with the first timer and runs until
  /// stop_idle_thread ends it (a later timer starts a new one).
  static timer_service& instance();

  /// Ends the service's thread and waits for it, when the service exists, has no
  /// timer and runs no handler; true when no service thread remains. False (and no
  /// wait) while timers exist or on the service thread itself.
  static bool stop_idle_thread();
  /// Frees the service when it has no thread and no timer (at unload).
  static void reclaim_if_idle();
  /// When a handler with this `user` is running on the service thread (also one whose
  /// timer is gone), waits for it to return, unless called from that thread.
  static void wait_for_handler(const void* user);

  /// A timer that calls handler(user) on the service thread every `period` (at
  /// least 1 ms), first one period from now. Returns its id (never 0).
  std::uint64_t add(std::chrono::milliseconds period, handler fn, void* user);

  /// Removes timer `id` (0 and unknown ids: nothing). When its handler is running on
  /// the service thread, waits for it to return, unless called from that handler.
  /// After this returns the handler does not run again.
  void remove(std::uint64_t id);

  /// Timers that exist now.
  std::size_t size() const;

  /// True on the service thread.
  bool on_service_thread() const;

  timer_service(const timer_service&) = delete;
  timer_service& operator=(const timer_service&) = delete;

private:
  timer_service() = default;
  /// The thread's loop; it ends when m_generation moves past `generation`.
  void loop(std::uint64_t generation);
  bool stop_thread();

  struct entry {
    std::chrono::steady_clock::time_point due;
    std::chrono::milliseconds period;
    handler fn;
    void* user;
  };
  mutable std::mutex m_lock;
  std::condition_variable m_changed;    // timers added or removed
  std::condition_variable m_finished;   // a handler returned
  std::map<std::uint64_t, entry> m_timers;
  std::uint64_t m_next_id = 1;
  std::uint64_t m_running = 0;          // id whose handler runs now, 0 for none
  const void* m_running_user = nullptr; // and its user
  std::uint64_t m_generation = 0;       // bumped to end the current thread
  std::thread m_thread;
  std::thread::id m_thread_id;
};

}  // namespace yk_oral_score
