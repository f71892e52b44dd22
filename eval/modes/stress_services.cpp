#include "eval/modes/stress_services.h"

#include <mutex>

#include "base/logger.h"
#include "eval/modes/stress_feature_binding.h"

namespace yk_asr_pronunciation_evaluate {

namespace {

class unbound_aligner final : public stress_aligner {
public:
    int HSEG_Init() override { return fail("HSEG_Init"); }
    int HSEG_GetHandle(handle_t* out, const char*, const char*) override {
        if (out != nullptr) *out = nullptr;
        return fail("HSEG_GetHandle");
    }
    int HSEG_ReleaseHandle(handle_t*) override { return fail("HSEG_ReleaseHandle"); }
    int HSEG_DecodeWave(handle_t, const char*, std::size_t, const std::vector<std::vector<std::string>>&,
                        std::vector<align_mono_t>&) override {
        return fail("HSEG_DecodeWave");
    }

private:
    static int fail(const char* call) {
        YK_LOG(3, "%s failed ,no phone aligner is bound in this build", call);
        return 1;
    }
};

std::mutex& binding_lock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<stress_aligner>& bound_aligner() {
    static std::shared_ptr<stress_aligner> aligner = std::make_shared<unbound_aligner>();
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
    bound_aligner() = aligner ? std::move(aligner) : std::make_shared<unbound_aligner>();
}

void set_stress_feature_service(std::shared_ptr<stress_feature_library> features) {
    std::lock_guard<std::mutex> guard(binding_lock());
    bound_features() = features ? std::move(features) : std::make_shared<stress_feature_binding>();
}

}  // namespace yk_asr_pronunciation_evaluate
