#include "frontend/static_feature_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

#include "test_audio.h"

using DX_SR::FeatExtractors::StaticFeatMath;
using DX_SR::FeatExtractors::StaticFeatParams;

namespace {

// ---- Independent double-precision reference, written from the formulas ----

double mel(double f) { return 1127.0 * std::log(1.0 + f / 700.0); }

std::vector<double> power_spectrum(const std::vector<double>& x, int N) {
    // |X_k|^2 for k = 0..N/2-1 by a direct DFT of x zero-padded to N.
    std::vector<double> p(N / 2);
    for (int k = 0; k < N / 2; ++k) {
        std::complex<double> acc = 0;
        for (size_t t = 0; t < x.size(); ++t) acc += x[t] * std::polar(1.0, -2 * M_PI * double(t) * k / N);
        p[k] = std::norm(acc);
    }
    return p;
}

struct Reference {
    std::vector<double> fbank;  // K linear channel outputs
    double energy = 0;
};

// Pass band and vocal-tract-length warp of the filters (Hz; a cut-off < 0 is the
// band edge, alpha 1 no warp).
struct Band {
    double lo = -1, hi = -1, alpha = 1, warp_lo = 0, warp_hi = 0;
};

// Piecewise-linear warp: slope 1/alpha between the two break points, straight
// lines from there to (fmin, fmin) and to (fmax, fmax).
double warp(double f, double fmin, double fmax, const Band& b) {
    const double s = 1 / b.alpha;
    const double cl = 2 * b.warp_lo / (1 + s), cu = 2 * b.warp_hi / (1 + s);
    if (f < cl) return fmin + (f - fmin) * (s * cl - fmin) / (cl - fmin);
    if (f > cu) return s * cu + (f - cu) * (fmax - s * cu) / (fmax - cu);
    return s * f;
}

// Triangular mel filters between evenly spaced (optionally warped) centres, over
// the FFT bins nearest the cut-offs (bins 2..N/2, 1-based, without cut-offs).
// The first filter's rising edge starts at the lower band edge.
Reference reference_fbank(const std::vector<int16_t>& frame, int K, int period, double preemph, bool dc_removal,
                          bool use_power, const Band& band = Band()) {
    const int m = static_cast<int>(frame.size());
    int N = 2;
    while (N < m) N *= 2;
    std::vector<double> s(frame.begin(), frame.end());
    Reference r;
    if (dc_removal) {
        double mean = 0;
        for (double v : s) mean += v;
        mean /= m;
        for (double& v : s) v -= mean;
        for (double v : s) r.energy += v * v;
    }
    for (int i = m - 1; i >= 1; --i) s[i] -= preemph * s[i - 1];
    s[0] *= 1 - preemph;
    for (int i = 0; i < m; ++i) s[i] *= 0.54 - 0.46 * std::cos(2 * M_PI * i / (m - 1));
    const auto p = power_spectrum(s, N);
    const double fs = 1e7 / period;
    const double fmin = band.lo >= 0 ? band.lo : 0.0, fmax = band.hi >= 0 ? band.hi : fs / 2;
    const double mlo = mel(fmin), mhi = mel(fmax);
    // 1-based FFT bin k holds (k - 1) fs / N Hz.
    const int klo = band.lo >= 0 ? std::max(2, int(band.lo * N / fs + 0.5)) : 2;
    const int khi = band.hi >= 0 ? std::min(N / 2, int(band.hi * N / fs + 0.5)) : N / 2;
    std::vector<double> centre(K + 2);
    for (int c = 0; c <= K + 1; ++c) {
        centre[c] = mlo + (mhi - mlo) * c / (K + 1);
        if (c > 0 && band.alpha != 1) centre[c] = mel(warp(700 * (std::exp(centre[c] / 1127) - 1), fmin, fmax, band));
    }
    r.fbank.assign(K, 0.0);
    for (int k = klo - 1; k <= khi - 1; ++k) {  // 0-based bins
        const double mk = mel(k * fs / N);
        const double e = use_power ? p[k] : std::sqrt(p[k]);
        for (int c = 1; c <= K; ++c) {
            double w = 0;
            if ((c == 1 || mk > centre[c - 1]) && mk <= centre[c])
                w = (mk - centre[c - 1]) / (centre[c] - centre[c - 1]);
            if (mk > centre[c] && mk < centre[c + 1]) w = (centre[c + 1] - mk) / (centre[c + 1] - centre[c]);
            r.fbank[c - 1] += w * e;
        }
    }
    return r;
}

std::vector<double> reference_plp(const std::vector<int16_t>& frame, const StaticFeatParams& p) {
    const int K = p.num_chans, order = p.lpc_order, n = p.num_cep_coef;
    const Reference fb = reference_fbank(frame, K, p.samp_period, p.pre_emph, false, true);
    const double mhi = mel(1e7 / p.samp_period / 2);
    std::vector<double> a(K + 2);
    for (int c = 1; c <= K; ++c) {
        const double f = 700 * (std::exp(mhi * c / (K + 1) / 1127) - 1);
        const double q = f * f;
        const double eql = std::pow(q / (q + 1.6e5), 2) * (q + 1.44e6) / (q + 9.61e6);
        a[c] = std::pow(std::max(fb.fbank[c - 1], 1.0) * eql, p.compress_fact);
    }
    a[0] = a[1];
    a[K + 1] = a[K];
    // Autocorrelation: inverse DFT of the even-extended spectrum of K+2 points.
    std::vector<double> r(order + 1);
    const int F = K + 2;
    for (int i = 0; i <= order; ++i) {
        double acc = a[0] + a[F - 1] * std::cos(M_PI * i);
        for (int j = 1; j <= F - 2; ++j) acc += 2 * a[j] * std::cos(M_PI * i * j / (F - 1));
        r[i] = acc / (2.0 * (F - 1));
    }
    // Levinson-Durbin: A(z) = 1 + sum a_i z^-i.
    std::vector<double> lpc(order + 1, 0.0);
    double err = r[0];
    for (int i = 1; i <= order; ++i) {
        double acc = r[i];
        for (int j = 1; j < i; ++j) acc += lpc[j] * r[i - j];
        const double k = -acc / err;
        std::vector<double> prev = lpc;
        lpc[i] = k;
        for (int j = 1; j < i; ++j) lpc[j] = prev[j] + k * prev[i - j];
        err *= 1 - k * k;
    }
    // Cepstrum of gain / A(z).
    std::vector<double> c(n + 1, 0.0);
    for (int q = 1; q <= n; ++q) {
        double acc = q <= order ? lpc[q] : 0.0;
        for (int k = 1; k < q; ++k) acc += double(k) / q * c[k] * (q - k <= order ? lpc[q - k] : 0.0);
        c[q] = -acc;
    }
    std::vector<double> out;
    for (int q = 1; q <= n; ++q) {
        const double lift = p.cep_lifter > 0 ? 1 + p.cep_lifter / 2.0 * std::sin(M_PI * q / p.cep_lifter) : 1.0;
        out.push_back(c[q] * lift * p.cep_scale);
    }
    out.push_back(std::log(err) * p.cep_scale);
    return out;
}

StaticFeatParams fbank_params() {
    StaticFeatParams p;
    p.only_fbank = 1;
    p.num_chans = 24;
    p.frame_size = 400;
    p.pre_emph = 0.97f;
    return p;
}

// A filter bank at another rate, frame, channel count or band.
struct BandCase {
    const char* what;
    int rate, frame, chans, use_power;
    Band band;
};

StaticFeatParams fbank_params(const BandCase& c) {
    StaticFeatParams p = fbank_params();
    p.samp_period = 10000000 / c.rate;
    p.frame_size = c.frame;
    p.num_chans = c.chans;
    p.use_power = c.use_power;
    p.low_freq = static_cast<float>(c.band.lo);
    p.high_freq = static_cast<float>(c.band.hi);
    p.warp_freq = static_cast<float>(c.band.alpha);
    p.warp_lower_cut_off = static_cast<float>(c.band.warp_lo);
    p.warp_upper_cut_off = static_cast<float>(c.band.warp_hi);
    return p;
}

// A voiced tone at `f0` Hz in noise, one frame of the case's rate and size.
std::vector<int16_t> tone_in_noise(double f0, const BandCase& c, unsigned tone_seed, unsigned noise_seed) {
    auto frame = fe_test::voiced_tone(f0, c.rate, c.frame, 15, 4000, tone_seed);
    const auto n = fe_test::noise(c.frame, 300, noise_seed);
    for (int i = 0; i < c.frame; ++i) frame[i] = static_cast<int16_t>(frame[i] + n[i]);
    return frame;
}

std::vector<int16_t> mixed_frame(unsigned seed) {
    auto s = fe_test::voiced_tone(180, 16000, 400, 12, 4000, seed);
    auto n = fe_test::noise(400, 300, seed + 1);
    for (int i = 0; i < 400; ++i) s[i] = static_cast<int16_t>(s[i] + n[i] + 50);  // DC offset too
    return s;
}

TEST(StaticFeatMath, RealFftMatchesDirectDft) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-100, 100);
    for (int N : {4, 8, 64, 512}) {
        SCOPED_TRACE(N);
        std::vector<float> s(N + 1);
        std::vector<double> x(N);
        for (int i = 0; i < N; ++i) x[i] = s[i + 1] = d(rng);
        StaticFeatMath::Realft(s);
        double scale = 0;
        for (int k = 0; k < N / 2; ++k) {
            std::complex<double> acc = 0;
            for (int t = 0; t < N; ++t) acc += x[t] * std::polar(1.0, -2 * M_PI * double(t) * k / N);
            scale = std::max(scale, std::abs(acc));
            // Only magnitudes are used; the sign of the imaginary part is the transform's own.
            EXPECT_NEAR(s[2 * k + 1], acc.real(), 1e-3 * (1 + std::abs(acc))) << k;
            EXPECT_NEAR(std::abs(s[2 * k + 2]), std::abs(acc.imag()), 1e-3 * (1 + std::abs(acc))) << k;
        }
        EXPECT_EQ(s[2], 0.0f);
    }
}

