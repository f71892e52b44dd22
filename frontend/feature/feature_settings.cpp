/*
 * Logs what a key lookup led to: a failure also clears m_ok for good, while a default leaves it
 * alone.
 */
#include "frontend/feature/feature_settings.h"

#include "base/logger.h"

namespace yk_asr_feature {

void feature_settings::fail(const std::string& message) {
    YK_LOG(3, "yk_asr_feature read configure error ,%s", message.c_str());
    m_ok = false;
}

void feature_settings::log_default() {
    YK_LOG(1, "%s : use defalut value", "get_prop");
}

}  // namespace yk_asr_feature
