/*
 * Cuts a stream of 16-bit audio into overlapping windows and computes one frame of floats from
 * each. Settings collect in m_params; init_fbank_plp checks them, builds the maths and sizes the
 * buffers, and until then extract refuses input that is not empty. Bytes wait in m_ring between
 * calls, so a window may span several inputs.
 */
#include "frontend/feature/static_frame_extractor.h"

namespace yk_asr_feature {

static_frame_extractor::static_frame_extractor(int32_t only_fbank, bool always_logs)
    : m_always_logs(always_logs), m_ring(ring_bytes) {
    m_params.only_fbank = only_fbank;
    m_params.frame_size = 0;
}

bool static_frame_extractor::init_fbank_plp(float low_freq, float high_freq, int32_t use_power, int32_t samp_period,
                                            float warp_freq, float warp_lower_cut_off, float warp_upper_cut_off,
                                            std::string* error) {
    // Works on a copy, so a refused call leaves the collected settings as they were.
    DX_SR::FeatExtractors::StaticFeatParams p = m_params;
    p.low_freq = low_freq;
    p.high_freq = high_freq;
    p.use_power = use_power;
    p.samp_period = samp_period;
    p.warp_freq = warp_freq;
    p.warp_lower_cut_off = warp_lower_cut_off;
    p.warp_upper_cut_off = warp_upper_cut_off;
    // Two windows of bytes must fit, with one more byte, in the ring.
    if (p.frame_size < 2 || p.frame_size > max_frame_size) {
        if (error) *error = "frame size must be 2 to " + std::to_string(max_frame_size) + " samples";
        return false;
    }
    if (m_frame_shift < 1 || m_frame_shift > p.frame_size) {
        if (error) *error = "frame shift must be 1 to the frame size";
        return false;
    }
    // The filter-bank class always takes logs; the PLP class only in its filter-bank branch.
    if (m_math.init(p, m_always_logs || p.only_fbank != 0, error) != 0) return false;
    m_params = p;
    // Both buffers fit the settings just accepted; a frame size set later needs another init call
    // before extract.
    m_frame_out.assign(static_cast<size_t>(m_math.feature_dim()), 0.0f);
    m_samples.assign(static_cast<size_t>(p.frame_size), 0);
    reset();
    return true;
}

// Size in bytes: 40 channels give 4 * 41 = 164, and 12 cepstra give 4 * 13 = 52.
int32_t static_frame_extractor::feature_size() {
    return 4 * (m_params.only_fbank ? m_params.num_chans + 1 : m_params.num_cep_coef + 1);
}

bool static_frame_extractor::extract(const std::string& input, std::string& output, bool) {
    output.clear();
    if (input.empty()) return true;
    if (!m_math.ready()) return false;
    const uint64_t frame_bytes = 2 * static_cast<uint64_t>(m_params.frame_size);
    const uint64_t shift_bytes = 2 * static_cast<uint64_t>(m_frame_shift);
    size_t pos = 0;
    while (pos < input.size()) {
        pos += m_ring.write(input.data() + pos, input.size() - pos, false);
        // The comparison is strict. With a 400-sample window and a shift of 160, the first frame
        // needs 801 bytes; it reads 800 and drops 320, leaving 481. At most one window remains
        // afterwards, which is less than the ring's size, so the next write has room.
        while (m_ring.size() > frame_bytes) {
            m_ring.read_peek(m_samples.data(), frame_bytes);  // little-endian host
            m_ring.skip(shift_bytes);
            m_math.compute(m_samples.data(), m_frame_out.data());
            output.append(reinterpret_cast<const char*>(m_frame_out.data()), m_frame_out.size() * sizeof(float));
        }
    }
    return true;
}

bool static_frame_extractor::reset() {
    m_first_frame = 1;
    m_ring.clear();
    m_math.start_recording();
    return true;
}

}  // namespace yk_asr_feature
