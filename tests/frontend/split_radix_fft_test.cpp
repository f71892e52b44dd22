/*
 * Checks an in-place real FFT against a slow double-precision DFT, known spectra and refused
 * orders, reading the output as real parts at indices 0 to n/2 and the imaginary part of bin k at
 * index n - k.
 */
#include "frontend/split_radix_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

std::vector<std::complex<double>> direct_dft(const std::vector<float>& x) {
    const size_t n = x.size();
    std::vector<std::complex<double>> X(n);
    for (size_t k = 0; k < n; ++k) {
        std::complex<double> acc = 0;
        // The modulo keeps the angle within one turn, so large products cost no precision: n = 8,
        // t = 3, k = 5 uses 7, not 15.
        for (size_t t = 0; t < n; ++t) acc += double(x[t]) * std::polar(1.0, -2.0 * M_PI * double(t * k % n) / double(n));
        X[k] = acc;
    }
    return X;
}

TEST(SplitRadixFFT, MatchesDirectDftOnRandomInput) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);
    for (int m : {2, 3, 4, 5, 6, 7, 8, 9, 10}) {
        SCOPED_TRACE(m);
        SplitRadixFFT fft(m);
        ASSERT_TRUE(fft.valid());
        const int n = 1 << m;
        std::vector<float> x(n);
        for (float& v : x) v = dist(rng);
        const auto ref = direct_dft(x);
        std::vector<float> y = x;
        fft.XForm(y.data());
        double scale = 0;
        for (auto& c : ref) scale = std::max(scale, std::abs(c));
        // Float rounding error grows with the largest bin and with the order, so both scale the
        // tolerance; m = 10 allows 2e-5 of the peak.
        const double tol = scale * 2e-6 * m;
        EXPECT_NEAR(y[0], ref[0].real(), tol);
        for (int k = 1; k <= n / 2; ++k) EXPECT_NEAR(y[k], ref[k].real(), tol) << "re " << k;
        // Bins 0 and n/2 of a real input have no imaginary part, so neither has a slot here.
        for (int k = 1; k < n / 2; ++k) EXPECT_NEAR(y[n - k], ref[k].imag(), tol) << "im " << k;
    }
}

TEST(SplitRadixFFT, ImpulseAndFourCycleTones) {
    SplitRadixFFT fft(9);
    std::vector<float> x(512, 0.0f);
    x[0] = 1.0f;
    fft.XForm(x.data());
    for (int k = 0; k <= 256; ++k) EXPECT_NEAR(x[k], 1.0f, 1e-6);
    for (int k = 257; k < 512; ++k) EXPECT_NEAR(x[k], 0.0f, 1e-6);

    std::vector<float> c(512), s(512);
    for (int t = 0; t < 512; ++t) {
        c[t] = float(std::cos(2 * M_PI * 4 * t / 512));
        s[t] = float(std::sin(2 * M_PI * 4 * t / 512));
    }
    fft.XForm(c.data());
    fft.XForm(s.data());
    for (int k = 0; k < 512; ++k) {
        // Four cycles of a unit cosine put 512 / 2 = 256 in real bin 4; the sine gives -256i
        // there, stored at index 508.
        EXPECT_NEAR(c[k], k == 4 ? 256.0f : 0.0f, 1e-3) << k;
        EXPECT_NEAR(s[k], k == 512 - 4 ? -256.0f : 0.0f, 1e-3) << k;
    }
}

TEST(SplitRadixFFT, RejectsUnsupportedOrders) {
    EXPECT_FALSE(SplitRadixFFT(1).valid());
    EXPECT_FALSE(SplitRadixFFT(31).valid());
    float x[2] = {1, 2};
    SplitRadixFFT(1).XForm(x);  // no effect, no crash
    EXPECT_EQ(x[0], 1);
}

}  // namespace
