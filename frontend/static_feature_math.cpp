/*
 * Turns one frame of samples into log mel channels plus log energy, or into PLP cepstra. init()
 * checks the settings, then InitFBank() builds the FFT plan, filter centres and weights, and
 * InitPLP() derives its tables from those centres, so it has to run second. For a frame, compute()
 * fills m_wave, applies the optional pre-emphasis and window, and has Wave2FBank() leave channel
 * values in m_fbank, which PlpFromFBank() turns into cepstra in PLP mode. The work arrays are
 * members indexed from 1 and reused between frames, so one object serves one stream at a time.
 */
#include "frontend/static_feature_math.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace DX_SR::FeatExtractors {

namespace {

void set_error(std::string* error, const char* text) {
    if (error) *error = text;
}

// Largest pre-emphasis coefficient accepted.
constexpr float kMaxPreEmphasis = 1e6f;

// Settings the tables take on trust although they would give NaN, infinite or
// all-zero frames.
bool check_frame_values(const StaticFeatParams& p, std::string* error) {
    // 0 or less disables it. Far above any real coefficient, yet far below the
    // ~5e9 at which a full-scale frame's power spectrum overflows floats.
    if (!(p.pre_emph <= kMaxPreEmphasis)) {
        // The negated comparison also refuses NaN, for which an ordinary `>` test would be false.
        set_error(error, "pre-emphasis must be a number up to 1000000");
        return false;
    }
    // An infinite floor would make every energy infinite; minus infinity is no floor.
    if (p.only_fbank != 0 && !(p.energy_floor < std::numeric_limits<float>::infinity())) {
        set_error(error, "energy floor must be a number below infinity");
        return false;
    }
    // The filter-bank frames never use the cepstral settings.
    if (p.only_fbank == 0 && !std::isfinite(p.cep_scale)) {
        set_error(error, "cepstral scale must be finite");
        return false;
    }
    // A non-finite exponent leaves no frame a predictor, so every frame would be zeros.
    if (p.only_fbank == 0 && !std::isfinite(p.compress_fact)) {
        set_error(error, "compression exponent must be finite");
        return false;
    }
    return true;
}

}  // namespace

// k counts from 1, so k = 1 is 0 Hz and gives 0. fres is the bin width divided by 700: at 16 kHz
// with N = 512 it is 31.25 / 700, and k = 2 gives about 49.2 mel.
float StaticFeatMath::Mel(int32_t k, float fres) {
    return 1127.0f * std::log(1.0f + static_cast<float>(k - 1) * fres);
}

// Scales by 1 / alpha between cl and cu and uses straight lines outside, chosen so that the pieces
// meet at cl and cu while minFreq and maxFreq map to themselves. With alpha = 1.25, a 1000 Hz
// input between the two limits becomes 800 Hz.
float StaticFeatMath::WarpFreq(float lcut, float ucut, float freq, float minFreq, float maxFreq, float alpha) {
    if (alpha == 1.0f) return freq;
    const float scale = 1.0f / alpha;
    const float cu = ucut * 2.0f / (1.0f + scale);
    const float cl = lcut * 2.0f / (1.0f + scale);
    const float au = (maxFreq - cu * scale) / (maxFreq - cu);
    const float al = (cl * scale - minFreq) / (cl - minFreq);
    if (freq > cu) return au * (freq - cu) + scale * cu;
    if (freq < cl) return al * (freq - minFreq) + minFreq;
    return scale * freq;
}

