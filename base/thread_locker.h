#pragma once

#include <pthread.h>

namespace base_tools {

/// One POSIX mutex with default attributes (not recursive: locking it twice from the
/// same thread blocks). Neither copyable nor movable.
class thread_locker_t {
public:
    thread_locker_t();
    ~thread_locker_t();
    thread_locker_t(const thread_locker_t&) = delete;
    thread_locker_t& operator=(const thread_locker_t&) = delete;

    /// Blocks until the calling thread owns the mutex.
    void lock();
    /// Releases a mutex the calling thread owns.
    void unlock();
    /// Takes the mutex without waiting: 0 when taken, EBUSY when another thread
    /// holds it (the pthread_mutex_trylock result).
    int trylock();

private:
    pthread_mutex_t m_mutex;  // the wrapped mutex
};

}  // namespace base_tools
