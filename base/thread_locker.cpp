/*
 * Ties one pthread mutex to the object's lifetime, so no thread may still hold it or wait for it
 * when the object is destroyed.
 */
#include "base/thread_locker.h"

namespace base_tools {

thread_locker_t::thread_locker_t() { pthread_mutex_init(&m_mutex, nullptr); }

thread_locker_t::~thread_locker_t() { pthread_mutex_destroy(&m_mutex); }

void thread_locker_t::lock() { pthread_mutex_lock(&m_mutex); }

void thread_locker_t::unlock() { pthread_mutex_unlock(&m_mutex); }

int thread_locker_t::trylock() { return pthread_mutex_trylock(&m_mutex); }

}  // namespace base_tools