// Stores swaps and twiddles in exactly the order run() reads them, so the loops of the two methods
// must change together. The size must be a power of two.
void StaticFeatMath::RealFftPlan::build(int32_t size) {
    n = size;
    swaps.clear();
    stage.clear();
    split.clear();
    // Bit reversal over the n/2 complex points held as (re, im) pairs.
    int32_t j = 1;
    for (int32_t ii = 1; ii <= n / 2; ++ii) {
        const int32_t i = 2 * ii - 1;
        // Taking only j > i records each pair once; swapping twice would undo it. For n = 8 the
        // single entry is (3, 5), the real slots of the second and third complex points.
        if (j > i) swaps.emplace_back(i, j);
        int32_t m = n / 2;
        while (m >= 2 && j > m) {
            j -= m;
            m /= 2;
        }
        j += m;
    }
    for (int32_t limit = 2; limit < n; limit *= 2) {
        const double theta = TPI / limit;
        const double half = std::sin(0.5 * theta);
        // This equals cos(theta) - 1, computed without subtracting nearly equal numbers. It keeps
        // the double-precision recurrence below accurate for small angles.
        const double wpr = -2.0 * half * half;
        const double wpi = std::sin(theta);
        double wr = 1.0, wi = 0.0;
        for (int32_t ii = 1; ii <= limit / 2; ++ii) {
            stage.push_back(wr);
            stage.push_back(wi);
            // The old wr is still needed for wi after wr has been replaced.
            const double w = wr;
            wr = wr * wpr - wi * wpi + wr;
            wi = wi * wpr + w * wpi + wi;
        }
    }
    const int32_t points = n / 2;
    const double theta = STAGE_PI / points;
    const double half = std::sin(0.5 * theta);
    const double yr2 = -2.0 * half * half;
    const double yi2 = std::sin(theta);
    // Starts one step in, because run() begins its split loop at i = 2.
    double yr = 1.0 + yr2, yi = yi2;
    for (int32_t i = 2; i <= points / 2; ++i) {
        split.push_back(yr);
        split.push_back(yi);
        const double y0 = yr;
        yr = yr * yr2 - yi * yi2 + yr;
        yi = yi * yr2 + y0 * yi2 + yi;
    }
}

// Needs n + 1 floats with s[0] unused. Afterwards bin k, counted from 1, has its real part in s[2k
// - 1] and its imaginary part in s[2k].
void StaticFeatMath::RealFftPlan::run(std::vector<float>& s) const {
    // Complex radix-2 decimation-in-time FFT of n/2 points, then the split step.
    for (const auto& [i, j] : swaps) {
        std::swap(s[j], s[i]);
        std::swap(s[j + 1], s[i + 1]);
    }
    const double* w = stage.data();
    for (int32_t limit = 2; limit < n; limit *= 2) {
        const int32_t inc = 2 * limit;
        // w is never rewound: it moves through the stage table across all lengths, one pair per
        // twiddle.
        for (int32_t ii = 1; ii <= limit / 2; ++ii, w += 2) {
            const double wr = w[0], wi = w[1];
            const int32_t m = 2 * ii - 1;
            for (int32_t i = m; i <= n - limit; i += inc) {
                const int32_t k = i + limit;
                const double xre = wr * s[k] - wi * s[k + 1];
                const double xri = wr * s[k + 1] + wi * s[k];
                s[k] = static_cast<float>(s[i] - xre);
                s[k + 1] = static_cast<float>(s[i + 1] - xri);
                s[i] = static_cast<float>(s[i] + xre);
                s[i + 1] = static_cast<float>(s[i + 1] + xri);
            }
        }
    }
    const int32_t points = n / 2;
    const double* y = split.data();
    for (int32_t i = 2; i <= points / 2; ++i, y += 2) {
        const double yr = y[0], yi = y[1];
        const int32_t i1 = i + i - 1, i2 = i1 + 1;
        // i3 and i4 address the mirror bin: for n = 8 and i = 2, slots 3 and 4 pair with slots 7
        // and 8. Both bins are computed from the old values before any slot is written.
        const int32_t i3 = points + points + 3 - i2, i4 = i3 + 1;
        const double xr1 = (s[i1] + s[i3]) / 2.0;
        const double xi1 = (s[i2] - s[i4]) / 2.0;
        const double xr2 = (s[i2] + s[i4]) / 2.0;
        const double xi2 = (s[i3] - s[i1]) / 2.0;
        s[i1] = static_cast<float>(xr1 + yr * xr2 - yi * xi2);
        s[i2] = static_cast<float>(xi1 + yr * xi2 + yi * xr2);
        s[i3] = static_cast<float>(xr1 - yr * xr2 + yi * xi2);
        s[i4] = static_cast<float>(-xi1 + yr * xi2 + yi * xr2);
    }
    // The first complex point combines the 0 Hz and Nyquist terms. Only the 0 Hz term is kept, so
    // bins run from 1 to n / 2 with no Nyquist bin.
    const float dc = s[1];
    s[1] = dc + s[2];
    s[2] = 0.0f;
}

// Builds a plan for a single use; frame processing runs the stored m_fft instead. s.size() - 1
// must be a power of two.
void StaticFeatMath::Realft(std::vector<float>& s) {
    RealFftPlan plan;
    plan.build(static_cast<int32_t>(s.size()) - 1);
    plan.run(s);
}

