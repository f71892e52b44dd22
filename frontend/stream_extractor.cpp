#include "frontend/stream_extractor.h"

#include <utility>

namespace DX_SR::FeatExtractors {

int32_t StreamExtractor::add_extractor(std::unique_ptr<IExtractor> stage) {
    if (!stage) return -1;
    if (!m_stages.empty() && m_stages.back()->feature_size() != stage->input_feature_size()) return -1;
    m_stages.push_back(std::move(stage));
    return 0;
}

int32_t StreamExtractor::extract(const std::string& input, std::string& output) {
    std::string work = input;
    output.clear();
    const bool end = input.empty();
    int32_t removed = 0;
    for (auto& stage : m_stages) {
        std::string next;
        int32_t status = stage->extract(work, next);
        if (status != 0) return status;
        // Cumulative per stage, as it stands after this call: a flush's second call
        // (the stage's own end) does not enter the count of this pass.
        removed += stage->get_nframes_removed();
        if (!end && next.empty()) return 0;
        if (end && !work.empty()) {
            // Flush: the stage got its predecessor's last output, now it gets the end.
            std::string tail;
            status = stage->extract(std::string(), tail);
            if (status != 0) return status;
            next += tail;
        }
        work = std::move(next);
    }
    m_nframes_removed = removed;
    output = std::move(work);
    return 0;
}

int32_t StreamExtractor::input_feature_size() {
    return m_stages.empty() ? 0 : m_stages.front()->input_feature_size();
}

int32_t StreamExtractor::feature_size() {
    return m_stages.empty() ? 0 : m_stages.back()->feature_size();
}

int32_t StreamExtractor::reset() {
    int32_t status = 0;
    for (auto& stage : m_stages)
        if (stage->reset() != 0) status = -1;
    // The chain's count stays until the next pass that reaches the last stage.
    return status;
}

}  // namespace DX_SR::FeatExtractors
