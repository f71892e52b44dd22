#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/circle_buffer.h"
#include "frontend/feature/extractor_base.h"
#include "frontend/static_feature_math.h"

namespace yk_asr_feature {

/// 16-bit PCM bytes in, one static feature frame per window out, computed by the
/// recogniser's per-frame maths (DX_SR::FeatExtractors::StaticFeatMath), so the
/// values equal the recogniser's static stage for the same settings.
///
/// Framing: frame k covers samples k·shift … k·shift + size − 1 and is cut once at
/// least one byte beyond it has arrived; audio split into blocks of any size
/// (odd byte counts included) gives the same frames. Samples that never complete a
/// frame are dropped by `reset`. At most 5,120 audio bytes are held.
///
/// Use: the setters, `init_fbank_plp`, then `extract` calls and `reset` per
/// recording. Base of `fbank_extractor` and `plp_extractor`.
class static_frame_extractor : public extractor_base {
public:
    static constexpr uint64_t ring_bytes = 5120;
    /// Largest window whose bytes, and one more, fit twice in the ring.
    static constexpr int32_t max_frame_size = static_cast<int32_t>(ring_bytes / 2) - 1;

    void set_only_fbank(int32_t v) { m_params.only_fbank = v; }
    void set_compress_fact(float v) { m_params.compress_fact = v; }
    void set_num_cep_coef(int32_t v) { m_params.num_cep_coef = v; }
    void set_cep_lifter(int32_t v) { m_params.cep_lifter = v; }
    void set_pre_emph(float v) { m_params.pre_emph = v; }
    void set_use_ham(int32_t v) { m_params.use_ham = v; }
    void set_cep_scale(float v) { m_params.cep_scale = v; }
    /// Window length in samples.
    void set_frame_size(int32_t samples) { m_params.frame_size = samples; }
    /// Frame shift in samples.
    void set_frame_rate(int32_t samples) { m_frame_shift = samples; }
    /// Remembered window length before the first frame; the Hamming window always
    /// follows the frame size.
    void set_ham_win_size(int32_t v) { m_ham_win_size = v; }
    void set_num_chans(int32_t v) { m_params.num_chans = v; }
    void set_lpc_order(int32_t v) { m_params.lpc_order = v; }
    /// Lowest reported log frame energy (filter-bank frames only).
    void set_energy_floor(float v) { m_params.energy_floor = v; }

    /// Builds the filter bank (cut-offs in Hz, negative for the band edges; sample
    /// period in 100 ns units; warp factor 1 for none) and the PLP tables. False,
    /// with the reason in `error`, for settings that cannot be framed or would index
    /// past the buffers: a window outside 2 … max_frame_size samples, a shift
    /// outside 1 … window, a pre-emphasis that is NaN or above 1e6,
    /// a filter-bank energy floor that is NaN or plus infinity,
    /// a PLP frame with more cepstra than the prediction order or a cepstral scale
    /// or compression exponent that is not finite, and what StaticFeatMath::init
    /// refuses.
    bool init_fbank_plp(float low_freq, float high_freq, int32_t use_power, int32_t samp_period, float warp_freq,
                        float warp_lower_cut_off, float warp_upper_cut_off, std::string* error = nullptr);

    /// is_end is not used: a partial window never makes a frame.
    bool extract(const std::string& input, std::string& output, bool is_end) override;
    int32_t input_feature_size() override { return 1; }
    int32_t feature_size() override;
    /// Drops the audio not yet framed; filter bank, tables and windows stay.
    bool reset() override;

    /// The input stream of the recogniser's stage is never used here.
    int32_t samples_lefted() const { return 0; }
    int32_t frame_lefted() const { return 0; }

    const DX_SR::FeatExtractors::StaticFeatMath& math() const { return m_math; }

protected:
    /// `always_logs`: channels are log-compressed whatever the only-fbank flag says.
    static_frame_extractor(int32_t only_fbank, bool always_logs);

    DX_SR::FeatExtractors::StaticFeatParams m_params;  ///< settings collected by the setters
    int32_t m_frame_shift = 160;                       ///< samples between frame starts
    int32_t m_ham_win_size = 0;                        ///< accepted, see set_ham_win_size
    bool m_always_logs;                                ///< filter-bank class: logs whatever only_fbank says

private:
    DX_SR::FeatExtractors::StaticFeatMath m_math;  ///< per-frame maths, built by init_fbank_plp
    int32_t m_first_frame = 1;                     ///< set by reset; not used by extraction
    base_tools::circle_buffer m_ring;              ///< audio bytes not yet framed
    std::vector<int16_t> m_samples;                ///< the frame being cut
    std::vector<float> m_frame_out;                ///< one output frame
};

}  // namespace yk_asr_feature
