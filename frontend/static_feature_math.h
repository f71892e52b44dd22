#pragma once

#include <cfloat>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace DX_SR::FeatExtractors {

/// Log value of a frame energy at or below the floor.
constexpr double MINLARG = 2.45e-308;
constexpr float LZERO_ENERGY = -1e10f;
/// The stage's constants: its pi and two pi are slightly off the true values, and
/// the frames they produce depend on them.
constexpr double STAGE_PI = 3.14159265428;
constexpr double TPI = 6.28318530717959;

/// Mel-scale filter bank description. Arrays are indexed from 1 (element 0 unused).
struct FBankInfo {
    int32_t frameSize = 0;   ///< samples per frame
    int32_t numChans = 0;    ///< K filters
    int32_t sampPeriod = 0;  ///< 100 ns units
    int32_t fftN = 0;        ///< FFT size N (power of two >= frameSize)
    int32_t klo = 0;         ///< first FFT bin used (bin 1 is 0 Hz)
    int32_t khi = 0;         ///< last FFT bin used
    bool usePower = true;    ///< sum power (true) or magnitude into the filters
    bool takeLogs = true;    ///< natural log of each channel, floored at ln 1
    float fres = 0.0f;       ///< bin spacing / 700 Hz
    std::vector<float> cf;       ///< 1..K+1: filter centres in mel
    std::vector<int16_t> loChan; ///< 1..N/2: filter whose rising edge the bin is on (-1 outside)
    std::vector<float> loWt;     ///< 1..N/2: weight given to that lower filter
    std::vector<float> x;        ///< 1..N: FFT workspace
};

/// Settings of the per-frame maths (the section keys of the static stage).
struct StaticFeatParams {
    int32_t only_fbank = 0;      ///< 1: log filter bank + energy; 0: PLP cepstra + C0
    float compress_fact = 0.33f; ///< loudness compression exponent (PLP)
    int32_t num_cep_coef = 12;   ///< n cepstra C1..Cn (PLP)
    int32_t cep_lifter = 22;     ///< sinusoidal lifter length, <= 0: none
    float pre_emph = 0.97f;      ///< pre-emphasis coefficient, <= 0: none
    int32_t use_ham = 1;         ///< Hamming window when non-zero
    float cep_scale = 1.0f;      ///< factor on every cepstral coefficient and C0
    int32_t frame_size = 400;    ///< samples per frame
    int32_t num_chans = 24;      ///< filters K
    int32_t lpc_order = 12;      ///< predictor order p (PLP)
    float energy_floor = -FLT_MAX; ///< lowest reported log energy (filter bank)
    float low_freq = -1.0f;      ///< Hz, < 0: from 0 Hz
    float high_freq = -1.0f;     ///< Hz, < 0: up to half the sampling rate
    int32_t use_power = 1;       ///< power (non-zero) or magnitude spectrum into the filters
    int32_t samp_period = 625;   ///< 100 ns units
    float warp_freq = 1.0f;      ///< vocal-tract-length warp factor, 1: none
    float warp_lower_cut_off = 0.0f;
    float warp_upper_cut_off = 0.0f;
};

/// The per-frame mathematics of the filter-bank and PLP front ends, shared by
/// every extractor that makes these features: DC removal and log energy,
/// pre-emphasis, Hamming window, real FFT, mel filter bank with optional warping,
/// and for PLP equal loudness, loudness compression, inverse DFT, Levinson-Durbin,
/// LPC-to-cepstrum, lifter and scale. Frame layout: filter bank: K log channels
/// then the log energy; PLP: C1..Cn then C0.
class StaticFeatMath {
public:
    /// Validates the settings and builds the filter bank and tables. Returns 0, or
    /// -1 with a reason in `error` (when given) for settings that would index past
    /// the buffers: frame size outside 2..32768, no channels, non-positive sample
    /// period, a PLP order below 1 or below the number of cepstra, an empty
    /// frequency band; and, before anything else and leaving an earlier build
    /// usable, for settings that would give NaN, infinite or all-zero frames: a
    /// pre-emphasis that is NaN or above 1e6, a filter-bank energy floor that is NaN
    /// or plus infinity, a PLP cepstral scale or compression exponent that is not
    /// finite. `take_logs` decides whether channels are log-compressed.
    int32_t init(const StaticFeatParams& params, bool take_logs, std::string* error = nullptr);