int32_t StaticFeatMath::init(const StaticFeatParams& p, bool take_logs, std::string* error) {
    if (!check_frame_values(p, error)) return -1;
    m_ready = false;
    if (p.frame_size < 2 || p.frame_size > 32768) {
        set_error(error, "frame size must be 2 to 32768 samples");
        return -1;
    }
    if (p.num_chans < 1 || p.num_chans > 4096) {
        set_error(error, "number of channels must be 1 to 4096");
        return -1;
    }
    if (p.samp_period <= 0) {
        set_error(error, "sample period must be positive");
        return -1;
    }
    if (!p.only_fbank) {
        if (p.lpc_order < 1 || p.lpc_order > 1024) {
            set_error(error, "lpc order must be 1 to 1024");
            return -1;
        }
        if (p.num_cep_coef < 1 || p.num_cep_coef > p.lpc_order) {
            set_error(error, "number of cepstra must be 1 to the lpc order");
            return -1;
        }
    }
    if (std::isinf(p.low_freq) || std::isinf(p.high_freq)) {
        // An infinite cut-off has no mel position for the filter centres.
        set_error(error, "cut-offs must be finite");
        return -1;
    }
    // Compared only when both are given, since a negative cut-off selects the band edge.
    if (p.low_freq >= 0 && p.high_freq >= 0 && p.low_freq >= p.high_freq) {
        set_error(error, "low cut-off must be below high cut-off");
        return -1;
    }
    if (!(p.warp_freq > 0.0f)) {  // NaN refused as well
        set_error(error, "warp factor must be positive");
        return -1;
    }
    m_p = p;
    m_fb = FBankInfo();
    m_fb.frameSize = p.frame_size;
    m_fb.numChans = p.num_chans;
    m_fb.sampPeriod = p.samp_period;
    m_fb.usePower = p.use_power != 0;
    m_fb.takeLogs = take_logs;
    InitFBank();
    // For example, at 16 kHz with N = 512 a low cut-off of 9000 Hz gives klo = 257 while khi is at
    // most 256.
    if (m_fb.klo > m_fb.khi) {
        set_error(error, "the frequency band holds no FFT bin");
        return -1;
    }
    const int32_t K = p.num_chans;
    m_wave.assign(p.frame_size + 1, 0.0f);
    m_fbank.assign(K + 1, 0.0f);
    // Channels occupy 2 to K + 1, leaving one extra point at each end for the copied edge values.
    m_aspec.assign(K + 3, 0.0f);
    m_eql.assign(K + 1, 0.0f);
    // Filter-bank mode does not check the PLP sizes, so they may be zero or negative here; the
    // clamps keep the array sizes valid.
    const int32_t order = std::max(p.lpc_order, 1);
    m_autoco.assign(order + 1, 0.0f);
    m_lpc.assign(order + 1, 0.0f);
    m_cep.assign(std::max(p.num_cep_coef, 0) + 2, 0.0f);
    m_last_out.assign(std::max(p.num_cep_coef, 0) + 1, 0.0f);
    // Ham() and WeightCepstrum() build their tables on first use, and clearing them forces a
    // rebuild for the new settings.
    m_ham.clear();
    m_lifter.clear();
    m_lifter_len = 0;
    m_energy = 0.0f;
    InitPLP();
    m_ready = true;
    return 0;
}

int32_t StaticFeatMath::feature_dim() const {
    return m_p.only_fbank ? m_p.num_chans + 1 : m_p.num_cep_coef + 1;
}

namespace {

// A cut-off position as an FFT bin; positions past the last bin (a cut-off far above
// the Nyquist frequency) become the bin after it, which the band checks handle.
int32_t bin_of(double position, int32_t last_bin) {
    // The comparison comes before the cast because converting a double outside the int32_t range
    // is undefined.
    return position > last_bin ? last_bin + 1 : static_cast<int32_t>(position);
}

}  // namespace

