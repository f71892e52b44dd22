/*
 * Feeds the same input to each member, collects their output in separate pending strings, and
 * interleaves it frame by frame. During a recording the slowest member sets how many frames leave;
 * at the end the first member does. Pending bytes and the last joined frames persist between
 * calls, so reset must separate recordings.
 */
#include "frontend/feature/parallel_extractor.h"

#include <algorithm>
#include <limits>

namespace yk_asr_feature {

bool parallel_extractor::add_extractor(extractor_base* member) {
    // Ownership is taken before any check, so each refusal below also destroys the member.
    std::unique_ptr<extractor_base> owned(member);
    if (!owned) return false;
    const int32_t size = owned->feature_size();
    if (size <= 0) return false;
    if (m_members.empty()) {
        m_input_size = owned->input_feature_size();
    } else if (owned->input_feature_size() != m_input_size) {
        return false;
    }
    m_feature_size += size;
    m_sizes.push_back(size);
    m_pending.emplace_back();
    m_last.emplace_back();
    m_members.push_back(std::move(owned));
    return true;
}

int32_t parallel_extractor::min_buffed_frame() const {
    int32_t n = std::numeric_limits<int32_t>::max();
    for (size_t i = 0; i < m_members.size(); ++i)
        n = std::min<int32_t>(n, static_cast<int32_t>(m_pending[i].size() / static_cast<size_t>(m_sizes[i])));
    return n;
}

void parallel_extractor::join(int32_t frames, std::string& output) {
    output.reserve(output.size() + static_cast<size_t>(frames) * m_feature_size);
    for (int32_t t = 0; t < frames; ++t)
        for (size_t i = 0; i < m_members.size(); ++i)
            output.append(m_pending[i], static_cast<size_t>(t) * m_sizes[i], static_cast<size_t>(m_sizes[i]));
    for (size_t i = 0; i < m_members.size(); ++i) {
        const size_t used = static_cast<size_t>(frames) * m_sizes[i];
        // Needs at least one frame, or the offset would wrap below zero; extract calls join only
        // for n > 0. The copy must also precede the erase.
        m_last[i].assign(m_pending[i], used - m_sizes[i], static_cast<size_t>(m_sizes[i]));
        m_pending[i].erase(0, used);
    }
}

bool parallel_extractor::extract(const std::string& input, std::string& output, bool is_end) {
    output.clear();
    std::string piece;
    for (size_t i = 0; i < m_members.size(); ++i) {
        m_members[i]->extract(input, piece, is_end);
        m_pending[i] += piece;
    }
    if (m_members.empty()) return true;
    int32_t n = min_buffed_frame();
    // If the first member has 5 frames pending and another 3, the other repeats its third frame
    // twice. With none pending it repeats the last frame joined in an earlier call, or zeros if
    // there was none.
    if (is_end) {
        // Pad the members that lag the first one with their border frame.
        n = static_cast<int32_t>(m_pending[0].size() / static_cast<size_t>(m_sizes[0]));
        for (size_t i = 1; i < m_members.size(); ++i) {
            const size_t size = static_cast<size_t>(m_sizes[i]);
            const size_t have = m_pending[i].size() / size;
            // Cuts off a partial frame so that the padding starts on a frame boundary.
            m_pending[i].resize(have * size);
            if (have >= static_cast<size_t>(n)) continue;
            std::string border = have > 0 ? m_pending[i].substr((have - 1) * size, size)
                                          : (m_last[i].empty() ? std::string(size, '\0') : m_last[i]);
            for (size_t k = have; k < static_cast<size_t>(n); ++k) m_pending[i] += border;
        }
    }
    // Frames beyond the first member's count stay pending after this join until reset clears them.
    if (n > 0) join(n, output);
    return true;
}

bool parallel_extractor::reset() {
    bool ok = true;
    for (size_t i = 0; i < m_members.size(); ++i) {
        m_pending[i].clear();
        m_last[i].clear();
        // The member's reset stands left of the && so that it still runs after another member has
        // failed.
        ok = m_members[i]->reset() && ok;
    }
    return ok;
}

}  // namespace yk_asr_feature
