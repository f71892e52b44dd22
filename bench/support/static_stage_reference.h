/*
 * Turns a frame of 16-bit samples into log filter-bank channels and a log energy, working out the
 * transform's twiddles afresh on every call. reference_fbank_frame removes the mean, takes the
 * energy, pre-emphasises and windows, then hands the zero-padded frame to realft, which runs
 * complex_fft in place and untangles its result. The work vectors are 1-based with slot 0 unused,
 * while samples and out are 0-based. Only the window in ham is reused from one call to the next.
 */
#pragma once

// The filter-bank variant's frame as the stage computed it before its tables were kept:
// FFT twiddles stepped by the trigonometric recurrence inside every transform, and the
// filter bank added bin by bin (loChan / loWt). The benchmark times it beside the stage.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "frontend/static_feature_math.h"

namespace yk_bench {

namespace static_reference {

using DX_SR::FeatExtractors::STAGE_PI;
using DX_SR::FeatExtractors::TPI;

// In-place transform of n / 2 complex points stored as real, imaginary pairs from s[1]. n counts
// floats and must be a power of two, and s needs n + 1 elements.
inline void complex_fft(std::vector<float>& s, int32_t n) {
    int32_t j = 1;
    for (int32_t ii = 1; ii <= n / 2; ++ii) {
        const int32_t i = 2 * ii - 1;
        // Bit-reversal order; testing j > i swaps a pair once and not back again. With n = 8, i
        // runs 1, 3, 5, 7 while j runs 1, 5, 3, 7, so only the pairs at 3 and 5 trade places.
        if (j > i) {
            std::swap(s[j], s[i]);
            std::swap(s[j + 1], s[i + 1]);
        }
        int32_t m = n / 2;
        while (m >= 2 && j > m) {
            j -= m;
            m /= 2;
        }
        j += m;
    }
    for (int32_t limit = 2; limit < n; limit *= 2) {
        const int32_t inc = 2 * limit;
        const double theta = TPI / limit;
        const double half = std::sin(0.5 * theta);
        // Equals cos(theta) - 1, but the half-angle form keeps its precision when theta is small.
        const double wpr = -2.0 * half * half;
        const double wpi = std::sin(theta);
        double wr = 1.0, wi = 0.0;
        for (int32_t ii = 1; ii <= limit / 2; ++ii) {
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
            // The update of wi needs the wr from before this step.
            const double w = wr;
            wr = wr * wpr - wi * wpi + wr;
            wi = wi * wpr + w * wpi + wi;
        }
    }
}

// Takes the real samples as n complex points, then combines bins i and n + 2 - i to separate the
// spectra of the odd and even samples. Bin k ends at s[2k - 1], s[2k].
inline void realft(std::vector<float>& s) {
    const int32_t total = static_cast<int32_t>(s.size()) - 1;
    const int32_t n = total / 2;
    const int32_t n2 = n / 2;
    complex_fft(s, total);
    const double theta = STAGE_PI / n;
    const double half = std::sin(0.5 * theta);
    const double yr2 = -2.0 * half * half;
    const double yi2 = std::sin(theta);
    double yr = 1.0 + yr2, yi = yi2;
    // With 8 samples, n = 4 and i = 2 pairs s[3], s[4] with s[7], s[8]. The middle bin at s[5],
    // s[6] would pair with itself and come out unchanged, so the loop stops before it.
    for (int32_t i = 2; i <= n2; ++i) {
        const int32_t i1 = i + i - 1, i2 = i1 + 1;
        const int32_t i3 = n + n + 3 - i2, i4 = i3 + 1;
        const double xr1 = (s[i1] + s[i3]) / 2.0;
        const double xi1 = (s[i2] - s[i4]) / 2.0;
        const double xr2 = (s[i2] + s[i4]) / 2.0;
        const double xi2 = (s[i3] - s[i1]) / 2.0;
        s[i1] = static_cast<float>(xr1 + yr * xr2 - yi * xi2);
        s[i2] = static_cast<float>(xi1 + yr * xi2 + yi * xr2);
        s[i3] = static_cast<float>(xr1 - yr * xr2 + yi * xi2);
        s[i4] = static_cast<float>(-xi1 + yr * xi2 + yi * xr2);
        const double y0 = yr;
        yr = yr * yr2 - yi * yi2 + yr;
        yi = yi * yr2 + y0 * yi2 + yi;
    }
    const float dc = s[1];
    s[1] = dc + s[2];
    s[2] = 0.0f;
}

}  // namespace static_reference

/// One filter-bank frame (K log channels then the log energy) the earlier way, with the
/// settings and filter description of an initialised `math` (filter-bank variant,
/// pre-emphasis and Hamming window on). `wave`, `x` and `chan` are work buffers.
inline void reference_fbank_frame(const DX_SR::FeatExtractors::StaticFeatMath& math, const int16_t* samples,
                                  std::vector<float>& wave, std::vector<float>& x, std::vector<float>& chan,
                                  std::vector<float>& ham, float* out) {
    const auto& p = math.params();
    const auto& fb = math.fbank();
    const int32_t m = p.frame_size, K = p.num_chans;
    wave.resize(static_cast<size_t>(m) + 1);
    for (int32_t i = 1; i <= m; ++i) wave[i] = samples[i - 1];
    double mean = 0.0;
    for (int32_t i = 1; i <= m; ++i) mean += wave[i];
    mean /= m;
    double energy = 0.0;
    for (int32_t i = 1; i <= m; ++i) {
        wave[i] = static_cast<float>(wave[i] - mean);
        energy += static_cast<double>(wave[i]) * wave[i];
    }
    // Taken after mean removal but before pre-emphasis and window; the floor keeps a silent frame
    // away from log(0).
    const float log_energy = energy < DX_SR::FeatExtractors::MINLARG ? DX_SR::FeatExtractors::LZERO_ENERGY
                                                                     : static_cast<float>(std::log(energy));
    // Runs downwards so that wave[i - 1] is still unfiltered: with pre_emph 0.5, -2, 0, 2 becomes
    // -1, 1, 2.
    for (int32_t i = m; i >= 2; --i) wave[i] -= wave[i - 1] * p.pre_emph;
    wave[1] *= 1.0f - p.pre_emph;
    if (static_cast<int32_t>(ham.size()) != m + 1) {
        ham.assign(static_cast<size_t>(m) + 1, 0.0f);
        const float a = static_cast<float>(DX_SR::FeatExtractors::TPI / (m - 1));
        for (int32_t i = 1; i <= m; ++i) ham[i] = static_cast<float>(0.54 - 0.46 * std::cos(a * (i - 1)));
    }
    for (int32_t i = 1; i <= m; ++i) wave[i] *= ham[i];
    chan.assign(static_cast<size_t>(K) + 1, 0.0f);
    // The size of x sets the transform length, so fftN must be a power of two no smaller than m;
    // the tail stays zero.
    x.assign(static_cast<size_t>(fb.fftN) + 1, 0.0f);
    for (int32_t i = 1; i <= m; ++i) x[i] = wave[i];
    static_reference::realft(x);
    for (int32_t k = fb.klo; k <= fb.khi; ++k) {
        const float t1 = x[2 * k - 1], t2 = x[2 * k];
        const float e = fb.usePower ? t1 * t1 + t2 * t2 : std::sqrt(t1 * t1 + t2 * t2);
        const int32_t b = fb.loChan[k];
        const float t = fb.loWt[k] * e;
        // Splits a bin between neighbouring channels: e = 10, weight 0.3 and b = 2 add 3 to
        // channel 2 and 7 to channel 3. At b = 0 only channel 1 gains, at b = K only channel K,
        // and a negative b drops the bin.
        if (b > 0) chan[b] += t;
        if (b >= 0 && b < K) chan[b + 1] += e - t;
    }
    // Channel sums below 1 are raised to 1, so no channel output is negative. out needs room for K
    // + 1 floats.
    for (int32_t c = 1; c <= K; ++c) out[c - 1] = std::log(std::max(chan[c], 1.0f));
    out[K] = log_energy;
}

}  // namespace yk_bench
