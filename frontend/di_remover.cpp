/*
 * Passes audio through a stream that cuts parts out, and reports the total cut as a number of 10
 * ms frames.
 */
#include "frontend/di_remover.h"

#include <limits>
#include <stdexcept>

namespace DX_SR::FeatExtractors {

DiRemover::DiRemover(int32_t rate) : m_samples_per_frame(rate / 100), m_stream(rate) {
    if (rate < 100) throw std::invalid_argument("beep remover needs a rate of at least 100 Hz");
}

int32_t DiRemover::extract(const std::string& input, std::string& output) {
    if (input.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return -1;
    m_stream.add_data(input.data(), static_cast<int32_t>(input.size()), input.empty());
    m_stream.get_data(output);
    // Recomputed from the stream's total: at 16000 Hz, 3200 bytes cut are 1600 samples, or 10
    // frames of 160.
    m_nframes_removed = static_cast<int32_t>(m_stream.bytes_cut() / 2 / m_samples_per_frame);
    return 0;
}

int32_t DiRemover::reset() {
    m_stream.reset();
    m_nframes_removed = 0;
    return 0;
}

}  // namespace DX_SR::FeatExtractors