TEST(StaticFeatMath, FilterBankMatchesDoubleReference) {
    StaticFeatMath math;
    ASSERT_EQ(math.init(fbank_params(), true), 0);
    for (unsigned seed : {1u, 2u, 3u}) {
        const auto frame = mixed_frame(seed);
        std::vector<float> out(25);
        math.compute(frame.data(), out.data());
        const auto ref = reference_fbank(frame, 24, 625, 0.97, true, true);
        // Tolerance: 2e-3 in the natural log (0.2 % of channel energy).
        for (int c = 0; c < 24; ++c) EXPECT_NEAR(out[c], std::log(std::max(ref.fbank[c], 1.0)), 2e-3) << c;
        EXPECT_NEAR(out[24], std::log(ref.energy), 1e-4);
    }
}

TEST(StaticFeatMath, FilterBankWithCutOffsAndWarpMatchesDoubleReference) {
    const BandCase cases[] = {
        {"16 kHz, cut-offs, magnitude", 16000, 400, 24, 0, {64, 7000, 1, 0, 0}},
        {"8 kHz telephone band", 8000, 200, 20, 1, {300, 3400, 1, 0, 0}},
        {"8 kHz warped 1.1", 8000, 200, 20, 1, {300, 3400, 1.1, 800, 3000}},
        {"16 kHz warped 0.9, no cut-offs", 16000, 400, 24, 1, {-1, -1, 0.9, 500, 6000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const StaticFeatParams p = fbank_params(c);
        StaticFeatMath math;
        ASSERT_EQ(math.init(p, true), 0);
        const auto frame = tone_in_noise(170, c, 31, 32);
        std::vector<float> out(c.chans + 1);
        math.compute(frame.data(), out.data());
        const auto ref = reference_fbank(frame, c.chans, p.samp_period, 0.97, true, c.use_power != 0, c.band);
        // Tolerance: 2e-3 in the natural log (0.2 % of channel energy).
        for (int k = 0; k < c.chans; ++k) EXPECT_NEAR(out[k], std::log(std::max(ref.fbank[k], 1.0)), 2e-3) << k;
    }
}

TEST(StaticFeatMath, PlpMatchesDoubleReference) {
    StaticFeatParams p;
    p.only_fbank = 0;
    p.num_chans = 20;
    p.lpc_order = 12;
    p.num_cep_coef = 12;
    p.cep_lifter = 22;
    p.cep_scale = 2.0f;
    p.compress_fact = 0.33f;
    StaticFeatMath math;
    ASSERT_EQ(math.init(p, false), 0);
    ASSERT_EQ(math.feature_dim(), 13);
    // Digital silence too: every channel is then floored at 1 before compression.
    for (const auto& frame : {mixed_frame(5), mixed_frame(6), std::vector<int16_t>(400, 0)}) {
        std::vector<float> out(13);
        math.compute(frame.data(), out.data());
        const auto ref = reference_plp(frame, p);
        // Tolerance: 1e-2 absolute plus 1e-3 relative (float Durbin recursion).
        for (int i = 0; i < 13; ++i) EXPECT_NEAR(out[i], ref[i], 1e-2 + 1e-3 * std::abs(ref[i])) << i;
    }
}

TEST(StaticFeatMath, SinePeaksInItsMelChannel) {
    StaticFeatMath math;
    ASSERT_EQ(math.init(fbank_params(), true), 0);
    const double spacing = mel(8000.0) / 25;
    for (int channel : {3, 10, 18}) {
        SCOPED_TRACE(channel);
        const double f = 700 * (std::exp(channel * spacing / 1127) - 1);
        const auto frame = fe_test::sine(f, 16000, 400, 8000);
        std::vector<float> out(25);
        math.compute(frame.data(), out.data());
        EXPECT_EQ(std::max_element(out.begin(), out.begin() + 24) - out.begin(), channel - 1);
    }
}

TEST(StaticFeatMath, ConstantFrameHasFloorEnergyAndZeroChannels) {
    StaticFeatMath math;
    ASSERT_EQ(math.init(fbank_params(), true), 0);
    std::vector<int16_t> frame(400, 1234);
    std::vector<float> out(25);
    math.compute(frame.data(), out.data());
    for (int c = 0; c < 24; ++c) EXPECT_EQ(out[c], 0.0f);
    EXPECT_EQ(out[24], -1e10f);

    auto p = fbank_params();
    p.energy_floor = 5.0f;
    ASSERT_EQ(math.init(p, true), 0);
    math.compute(frame.data(), out.data());
    EXPECT_EQ(out[24], 5.0f);
}

TEST(StaticFeatMath, BandEdgesFollowCutOffs) {
    auto p = fbank_params();
    p.frame_size = 200;
    p.samp_period = 1250;
    p.low_freq = 60;
    p.high_freq = 3400;
    StaticFeatMath math;
    ASSERT_EQ(math.init(p, true), 0);
    EXPECT_EQ(math.fbank().fftN, 256);
    EXPECT_EQ(math.fbank().klo, 2);
    EXPECT_EQ(math.fbank().khi, 109);
}

// Cut-offs beyond the FFT's range (any value a configuration may hold) are bounded
// before they become bin numbers: above the Nyquist frequency a high cut-off keeps
// the last bin (256-point FFT at 8 kHz: bin 128), a low cut-off leaves no bin.
TEST(StaticFeatMath, CutOffsFarAboveNyquistAreBoundedToTheFftBins) {
    const struct {
        float low, high;
        int expect_init, klo, khi;
    } cases[] = {
        {60.0f, 1.0e9f, 0, 2, 128},
        {60.0f, 1.0e20f, 0, 2, 128},
        {60.0f, 3.0e38f, 0, 2, 128},
        {1.0e20f, -1.0f, -1, 0, 0},
        {3.0e38f, -1.0f, -1, 0, 0},
    };
    for (const auto& c : cases) {
        auto p = fbank_params();
        p.frame_size = 200;
        p.samp_period = 1250;
        p.low_freq = c.low;
        p.high_freq = c.high;
        StaticFeatMath math;
        std::string why;
        ASSERT_EQ(math.init(p, true, &why), c.expect_init) << c.low << " " << c.high;
        if (c.expect_init != 0) {
            EXPECT_EQ(why, "the frequency band holds no FFT bin");
            continue;
        }
        EXPECT_EQ(math.fbank().klo, c.klo) << c.high;
        EXPECT_EQ(math.fbank().khi, c.khi) << c.high;
    }
}

TEST(StaticFeatMath, RejectsSettingsThatOverrunBuffers) {
    struct Case {
        const char* what;
        void (*edit)(StaticFeatParams&);
        const char* error;
    } cases[] = {
        {"frame too short", [](StaticFeatParams& p) { p.frame_size = 1; }, "frame size must be 2 to 32768 samples"},
        {"frame too long", [](StaticFeatParams& p) { p.frame_size = 40000; }, "frame size must be 2 to 32768 samples"},
        {"no channels", [](StaticFeatParams& p) { p.num_chans = 0; }, "number of channels must be 1 to 4096"},
        {"no sample period", [](StaticFeatParams& p) { p.samp_period = 0; }, "sample period must be positive"},
        {"no predictor", [](StaticFeatParams& p) { p.lpc_order = 0; }, "lpc order must be 1 to 1024"},
        {"cepstra above order", [](StaticFeatParams& p) { p.num_cep_coef = 14; },
         "number of cepstra must be 1 to the lpc order"},
        {"empty band", [](StaticFeatParams& p) { p.low_freq = 4000; p.high_freq = 3000; },
         "low cut-off must be below high cut-off"},
        {"infinite high cut-off", [](StaticFeatParams& p) { p.high_freq = std::numeric_limits<float>::infinity(); },
         "cut-offs must be finite"},
        {"infinite low cut-off", [](StaticFeatParams& p) { p.low_freq = std::numeric_limits<float>::infinity(); },
         "cut-offs must be finite"},
        {"warp factor 0", [](StaticFeatParams& p) { p.warp_freq = 0.0f; }, "warp factor must be positive"},
        // A NaN factor would put every filter centre at NaN: features all NaN, no words.
        {"warp factor NaN", [](StaticFeatParams& p) { p.warp_freq = std::numeric_limits<float>::quiet_NaN(); },
         "warp factor must be positive"},
        // 512-point FFT at 16 kHz: bin k + 1 is 31.25 k Hz. A lower cut-off of 8020 Hz
        // rounds to bin 257 (256.64 + 0.5), above the last bin 256.
        {"band above the last bin", [](StaticFeatParams& p) { p.low_freq = 8020; p.high_freq = 9000; },
         "the frequency band holds no FFT bin"},
    };
    for (const auto& c : cases) {
        StaticFeatParams p;  // PLP defaults
        c.edit(p);
        StaticFeatMath math;
        std::string why;
        EXPECT_EQ(math.init(p, false, &why), -1) << c.what;
        EXPECT_EQ(why, c.error) << c.what;
        EXPECT_FALSE(math.ready());
    }
}

TEST(StaticFeatMath, RepeatedSilentFramesGiveIdenticalVectors) {
    StaticFeatParams p;
    StaticFeatMath math;
    ASSERT_EQ(math.init(p, false), 0);
    const auto frame = mixed_frame(9);
    std::vector<float> first(13), again(13), silent(13);
    math.compute(frame.data(), first.data());
    std::vector<int16_t> zeros(400, 0);
    math.compute(zeros.data(), silent.data());
    math.compute(zeros.data(), again.data());
    for (float v : silent) EXPECT_TRUE(std::isfinite(v));
    // Consecutive identical frames give identical vectors: no compounding lifter.
    EXPECT_EQ(silent, again);
}

TEST(StaticFeatMath, FrameWithoutValidPredictorRepeatsThePreviousVectorUnchanged) {
    // With a strong loudness exponent the auditory spectrum of a loud tone is too
    // peaked for a positive prediction gain. Such a frame must repeat the vector
    // emitted before it exactly (lifter and scale not applied a second time), and
    // must not disturb the frames after it.
    StaticFeatParams p;
    p.compress_fact = 2.0f;
    p.cep_scale = 2.0f;
    StaticFeatMath math;
    ASSERT_EQ(math.init(p, false), 0);
    const auto quiet = fe_test::noise(400, 30, 21);
    const auto loud = fe_test::sine(3000, 16000, 400, 30000);
    std::vector<float> first(13), bad1(13), bad2(13), after(13);
    math.compute(quiet.data(), first.data());
    for (float v : first) ASSERT_TRUE(std::isfinite(v));
    ASSERT_NE(first, std::vector<float>(13, 0.0f));
    math.compute(loud.data(), bad1.data());
    math.compute(loud.data(), bad2.data());
    EXPECT_EQ(bad1, first);
    EXPECT_EQ(bad2, first);
    math.compute(quiet.data(), after.data());
    EXPECT_EQ(after, first);

    // The first frame of all has nothing before it: zeros.
    StaticFeatMath fresh;
    ASSERT_EQ(fresh.init(p, false), 0);
    fresh.compute(loud.data(), bad1.data());
    EXPECT_EQ(bad1, std::vector<float>(13, 0.0f));
}

}  // namespace

// The filter bank as the bin-by-bin rule gives it: bin k adds loWt[k] x e to channel
// loChan[k] and the rest of e to the channel above, over a spectrum from the static
// transform (its twiddles computed on the fly). Windowing as the stage does it.
std::vector<double> bin_rule_log_fbank(const StaticFeatMath& math, const std::vector<int16_t>& frame) {
    const StaticFeatParams& p = math.params();
    const DX_SR::FeatExtractors::FBankInfo& fb = math.fbank();
    const int m = p.frame_size;
    std::vector<float> s(m + 1);
    double mean = 0;
    for (int i = 1; i <= m; ++i) mean += (s[i] = frame[i - 1]);
    mean /= m;
    for (int i = 1; i <= m; ++i) s[i] = static_cast<float>(s[i] - mean);
    for (int i = m; i >= 2; --i) s[i] -= s[i - 1] * p.pre_emph;
    s[1] *= 1.0f - p.pre_emph;
    const float a = static_cast<float>(DX_SR::FeatExtractors::TPI / (m - 1));
    for (int i = 1; i <= m; ++i) s[i] *= static_cast<float>(0.54 - 0.46 * std::cos(a * (i - 1)));
    std::vector<float> x(fb.fftN + 1, 0.0f);
    std::copy(s.begin() + 1, s.end(), x.begin() + 1);
    StaticFeatMath::Realft(x);
    std::vector<float> chan(p.num_chans + 2, 0.0f);
    for (int k = fb.klo; k <= fb.khi; ++k) {
        const float t1 = x[2 * k - 1], t2 = x[2 * k];
        const float e = fb.usePower ? t1 * t1 + t2 * t2 : std::sqrt(t1 * t1 + t2 * t2);
        const int b = fb.loChan[k];
        const float t = fb.loWt[k] * e;
        if (b > 0) chan[b] += t;
        if (b >= 0 && b < p.num_chans) chan[b + 1] += e - t;
    }
    std::vector<double> out;
    for (int c = 1; c <= p.num_chans; ++c) out.push_back(std::log(std::max(chan[c], 1.0f)));
    return out;
}

TEST(StaticFeatMath, FilterMatrixEqualsTheBinByBinRule) {
    const BandCase cases[] = {
        {"16 kHz full band", 16000, 400, 24, 1, {}},
        {"16 kHz, cut-offs, magnitude", 16000, 400, 24, 0, {64, 7000, 1, 0, 0}},
        {"8 kHz telephone band", 8000, 200, 20, 1, {300, 3400, 1, 0, 0}},
        {"8 kHz warped 1.1", 8000, 200, 20, 1, {300, 3400, 1.1, 800, 3000}},
        {"16 kHz warped 0.9, 40 narrow channels", 16000, 400, 40, 1, {-1, -1, 0.9, 500, 6000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const StaticFeatParams p = fbank_params(c);
        StaticFeatMath math;
        ASSERT_EQ(math.init(p, true), 0);
        for (unsigned seed : {41u, 42u, 43u}) {
            const auto frame = tone_in_noise(120 + 40 * seed % 3, c, seed, seed + 7);
            std::vector<float> out(c.chans + 1);
            math.compute(frame.data(), out.data());
            const auto ref = bin_rule_log_fbank(math, frame);
            for (int k = 0; k < c.chans; ++k)
                EXPECT_NEAR(out[k], ref[k], 1e-6 * std::max(1.0, std::abs(ref[k]))) << k;
        }
    }
}
