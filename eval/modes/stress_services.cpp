/*
 * Holds the process-wide aligner and feature services behind one mutex. The getters hand out
 * shared pointers and the setters swap the bound object, so a swap affects later getter calls,
 * while holders of the earlier service keep it alive.
 */
#include "eval/modes/stress_services.h"

#include <mutex>

#include "base/logger.h"
#include "eval/modes/stress_aligner_binding.h"
#include "eval/modes/stress_feature_binding.h"

namespace yk_asr_pronunciation_evaluate {

namespace {

// Built on first use, so it also works during the start-up of other static objects.
std::mutex& binding_lock() {
    static std::mutex lock;
    return lock;
}

// The reference is to shared state: use it only with binding_lock held.
std::shared_ptr<stress_aligner>& bound_aligner() {
    static std::shared_ptr<stress_aligner> aligner = std::make_shared<stress_aligner_binding>();
    return aligner;
}

std::shared_ptr<stress_feature_library>& bound_features() {
    static std::shared_ptr<stress_feature_library> features = std::make_shared<stress_feature_binding>();
    return features;
}

}  // namespace

std::shared_ptr<stress_aligner> stress_aligner_service() {
    std::lock_guard<std::mutex> guard(binding_lock());
    return bound_aligner();
}

std::shared_ptr<stress_feature_library> stress_feature_service() {
    std::lock_guard<std::mutex> guard(binding_lock());
    return bound_features();
}

void set_stress_aligner_service(std::shared_ptr<stress_aligner> aligner) {
    std::lock_guard<std::mutex> guard(binding_lock());
    // The replaced service may be destroyed here, under the lock, so its destructor must not call
    // these functions: the mutex is not recursive.
    bound_aligner() = aligner ? std::move(aligner) : std::make_shared<stress_aligner_binding>();
}

void set_stress_feature_service(std::shared_ptr<stress_feature_library> features) {
    std::lock_guard<std::mutex> guard(binding_lock());
    bound_features() = features ? std::move(features) : std::make_shared<stress_feature_binding>();
}

}  // namespace yk_asr_pronunciation_evaluate