void StaticFeatMath::InitFBank() {
    FBankInfo& fb = m_fb;
    const int32_t K = fb.numChans;
    // N becomes the smallest power of two that holds the frame: 400 samples give 512.
    int32_t N = 2;
    while (N < fb.frameSize) N *= 2;
    fb.fftN = N;
    const int32_t h = N / 2;
    fb.fres = static_cast<float>(1.0e7 / (static_cast<double>(N) * fb.sampPeriod * 700.0));
    // Bin 1, the 0 Hz term, is left out of the band even when the low cut-off is 0.
    fb.klo = 2;
    fb.khi = h;
    float mlo = 0.0f;
    float mhi = Mel(h + 1, fb.fres);
    const double T = fb.sampPeriod;
    if (m_p.low_freq >= 0.0f) {
        mlo = static_cast<float>(1127.0 * std::log(1.0 + m_p.low_freq / 700.0));
        // Adding 0.5 before truncation rounds to the nearest position: at 16 kHz with N = 512, 100
        // Hz gives 3.2 + 0.5, so klo is 3.
        fb.klo = std::max(2, bin_of(T * m_p.low_freq * 1.0e-7 * N + 0.5, h));
    }
    if (m_p.high_freq >= 0.0f) {
        mhi = static_cast<float>(1127.0 * std::log(1.0 + m_p.high_freq / 700.0));
        fb.khi = std::min(h, bin_of(T * m_p.high_freq * 1.0e-7 * N + 0.5, h));
    }
    fb.cf.assign(K + 2, 0.0f);
    const float ms = mhi - mlo;
    const float fmin = static_cast<float>(700.0 * (std::exp(mlo / 1127.0) - 1.0));
    const float fmax = static_cast<float>(700.0 * (std::exp(mhi / 1127.0) - 1.0));
    for (int32_t c = 1; c <= K + 1; ++c) {
        // Centres are evenly spaced in mel. The extra one at K + 1 lands on mhi and is the upper
        // edge of the last filter; the lower edge of the first is mlo, not cf[0].
        const float u = (static_cast<float>(c) / static_cast<float>(K + 1)) * ms + mlo;
        if (m_p.warp_freq == 1.0f) {
            fb.cf[c] = u;
        } else {
            const float f = static_cast<float>(700.0 * (std::exp(u / 1127.0) - 1.0));
            const float w = WarpFreq(m_p.warp_lower_cut_off, m_p.warp_upper_cut_off, f, fmin, fmax, m_p.warp_freq);
            fb.cf[c] = static_cast<float>(1127.0 * std::log(1.0 + w / 700.0));
        }
    }
    fb.loChan.assign(h + 1, -1);
    fb.loWt.assign(h + 1, 0.0f);
    int32_t chan = 1;
    for (int32_t k = 1; k <= h; ++k) {
        if (k < fb.klo || k > fb.khi) continue;
        const float melk = Mel(k, fb.fres);
        while (chan <= K + 1 && fb.cf[chan] < melk) ++chan;
        // b is the last centre below this bin, or 0 when the bin lies under the first centre. chan
        // need not restart, because melk rises with k.
        int32_t b = chan - 1;
        if (b > K) {
            // Beyond the last filter's upper edge: the bin feeds no filter.
            fb.loChan[k] = static_cast<int16_t>(K);
            fb.loWt[k] = 0.0f;
            continue;
        }
        // Fits in 16 bits because init() limits the channels to 4096.
        fb.loChan[k] = static_cast<int16_t>(b);
        // The weight falls linearly from 1 at the lower centre to 0 at the upper one. With centres
        // at 100 and 200 mel, a bin at 130 gives 0.7 to channel b and 0.3 to b + 1.
        if (b > 0)
            fb.loWt[k] = (fb.cf[b + 1] - melk) / (fb.cf[b + 1] - fb.cf[b]);
        else
            fb.loWt[k] = (fb.cf[1] - melk) / (fb.cf[1] - mlo);
    }
    fb.x.assign(N + 1, 0.0f);
    m_fft.build(N);

    // The same weights as a matrix over each channel's bins: bin k gives loWt[k] to
    // channel loChan[k] and the rest, 1 - loWt[k], to the channel above. Bins come in
    // ascending order with non-decreasing channels, so every channel's bins are one run.
    m_spec.assign(h + 1, 0.0f);
    m_band.assign(2 * (K + 1), 0);
    // Starts with the lowest bin above the highest, so cover() can narrow it with min and max and
    // an untouched channel is still recognisable below.
    for (int32_t c = 1; c <= K; ++c) {
        m_band[2 * c] = fb.khi + 1;
        m_band[2 * c + 1] = fb.khi;
    }
    auto cover = [&](int32_t c, int32_t k) {
        m_band[2 * c] = std::min(m_band[2 * c], k);
        m_band[2 * c + 1] = std::max(m_band[2 * c + 1], k);
    };
    for (int32_t k = fb.klo; k <= fb.khi; ++k) {
        const int32_t b = fb.loChan[k];
        if (b > 0) cover(b, k);
        if (b >= 0 && b < K) cover(b + 1, k);
    }
    m_row.assign(K + 1, 0);
    size_t total = 0;
    for (int32_t c = 1; c <= K; ++c) {
        // m_row is the channel's offset in the flat weight array, so it must be taken before total
        // grows by this run.
        m_row[c] = total;
        if (m_band[2 * c] > m_band[2 * c + 1]) {
            // The pair 1 and 0 gives a count of 0 - 1 + 1 = 0, so Wave2FBank() leaves that channel
            // at 0 before any log.
            m_band[2 * c] = 1;  // no bin: an empty run
            m_band[2 * c + 1] = 0;
        }
        total += static_cast<size_t>(m_band[2 * c + 1] - m_band[2 * c] + 1);
    }
    m_weights.assign(total, 0.0f);
    // Needs the final band limits and row offsets, hence a second pass over the bins.
    for (int32_t k = fb.klo; k <= fb.khi; ++k) {
        const int32_t b = fb.loChan[k];
        if (b > 0) m_weights[m_row[b] + (k - m_band[2 * b])] = fb.loWt[k];
        if (b >= 0 && b < K) m_weights[m_row[b + 1] + (k - m_band[2 * (b + 1)])] = 1.0f - fb.loWt[k];
    }
}

