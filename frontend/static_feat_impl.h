#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/extractor.h"
#include "frontend/static_feature_math.h"

namespace DX_SR::FeatExtractors {

/// Static stage: 16-bit PCM bytes in, one static feature vector per frame out
/// (filter bank: K log channels then the log energy; PLP: C1..Cn then C0, as
/// 32-bit floats). Frames start every `frame_rate` samples from the first sample;
/// a frame is cut once one sample beyond its window has arrived. The end of the
/// recording (empty input) makes no frame: with window m and shift s, N samples
/// give max(0, floor((N - (m - s) - 1) / s)) frames (400/160: 400 samples none,
/// 401 one, 560 one, 561 two). Unused samples are dropped by `reset`.
///
/// Use: the setters, then `init_fbank_plp`, then `extract` calls per recording
/// and `reset` between recordings.
class StaticFeatImpl : public IExtractor {
public:
    explicit StaticFeatImpl(int32_t only_fbank) { m_params.only_fbank = only_fbank; }

    void set_compress_fact(float v) { m_params.compress_fact = v; }
    void set_num_cep_coef(int32_t v) { m_params.num_cep_coef = v; }
    void set_cep_lifter(int32_t v) { m_params.cep_lifter = v; }
    void set_pre_emph(float v) { m_params.pre_emph = v; }
    void set_use_ham(int32_t v) { m_params.use_ham = v; }
    void set_cep_scale(float v) { m_params.cep_scale = v; }
    void set_frame_size(int32_t samples) { m_params.frame_size = samples; }
    void set_frame_rate(int32_t samples) { m_frame_shift = samples; }
    void set_ham_win_size(int32_t v) { m_ham_win_size = v; }
    void set_num_chans(int32_t v) { m_params.num_chans = v; }
    void set_lpc_order(int32_t v) { m_params.lpc_order = v; }
    void set_energy_floor(float v) { m_params.energy_floor = v; }
    void set_only_fbank(int32_t v) { m_params.only_fbank = v; }

    /// Builds the filter bank (cut-offs in Hz, < 0 for the band edges; sample
    /// period in 100 ns units; warp factor 1 for none) and the PLP tables from the
    /// settings. Returns 0, or -1 after reporting the reason on standard error when
    /// the settings cannot be framed, would index past the buffers or would give
    /// NaN, infinite or all-zero frames (shift outside 1..frame size, see also
    /// StaticFeatMath::init); the reason is also kept in
    /// last_error(). Until it succeeds `extract` fails with -1.
    int32_t init_fbank_plp(float low_freq, float high_freq, int32_t use_power, int32_t samp_period,
                           float warp_freq, float warp_lower_cut_off, float warp_upper_cut_off);

    int32_t extract(const std::string& input, std::string& output) override;
    int32_t input_feature_size() override { return 1; }
    int32_t feature_size() override;
    int32_t reset() override;

    const StaticFeatMath& math() const { return m_math; }
    /// Why the last init_fbank_plp failed; empty after a success.
    const std::string& last_error() const { return m_error; }

private:
    StaticFeatParams m_params;      ///< settings collected by the setters
    int32_t m_frame_shift = 160;    ///< samples between frame starts
    int32_t m_ham_win_size = 0;     ///< accepted for the configuration; the window follows the frame size
    StaticFeatMath m_math;          ///< per-frame maths, built by init_fbank_plp
    std::vector<int16_t> m_samples; ///< samples from the next frame's start on
    std::string m_odd;              ///< a lone byte waiting for its sample partner
    std::vector<float> m_frame_out; ///< one output frame
    std::string m_error;            ///< reason of the last failed init_fbank_plp
};

/// PLP variant: emits C1..Cn then C0.
class PlpStaticExtractor : public StaticFeatImpl {
public:
    PlpStaticExtractor() : StaticFeatImpl(0) {}
};

/// Filter-bank variant: emits K log channels then the log energy.
class FBankStaticExtractor : public StaticFeatImpl {
public:
    FBankStaticExtractor() : StaticFeatImpl(1) {}
};

}  // namespace DX_SR::FeatExtractors
