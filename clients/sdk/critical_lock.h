#pragma once

#include <atomic>
#include <mutex>

namespace yk_oral_score {

/// A mutex used as a critical section (lock and unlock, usable with std::unique_lock
/// and std::condition_variable_any). Not recursive.
class CriticalLock {
public:
  CriticalLock() = default;
  CriticalLock(const CriticalLock&) = delete;
  CriticalLock& operator=(const CriticalLock&) = delete;

  void lock() { m_mutex.lock(); }
  void unlock() { m_mutex.unlock(); }
  /// Marks the lock as given up. The mutex itself stays usable, so that a late user
  /// is still serialised rather than silently running unlocked.
  void release() { m_initialised = false; }
  bool initialised() const { return m_initialised; }

private:
  std::atomic<bool> m_initialised{true};  // false once released
  std::mutex m_mutex;
};

}  // namespace yk_oral_score
