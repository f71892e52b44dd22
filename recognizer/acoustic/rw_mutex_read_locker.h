#pragma once

#include <shared_mutex>

namespace DX_SR {

/// Holds a read-write lock for reading during its lifetime.
class RwMutexReadLocker {
public:
    explicit RwMutexReadLocker(std::shared_mutex& lock) : lock_(lock) { lock_.lock_shared(); }
    ~RwMutexReadLocker() { lock_.unlock_shared(); }
    RwMutexReadLocker(const RwMutexReadLocker&) = delete;
    RwMutexReadLocker& operator=(const RwMutexReadLocker&) = delete;

private:
    std::shared_mutex& lock_;
};

}  // namespace DX_SR
