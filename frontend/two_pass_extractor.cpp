/*
 * Feeds the same input to two pipelines and returns only the early one's frames, while the whole
 * one's output collects in a buffer. An empty input marks the end of the recording, after which
 * the buffer can be taken once. A failure of the whole pipeline is not reported by extract: it
 * only rules out the hand-over until reset.
 */
#include "frontend/two_pass_extractor.h"

#include <stdexcept>
#include <utility>

namespace DX_SR::FeatExtractors {

TwoPassExtractor::TwoPassExtractor(std::unique_ptr<IExtractor> early, std::unique_ptr<IExtractor> whole)
    : m_early(std::move(early)), m_whole(std::move(whole)) {
    if (!m_early || !m_whole) throw std::invalid_argument("two-pass extractor needs both pipelines");
    if (m_early->input_feature_size() != m_whole->input_feature_size() ||
        m_early->feature_size() != m_whole->feature_size() || m_early->feature_size() <= 0)
        throw std::invalid_argument("two-pass extractor pipelines differ in shape");
}

int32_t TwoPassExtractor::extract(const std::string& input, std::string& output) {
    output.clear();
    if (input.empty()) m_ended = true;
    std::string whole;
    // Once the whole pipeline has failed or its frames were taken, it gets no more input until
    // reset; a partial buffer could no longer match the early frames.
    if (!m_spent) {
        if (m_whole->extract(input, whole) != 0) {
            m_spent = true;
            m_final.clear();
        } else {
            m_final += whole;
        }
    }
    const int32_t rc = m_early->extract(input, output);
    m_nframes_removed = m_early->get_nframes_removed();
    if (rc != 0) {
        output.clear();
        return rc;
    }
    // The division cannot be by zero, because the constructor rejects a frame size of zero or
    // less.
    m_given += static_cast<int64_t>(output.size() / static_cast<size_t>(feature_size()));
    return 0;
}

int32_t TwoPassExtractor::reset() {
    m_final.clear();
    m_given = 0;
    m_ended = false;
    m_spent = false;
    // Both pipelines are reset even when the first one fails.
    const int32_t a = m_early->reset();
    const int32_t b = m_whole->reset();
    m_nframes_removed = 0;
    return a != 0 || b != 0 ? -1 : 0;
}

bool TwoPassExtractor::take_final_frames(std::string& frames) {
    frames.clear();
    if (!m_ended) return false;
    const size_t size = static_cast<size_t>(feature_size());
    // Frames that do not line up one to one with the early ones would put the later
    // passes' times out of step with the first: keep the early frames then.
    const bool usable = !m_spent && !m_final.empty() && m_final.size() % size == 0 &&
                        static_cast<int64_t>(m_final.size() / size) == m_given;
    if (usable) frames.swap(m_final);
    m_final.clear();
    m_spent = true;
    return usable;
}

}  // namespace DX_SR::FeatExtractors
