/*
 * Turns 16 kHz samples into feature vectors, one per frame. log_spectra cuts the signal into
 * overlapping windows and takes each through the FFT and triangular mel filters to log energies;
 * cepstra calls it and applies a cosine transform to each frame. features takes such cepstra,
 * removes their mean and appends first and second differences. It needs the whole recording at
 * once, since the mean covers all frames and the differences look up to three frames ahead.
 */
#include "sphinx_front_end.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace sphinx2jmbi {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Must be a power of two for fft() and no smaller than kWindow, whose samples are written into a
// buffer of this size. Bins are 16000 / 512 = 31.25 Hz apart.
constexpr int kFft = 512;

// In-place iterative radix-2 FFT.
void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    // Puts the elements in bit-reversed order, with j following i as a counter that carries
    // downwards from the top bit: for n = 8, i = 1, 2, 3 gives j = 4, 2, 6. Swapping only when i <
    // j keeps a pair from being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double ang = -2 * kPi / static_cast<double>(len);
        for (size_t i = 0; i < n; i += len) {
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> w(std::cos(ang * k), std::sin(ang * k));
                // Both values are copied first because the next line overwrites a[i + k].
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

}  // namespace

Frames log_spectra(const std::vector<int16_t>& pcm, const FrontEnd& fe) {
    const int channels = fe.channels;
    auto mel = [](double f) { return 2595.0 * std::log10(1.0 + f / 700.0); };
    auto hz = [](double m) { return 700.0 * (std::pow(10.0, m / 2595.0) - 1.0); };
    // Neighbouring filters share edges, hence two more than channels: filter j rises from edge j,
    // peaks at j + 1 and ends at j + 2.
    std::vector<double> edges(channels + 2);
    for (int i = 0; i < channels + 2; ++i)
        edges[static_cast<size_t>(i)] = hz(mel(fe.low_hz) + i * (mel(fe.high_hz) - mel(fe.low_hz)) / (channels + 1));
    // Filter weights per bin, built once.
    std::vector<std::vector<double>> weight(channels, std::vector<double>(kFft / 2 + 1, 0.0));
    for (int j = 0; j < channels; ++j)
        for (int k = 0; k <= kFft / 2; ++k) {
            const double f = k * 16000.0 / kFft;
            const double lo = edges[static_cast<size_t>(j)], mid = edges[static_cast<size_t>(j) + 1], hi = edges[static_cast<size_t>(j) + 2];
            // With edges 300, 400 and 520 Hz, bin 12 (375 Hz) weighs 0.75 and bin 14 (437.5 Hz)
            // 0.6875. Coinciding edges match neither test, so nothing is divided by zero.
            double w = 0;
            if (f > lo && f <= mid) w = (f - lo) / (mid - lo);
            if (f > mid && f < hi) w = (hi - f) / (hi - mid);
            weight[static_cast<size_t>(j)][static_cast<size_t>(k)] = w;
        }
    Frames out;
    std::vector<std::complex<double>> x(kFft);
    std::vector<double> power(kFft / 2 + 1);
    std::vector<float> logspec(channels);
    // Starts at 1 because pre-emphasis reads the sample before the window. Samples that do not
    // fill a last window are dropped, and input of kWindow samples or fewer gives no frames.
    for (size_t start = 1; start + kWindow <= pcm.size(); start += kShift) {
        // x still holds the previous frame's spectrum; clearing it also provides the zero padding
        // after kWindow.
        std::fill(x.begin(), x.end(), 0.0);
        for (int n = 0; n < kWindow; ++n) {
            const double pre = pcm[start + static_cast<size_t>(n)] - 0.97 * pcm[start + static_cast<size_t>(n) - 1];
            x[static_cast<size_t>(n)] = pre * (0.54 - 0.46 * std::cos(2 * kPi * n / (kWindow - 1)));
        }
        fft(x);
        for (int k = 0; k <= kFft / 2; ++k) power[static_cast<size_t>(k)] = std::norm(x[static_cast<size_t>(k)]);
        for (int j = 0; j < channels; ++j) {
            double e = 0;
            for (int k = 0; k <= kFft / 2; ++k) e += weight[static_cast<size_t>(j)][static_cast<size_t>(k)] * power[static_cast<size_t>(k)];
            // The floor keeps digital silence finite: log(1e-5) is about -11.5.
            logspec[static_cast<size_t>(j)] = static_cast<float>(std::log(std::max(e, 1e-5)));
        }
        out.push_back(logspec);
    }
    return out;
}

Frames cepstra(const std::vector<int16_t>& pcm, const FrontEnd& fe) {
    const int n = fe.channels;
    Frames out;
    for (const auto& logspec : log_spectra(pcm, fe)) {
        std::vector<float> c(static_cast<size_t>(fe.cepstra));
        for (int i = 0; i < fe.cepstra; ++i) {
            double sum = 0;
            for (int j = 0; j < n; ++j) sum += logspec[static_cast<size_t>(j)] * std::cos(kPi * i * (j + 0.5) / n);
            // With 40 channels the orthonormal factors are about 0.158 for i = 0 and 0.224 for the
            // rest; the plain form uses 0.025 throughout.
            if (fe.orthonormal)
                sum *= std::sqrt((i == 0 ? 1.0 : 2.0) / n);
            else
                sum /= n;
            // A lifter of 22 leaves c[0] as it is and multiplies c[11] by 12; zero skips the step
            // and its division.
            if (fe.lifter > 0) sum *= 1.0 + fe.lifter / 2.0 * std::sin(kPi * i / fe.lifter);
            c[static_cast<size_t>(i)] = static_cast<float>(sum);
        }
        out.push_back(c);
    }
    return out;
}

// Takes its own copy, so the mean can be subtracted in place.
Frames features(Frames c) {
    const int n = static_cast<int>(c.size());
    if (n == 0) return {};
    const int dim = static_cast<int>(c[0].size());
    std::vector<double> mean(static_cast<size_t>(dim), 0.0);
    for (const auto& f : c)
        for (int d = 0; d < dim; ++d) mean[static_cast<size_t>(d)] += f[static_cast<size_t>(d)] / n;
    for (auto& f : c)
        for (int d = 0; d < dim; ++d) f[static_cast<size_t>(d)] -= static_cast<float>(mean[static_cast<size_t>(d)]);
    // Frames before the start or past the end repeat the first or last one, so the output has as
    // many frames as the input and a single frame gets zero differences.
    auto at = [&](int t, int d) { return c[static_cast<size_t>(std::clamp(t, 0, n - 1))][static_cast<size_t>(d)]; };
    Frames out(c.size());
    for (int t = 0; t < n; ++t) {
        auto& o = out[static_cast<size_t>(t)];
        for (int d = 0; d < dim; ++d) o.push_back(at(t, d));
        for (int d = 0; d < dim; ++d) o.push_back(at(t + 2, d) - at(t - 2, d));
        // This is the first difference at t + 1 minus that at t - 1. For values t * t, away from
        // the ends, the first difference is 8t and this one 16. Each output frame holds 3 * dim
        // values, in the order of these loops.
        for (int d = 0; d < dim; ++d) o.push_back((at(t + 3, d) - at(t - 1, d)) - (at(t + 1, d) - at(t - 3, d)));
    }
    return out;
}

}  // namespace sphinx2jmbi
