#pragma once

#include <cstddef>
#include <pthread.h>

namespace DX_SR {

/// Hash of every text-keyed table of the recogniser: h = 5*h + byte (as signed char),
/// from 0, over the text up to its zero byte, in unsigned 32-bit arithmetic.
struct str_hash {
  std::size_t operator()(const char* text) const;
  template <class S>
  std::size_t operator()(const S& text) const { return (*this)(text.c_str()); }
};

/// Squashes a score to 0..100: trunc((atan(x + y) / 3.1415) * 100 + 50).
int sigmod(float x, float y);

/// Locks a mutex for the guard's scope.
class MutexLocker {
 public:
  explicit MutexLocker(pthread_mutex_t& mutex) : mutex_(&mutex) { pthread_mutex_lock(mutex_); }
  ~MutexLocker() { pthread_mutex_unlock(mutex_); }
  MutexLocker(const MutexLocker&) = delete;
  MutexLocker& operator=(const MutexLocker&) = delete;

 private:
  pthread_mutex_t* mutex_;  // the locked mutex, not owned
};

/// Owns an array made with new[] for the guard's scope; the element destructors run.
template <class T>
class ArrayDeleter {
 public:
  explicit ArrayDeleter(T* array) : array_(array) {}
  ~ArrayDeleter() {
    if (array_ != nullptr) {
      delete[] array_;
      array_ = nullptr;
    }
  }
  ArrayDeleter(const ArrayDeleter&) = delete;
  ArrayDeleter& operator=(const ArrayDeleter&) = delete;

 private:
  T* array_;  // owned array, null when empty
};

}  // namespace DX_SR