void StaticFeatMath::InitPLP() {
    const int32_t K = m_p.num_chans;
    for (int32_t c = 1; c <= K; ++c) {
        // Converts the centre back to hertz for the equal-loudness weight, so any warping already
        // in cf carries over to the curve.
        const double f = 700.0 * (std::exp(m_fb.cf[c] / 1127.0) - 1.0);
        const double q = f * f;
        const double g = q / (q + 1.6e5);
        m_eql[c] = static_cast<float>(g * g * (q + 1.44e6) / (q + 9.61e6));
    }
    m_cm.clear();
    if (m_p.only_fbank) return;
    const int32_t p = m_p.lpc_order;
    const int32_t F = K + 2;
    const double beta = STAGE_PI / (F - 1);
    // Row i + 1 holds the cosines for lag i over K + 2 spectrum points. Inner points count twice
    // because they stand for both halves of a symmetric spectrum, while the two end points count
    // once. For K = 24, row 1 sums to 1 + 48 + 1 = 50, the divisor used in PlpFromFBank().
    m_cm.assign(p + 2, std::vector<double>(F + 1, 0.0));
    for (int32_t i = 0; i <= p; ++i) {
        m_cm[i + 1][1] = 1.0;
        for (int32_t j = 1; j <= F - 2; ++j) m_cm[i + 1][j + 1] = 2.0 * std::cos(beta * i * j);
        m_cm[i + 1][F] = std::cos(beta * i * (F - 1));
    }
}

void StaticFeatMath::PreEmphasise(std::vector<float>& s) const {
    const float k = m_p.pre_emph;
    const int32_t m = m_p.frame_size;
    // Runs backwards so that s[i - 1] is still the unfiltered sample.
    for (int32_t i = m; i >= 2; --i) s[i] -= s[i - 1] * k;
    // The first sample has no predecessor and is treated as if it followed its own value: with k =
    // 0.97 it is scaled by 0.03.
    s[1] *= 1.0f - k;
}

void StaticFeatMath::Ham(std::vector<float>& s) {
    const int32_t m = m_p.frame_size;
    // Built on the first frame after init() and then reused. The minimum frame size of 2 keeps m -
    // 1 from being zero.
    if (static_cast<int32_t>(m_ham.size()) != m + 1) {
        m_ham.assign(m + 1, 0.0f);
        const float a = static_cast<float>(TPI / (m - 1));
        for (int32_t i = 1; i <= m; ++i) m_ham[i] = static_cast<float>(0.54 - 0.46 * std::cos(a * (i - 1)));
    }
    for (int32_t i = 1; i <= m; ++i) s[i] *= m_ham[i];
}

