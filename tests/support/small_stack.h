#pragma once

// Runs a function on a thread with a small fixed stack (tests only), so a walk whose
// stack use grows with the input length crashes instead of passing by luck.
#include <pthread.h>

#include <cstddef>
#include <functional>
#include <utility>

namespace yk_test {

/// True when the thread ran; fn runs to completion before this returns.
inline bool run_on_small_stack(std::function<void()> fn, std::size_t stack_bytes) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    if (pthread_attr_setstacksize(&attr, stack_bytes) != 0) {
        pthread_attr_destroy(&attr);
        return false;
    }
    auto body = [](void* arg) -> void* {
        (*static_cast<std::function<void()>*>(arg))();
        return nullptr;
    };
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, body, &fn);
    pthread_attr_destroy(&attr);
    if (rc != 0) return false;
    pthread_join(thread, nullptr);
    return true;
}

}  // namespace yk_test