    bool ready() const { return m_ready; }
    /// Floats per output frame (K + 1 or n + 1).
    int32_t feature_dim() const;
    const StaticFeatParams& params() const { return m_p; }
    const FBankInfo& fbank() const { return m_fb; }

    /// Computes the features of one frame of `params().frame_size` samples into
    /// `out` (feature_dim() floats). Requires ready().
    void compute(const int16_t* samples, float* out);
    /// Starts a new recording: a first frame without a valid predictor gets zeros, not
    /// the last frame of the recording before.
    void start_recording();
    /// Log energy of the last frame (filter-bank variant).
    float frame_energy() const { return m_energy; }

    /// 1127 ln(1 + (k - 1) fres), in float.
    static float Mel(int32_t k, float fres);
    static float WarpFreq(float lcut, float ucut, float freq, float minFreq, float maxFreq, float alpha);
    /// In-place real FFT of s[1..N] (N = s.size() - 1, a power of two >= 4):
    /// afterwards bin k = 1..N/2 is (s[2k-1], s[2k]); bin 1 is 0 Hz with 0 imaginary.
    /// Builds the permutation and twiddle tables for the size on every call; the
    /// stage itself keeps one set per size (see RealFftPlan).
    static void Realft(std::vector<float>& s);

    /// Tables of the real FFT of one size N: the bit-reversal swaps, the twiddles of
    /// every butterfly stage and those of the split step, produced by the same
    /// trigonometric recurrence the transform steps through, so the spectrum is the
    /// same bit for bit as when they are computed on the fly.
    struct RealFftPlan {
        int32_t n = 0;                                ///< N real samples
        std::vector<std::pair<int32_t, int32_t>> swaps;  ///< bit-reversal exchanges (1-based)
        std::vector<double> stage;                   ///< (wr, wi) per butterfly group, stage by stage
        std::vector<double> split;                   ///< (yr, yi) for i = 2 .. N/4
        void build(int32_t size);
        /// Transforms s[1..n] in place; s.size() must be n + 1.
        void run(std::vector<float>& s) const;
    };

private:
    void InitFBank();
    void InitPLP();
    void PreEmphasise(std::vector<float>& s) const;
    void Ham(std::vector<float>& s);
    void Wave2FBank(const std::vector<float>& s);
    bool PlpFromFBank();
    void WeightCepstrum();

    StaticFeatParams m_p;
    bool m_ready = false;
    FBankInfo m_fb;
    std::vector<float> m_wave;      ///< 1..m: current frame
    std::vector<float> m_fbank;     ///< 1..K: channel outputs
    std::vector<float> m_aspec;     ///< 1..K+2: auditory spectrum (PLP)
    std::vector<float> m_eql;       ///< 1..K: equal-loudness weights (PLP)
    std::vector<float> m_autoco;    ///< 1..p: autocorrelation r1..rp (PLP)
    std::vector<float> m_lpc;       ///< 1..p: predictor (PLP)
    std::vector<float> m_cep;       ///< 1..n+1: C1..Cn, C0 (PLP)
    std::vector<float> m_last_out;  ///< last PLP frame emitted, repeated for a frame with no valid predictor
    std::vector<std::vector<double>> m_cm;  ///< (p+1) x (K+2), 1-based: inverse-DFT cosines
    RealFftPlan m_fft;              ///< tables for the FFT size N, built with the filter bank
    std::vector<float> m_spec;      ///< 1..N/2: power or magnitude per bin of the current frame
    std::vector<int32_t> m_band;    ///< per channel c (1..K): first bin m_band[2c], last bin m_band[2c+1]
    std::vector<size_t> m_row;      ///< per channel c: first weight of its bins in m_weights
    std::vector<float> m_weights;   ///< filter weights over each channel's bins, row by row
    std::vector<float> m_ham;       ///< 1..m: Hamming window, empty until first use
    std::vector<float> m_lifter;    ///< 1..n: lifter window, empty until first use
    int32_t m_lifter_len = 0;       ///< L of the current lifter window
    float m_energy = 0.0f;          ///< log energy of the current frame
};

}  // namespace DX_SR::FeatExtractors