void StaticFeatMath::Wave2FBank(const std::vector<float>& s) {
    FBankInfo& fb = m_fb;
    const int32_t K = fb.numChans;
    std::fill(m_fbank.begin(), m_fbank.end(), 0.0f);
    // The previous transform ran in place and left its spectrum here; slots past the frame must be
    // zero padding again.
    std::fill(fb.x.begin(), fb.x.end(), 0.0f);
    for (int32_t i = 1; i <= fb.frameSize; ++i) fb.x[i] = s[i];
    m_fft.run(fb.x);
    float* spec = m_spec.data();
    const float* x = fb.x.data();
    if (fb.usePower) {
        for (int32_t k = fb.klo; k <= fb.khi; ++k) spec[k] = x[2 * k - 1] * x[2 * k - 1] + x[2 * k] * x[2 * k];
    } else {
        for (int32_t k = fb.klo; k <= fb.khi; ++k)
            spec[k] = std::sqrt(x[2 * k - 1] * x[2 * k - 1] + x[2 * k] * x[2 * k]);
    }
    for (int32_t c = 1; c <= K; ++c) {
        const float* w = m_weights.data() + m_row[c];
        // Weights and spectrum both cover just this channel's run, and count is 0 for a channel
        // without bins.
        const int32_t lo = m_band[2 * c], count = m_band[2 * c + 1] - lo + 1;
        const float* e = spec + lo;
        // Four partial sums: one serial chain of adds per channel dominates the stage
        // otherwise. The order changes the sum by a few float roundings at most.
        float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
        int32_t k = 0;
        for (; k + 4 <= count; k += 4) {
            a0 += w[k] * e[k];
            a1 += w[k + 1] * e[k + 1];
            a2 += w[k + 2] * e[k + 2];
            a3 += w[k + 3] * e[k + 3];
        }
        // Takes the bins left over from the groups of four: a run of 10 leaves two.
        for (; k < count; ++k) a0 += w[k] * e[k];
        m_fbank[c] = (a0 + a1) + (a2 + a3);
    }
    // The floor of 1 avoids the log of zero and keeps the channels from going negative.
    if (fb.takeLogs)
        for (int32_t c = 1; c <= K; ++c) m_fbank[c] = std::log(std::max(m_fbank[c], 1.0f));
}

bool StaticFeatMath::PlpFromFBank() {
    const int32_t K = m_p.num_chans;
    const int32_t p = m_p.lpc_order;
    const int32_t n = m_p.num_cep_coef;
    for (int32_t c = 1; c <= K; ++c) {
        m_fbank[c] = std::max(m_fbank[c], 1.0f);
        m_aspec[c + 1] = std::pow(m_fbank[c] * m_eql[c], m_p.compress_fact);
    }
    // The band ends have no filter of their own, so they repeat the nearest channel.
    m_aspec[1] = m_aspec[2];
    m_aspec[K + 2] = m_aspec[K + 1];
    // Autocorrelation by inverse DFT of the auditory spectrum.
    const double denom = 2.0 * (K + 1);
    double r0 = 0.0;
    for (int32_t i = 0; i <= p; ++i) {
        double acc = 0.0;
        for (int32_t j = 1; j <= K + 2; ++j) acc += m_cm[i + 1][j] * m_aspec[j];
        if (i == 0)
            r0 = acc / denom;
        else
            m_autoco[i] = static_cast<float>(acc / denom);
    }
    // Levinson-Durbin.
    float E = static_cast<float>(r0);
    std::vector<float> next(p + 1, 0.0f);
    for (int32_t i = 1; i <= p; ++i) {
        // Also stops on NaN, and keeps the division by E below from seeing zero.
        if (!(E > 0.0f)) return false;
        float ki = m_autoco[i];
        for (int32_t j = 1; j < i; ++j) ki += m_lpc[j] * m_autoco[i - j];
        ki /= E;
        // Worked for order 1 with r0 = 1 and r1 = 0.5: ki is 0.5, E becomes 0.75 and m_lpc[1] is
        // -0.5, which gives C1 = 0.5 and C0 = log(0.75), about -0.288.
        E *= 1.0f - ki * ki;
        next[i] = -ki;
        // Uses a second array because each new coefficient needs the old values at both j and i -
        // j.
        for (int32_t j = 1; j < i; ++j) next[j] = m_lpc[j] - ki * m_lpc[i - j];
        for (int32_t j = 1; j <= i; ++j) m_lpc[j] = next[j];
    }
    if (!(E > 0.0f) || !std::isfinite(E)) return false;
    // LPC to cepstrum; predictor coefficients past the order count as 0.
    for (int32_t q = 1; q <= n + 1; ++q) {
        float sum = 0.0f;
        for (int32_t i = 1; i < q; ++i) {
            const float a = i <= p ? m_lpc[i] : 0.0f;
            // Uses cepstra found in earlier rounds of q, so q has to ascend.
            sum += static_cast<float>(q - i) * a * m_cep[q - i];
        }
        const float aq = q <= p ? m_lpc[q] : 0.0f;
        m_cep[q] = -(aq + sum / static_cast<float>(q));
    }
    // Replaces the recursion's value in slot n + 1 with C0, which equals log(E).
    m_cep[n + 1] = -std::log(1.0f / E);
    return true;
}

