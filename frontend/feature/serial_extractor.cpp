/*
 * Chains stages so that the output of one becomes the input of the next, swapping two strings to
 * avoid copying between stages. The chain takes ownership of each stage offered, even one it
 * refuses.
 */
#include "frontend/feature/serial_extractor.h"

namespace yk_asr_feature {

bool serial_extractor::add_extractor(extractor_base* stage) {
    std::unique_ptr<extractor_base> owned(stage);
    if (!owned) return false;
    // Frame sizes must match at each joint, since the next stage cuts its input by its own size.
    if (!m_stages.empty() && owned->input_feature_size() != m_stages.back()->feature_size()) return false;
    m_stages.push_back(std::move(owned));
    return true;
}

bool serial_extractor::extract(const std::string& input, std::string& output, bool is_end) {
    std::string work = input;
    std::string next;
    output.clear();
    for (auto& stage : m_stages) {
        stage->extract(work, next, is_end);
        // Without output there is nothing to pass on yet, but at the end later stages must still
        // run to release the frames they hold.
        if (next.empty() && !is_end) return true;
        work.swap(next);
    }
    output.swap(work);
    return true;
}

int32_t serial_extractor::input_feature_size() {
    return m_stages.empty() ? 0 : m_stages.front()->input_feature_size();
}

int32_t serial_extractor::feature_size() {
    return m_stages.empty() ? 0 : m_stages.back()->feature_size();
}

bool serial_extractor::reset() {
    bool ok = true;
    for (auto& stage : m_stages) ok = stage->reset() && ok;
    return ok;
}

}  // namespace yk_asr_feature
