/*
 * Cuts a stream of PCM bytes into overlapping frames and passes them to StaticFeatMath.
 * init_fbank_plp() validates the settings and sizes the output frame; extract() then buffers
 * samples, emits the frames that are due and keeps the remainder for the next call. reset()
 * separates recordings by clearing the buffers and the frame history.
 */
#include "frontend/static_feat_impl.h"

#include <cstring>

#include "frontend/stage_report.h"

namespace DX_SR::FeatExtractors {

int32_t StaticFeatImpl::init_fbank_plp(float low_freq, float high_freq, int32_t use_power, int32_t samp_period,
                                       float warp_freq, float warp_lower_cut_off, float warp_upper_cut_off) {
    // Working on a copy keeps m_params unchanged when the new settings are refused.
    StaticFeatParams p = m_params;
    p.low_freq = low_freq;
    p.high_freq = high_freq;
    p.use_power = use_power;
    p.samp_period = samp_period;
    p.warp_freq = warp_freq;
    p.warp_lower_cut_off = warp_lower_cut_off;
    p.warp_upper_cut_off = warp_upper_cut_off;
    m_error.clear();
    // A shift of 0 would loop forever in extract(), and one above the frame size could move
    // `start` past the buffered samples.
    if (m_frame_shift < 1 || m_frame_shift > p.frame_size) {
        m_error = "frame shift must be 1 to the frame size";
        YK_STAGE_ERROR(m_error.c_str());
        return -1;
    }
    if (m_math.init(p, p.only_fbank != 0, &m_error) != 0) {
        YK_STAGE_ERROR(m_error.c_str());
        return -1;
    }
    m_params = p;
    m_frame_out.assign(m_math.feature_dim(), 0.0f);
    // Must follow the assignment of m_params, because reset() reserves by the frame size.
    reset();
    return 0;
}

int32_t StaticFeatImpl::feature_size() {
    return 4 * (m_params.only_fbank ? m_params.num_chans + 1 : m_params.num_cep_coef + 1);
}

int32_t StaticFeatImpl::extract(const std::string& input, std::string& output) {
    output.clear();
    if (!m_math.ready()) return -1;
    // Whole samples into the buffer; an odd byte waits for its partner.
    size_t pos = 0;
    if (!m_odd.empty() && !input.empty()) {
        const unsigned char lo = static_cast<unsigned char>(m_odd[0]);
        const unsigned char hi = static_cast<unsigned char>(input[0]);
        m_samples.push_back(static_cast<int16_t>(lo | (hi << 8)));
        m_odd.clear();
        pos = 1;
    }
    const size_t whole = (input.size() - pos) / 2;
    const size_t old = m_samples.size();
    m_samples.resize(old + whole);
    if (whole) std::memcpy(m_samples.data() + old, input.data() + pos, whole * 2);  // little-endian host
    pos += whole * 2;
    if (pos < input.size()) m_odd.assign(1, input[pos]);

    const size_t m = static_cast<size_t>(m_params.frame_size);
    const size_t shift = static_cast<size_t>(m_frame_shift);
    size_t start = 0;
    // A window is cut only once one sample beyond it has arrived; the end of the
    // recording adds no frame, so samples that would just complete a last window
    // are never used.
    while (m_samples.size() > start + m) {
        // With frame size 400 and shift 160, 561 samples give windows at 0 and 160; start ends at
        // 320 and 241 samples remain.
        m_math.compute(m_samples.data() + start, m_frame_out.data());
        output.append(reinterpret_cast<const char*>(m_frame_out.data()), m_frame_out.size() * sizeof(float));
        start += shift;
    }
    // Erasing once after the loop moves the remainder once rather than per frame.
    if (start > 0) m_samples.erase(m_samples.begin(), m_samples.begin() + static_cast<std::ptrdiff_t>(start));
    return 0;
}

int32_t StaticFeatImpl::reset() {
    m_samples.clear();
    m_odd.clear();
    // Clears the frame kept for repetition, so a new recording cannot repeat output of the
    // previous one.
    m_math.start_recording();
    if (m_math.ready()) m_samples.reserve(static_cast<size_t>(m_params.frame_size) + m_frame_shift);
    return 0;
}

}  // namespace DX_SR::FeatExtractors