void StaticFeatMath::WeightCepstrum() {
    const int32_t n = m_p.num_cep_coef;
    const int32_t L = m_p.cep_lifter;
    // The table depends on both the lifter length and the number of cepstra. The caller must
    // ensure L > 0, as the step divides by it.
    if (L != m_lifter_len || static_cast<int32_t>(m_lifter.size()) < n + 1) {
        m_lifter.assign(n + 1, 0.0f);
        const float step = static_cast<float>(STAGE_PI / L);
        for (int32_t i = 1; i <= n; ++i)
            m_lifter[i] = static_cast<float>(1.0 + (L / 2.0) * std::sin(i * step));
        m_lifter_len = L;
    }
    // Only C1..Cn are weighted; C0 in slot n + 1 keeps its value. With L = 22, C11 is multiplied
    // by 1 + 11 = 12.
    for (int32_t i = 1; i <= n; ++i) m_cep[i] *= m_lifter[i];
}

// With zeros stored, a recording whose first frame has no valid predictor starts with a zero
// vector.
void StaticFeatMath::start_recording() { std::fill(m_last_out.begin(), m_last_out.end(), 0.0f); }

// Reads frame_size samples and writes feature_dim() floats, so `out` must have that much room.
// init() must have succeeded first.
void StaticFeatMath::compute(const int16_t* samples, float* out) {
    const int32_t m = m_p.frame_size;
    const int32_t K = m_p.num_chans;
    std::vector<float>& s = m_wave;
    for (int32_t i = 1; i <= m; ++i) s[i] = samples[i - 1];
    // The mean is removed and the energy taken before pre-emphasis and windowing, so neither
    // affects the energy. PLP frames skip this step and keep their mean.
    if (m_p.only_fbank) {
        double mean = 0.0;
        for (int32_t i = 1; i <= m; ++i) mean += s[i];
        mean /= m;
        double energy = 0.0;
        for (int32_t i = 1; i <= m; ++i) {
            s[i] = static_cast<float>(s[i] - mean);
            energy += static_cast<double>(s[i]) * s[i];
        }
        // A constant frame has no energy left once its mean is removed, and the substitute value
        // avoids log(0).
        m_energy = energy < MINLARG ? LZERO_ENERGY : static_cast<float>(std::log(energy));
        if (m_energy < m_p.energy_floor) m_energy = m_p.energy_floor;
    }
    if (m_p.pre_emph > 0.0f) PreEmphasise(s);
    if (m_p.use_ham) Ham(s);
    Wave2FBank(s);
    if (m_p.only_fbank) {
        for (int32_t c = 1; c <= K; ++c) out[c - 1] = m_fbank[c];
        out[K] = m_energy;
        return;
    }
    const int32_t n = m_p.num_cep_coef;
    if (!PlpFromFBank()) {
        // No valid predictor for this frame: repeat the previous frame as emitted.
        std::copy(m_last_out.begin(), m_last_out.end(), out);
        return;
    }
    // A lifter of 0 or less means no weighting.
    if (m_p.cep_lifter > 0) WeightCepstrum();
    for (int32_t i = 1; i <= n + 1; ++i) out[i - 1] = m_cep[i] * m_p.cep_scale;
    // Saved after liftering and scaling, so a repeated frame matches the emitted one exactly.
    std::copy(out, out + n + 1, m_last_out.begin());
}

}  // namespace DX_SR::FeatExtractors
