/*
 * Feeds one input to several stages and interleaves their frames. extract() appends each member's
 * output to its own buffer in m_pending, and join() then takes as many frames as the slowest
 * member has ready. m_members, m_sizes and m_pending share one index per member.
 */
#include "frontend/parallel_extractor.h"

#include <algorithm>
#include <utility>

namespace DX_SR::FeatExtractors {

int32_t ParrallelExtractor::add_extractor(std::unique_ptr<IExtractor> member) {
    if (!member) return -1;
    const int32_t size = member->feature_size();
    if (size <= 0) return -1;  // frames of no bytes cannot be joined
    if (m_members.empty()) {
        m_input_size = member->input_feature_size();
    } else if (member->input_feature_size() != m_input_size) {
        return -1;
    }
    m_frame_size += size;
    m_sizes.push_back(size);
    m_pending.emplace_back();
    m_members.push_back(std::move(member));
    return 0;
}

int32_t ParrallelExtractor::min_buffed_frame() const {
    if (m_members.empty()) return 0;
    size_t n = SIZE_MAX;
    for (size_t i = 0; i < m_members.size(); ++i)
        n = std::min(n, m_pending[i].size() / static_cast<size_t>(m_sizes[i]));
    return static_cast<int32_t>(n);
}

// Members of 52 and 4 bytes per frame holding 520 and 32 bytes have 10 and 8 frames: 8 are joined
// into 448 bytes and 104 bytes stay with the first. Erasing only after the loop keeps the offsets
// t * size valid.
void ParrallelExtractor::join(int32_t frames, std::string& output) {
    if (frames <= 0) return;
    output.reserve(output.size() + static_cast<size_t>(frames) * m_frame_size);
    for (int32_t t = 0; t < frames; ++t)
        for (size_t i = 0; i < m_members.size(); ++i)
            output.append(m_pending[i], static_cast<size_t>(t) * m_sizes[i], m_sizes[i]);
    for (size_t i = 0; i < m_members.size(); ++i) m_pending[i].erase(0, static_cast<size_t>(frames) * m_sizes[i]);
}

int32_t ParrallelExtractor::extract(const std::string& input, std::string& output) {
    output.clear();
    int32_t status = 0;
    for (size_t i = 0; i < m_members.size(); ++i) {
        std::string t;
        // A failing member does not stop the others, so all see the same input; the first non-zero
        // status is returned.
        const int32_t s = m_members[i]->extract(input, t);
        if (s != 0 && status == 0) status = s;
        m_pending[i] += t;
    }
    // At the end of the recording frames one member made beyond the others stay
    // unmatched and are never emitted: every output frame is a real frame of each.
    join(min_buffed_frame(), output);
    return status;
}

int32_t ParrallelExtractor::reset() {
    int32_t status = 0;
    for (size_t i = 0; i < m_members.size(); ++i) {
        m_pending[i].clear();
        if (m_members[i]->reset() != 0) status = -1;
    }
    return status;
}

}  // namespace DX_SR::FeatExtractors
