/*
 * Computes a real FFT in place, using tables prepared once by the constructor. XForm first
 * reorders the data by bit reversal, then runs length-2 butterflies, then L-shaped butterflies of
 * doubling length up to N. The seed tables hold one sine and cosine per length, and the remaining
 * twiddles follow by angle addition.
 */
#include "frontend/split_radix_fft.h"

#include <cmath>
#include <utility>

SplitRadixFFT::SplitRadixFFT(int32_t m) {
    // An unsupported order leaves m_n at 0, so valid() is false and XForm returns without touching
    // the data.
    if (m < 2 || m > 30) return;
    m_m = m;
    m_n = 1 << m;
    m_r = 1 << (m / 2);
    for (int32_t i = 0; i < m - 1; ++i) {
        const double a = 2.0 * M_PI / std::ldexp(1.0, i + 4);
        m_sin_seed.push_back(static_cast<float>(std::sin(a)));
        m_cos_seed.push_back(static_cast<float>(std::cos(a)));
    }
    const int32_t half = (m + 1) / 2;
    m_rev_seed.assign((1 << half) + 1, 0);
    m_rev_seed[1] = 0;
    m_rev_seed[2] = 1;
    // Each pass doubles the table by appending one bit: 0, 1 becomes 0, 2, 1, 3 after the first
    // pass.
    for (int32_t j = 2; j <= half; ++j) {
        const int32_t K = 1 << (j - 1);
        for (int32_t k = 1; k <= K; ++k) {
            m_rev_seed[k] *= 2;
            m_rev_seed[K + k] = m_rev_seed[k] + 1;
        }
    }
}

void SplitRadixFFT::XForm(float* data) const {
    if (!valid()) return;
    const int32_t n = m_n;
    float* x = data - 1;  // 1-based addressing as in the published algorithm

    // Bit reversal: position a*R + b (0-based) pairs with rev(b)*R + rev(a).
    for (int32_t i = 2; i <= m_r; ++i) {
        const int32_t base = m_rev_seed[i] * m_r + 1;
        int32_t first = i;
        // Stopping at m_rev_seed[i] visits each pair once; a longer loop would swap pairs back.
        // For N = 8 the swaps are x[2] with x[5] and x[4] with x[7].
        for (int32_t k = 1; k <= m_rev_seed[i]; ++k) {
            std::swap(x[first], x[base + m_rev_seed[k]]);
            first += m_r;
        }
    }

    // Length-2 butterflies.
    for (int32_t is = 1, id = 4; is < n; is = 2 * id - 1, id *= 4)
        for (int32_t i0 = is; i0 <= n; i0 += id) {
            const float r1 = x[i0];
            x[i0] = r1 + x[i0 + 1];
            x[i0 + 1] = r1 - x[i0 + 1];
        }

    // L-shaped butterflies.
    int32_t n2 = 2;
    int32_t seed = 0;  // next entry of the twiddle seed tables
    const float rsqrt2 = 0.70710677f;
    for (int32_t k = 2; k <= m_m; ++k) {
        n2 *= 2;
        const int32_t n4 = n2 / 4;
        const int32_t n8 = n2 / 8;
        // The blocks of one length are not evenly spaced, so is and id restart with a wider
        // stride. For N = 16 and n2 = 4 the blocks start at 0 and 8, then at 12.
        for (int32_t is = 0, id = n2 * 2; is < n; is = 2 * id - n2, id *= 4) {
            for (int32_t i = is; i < n; i += id) {
                int32_t i1 = i + 1, i2 = i1 + n4, i3 = i2 + n4, i4 = i3 + n4;
                float t1 = x[i4] + x[i3];
                x[i4] = x[i4] - x[i3];
                x[i3] = x[i1] - t1;
                x[i1] = x[i1] + t1;
                // Length 4 has no separate eighth-point butterfly, since n8 is 0.
                if (n4 == 1) continue;
                i1 += n8;
                i2 += n8;
                i3 += n8;
                i4 += n8;
                t1 = (x[i3] + x[i4]) * rsqrt2;
                const float t2 = (x[i3] - x[i4]) * rsqrt2;
                x[i4] = x[i2] - t1;
                x[i3] = -x[i2] - t1;
                x[i2] = x[i1] - t2;
                x[i1] = x[i1] + t2;
            }
        }
        // Lengths 4 and 8 are complete here and consume no seed, so the first seed, of angle 2 pi
        // / 16, meets n2 = 16.
        if (n8 <= 1) continue;
        // Twiddles of angle (j-1)a and 3(j-1)a by angle addition from the seeds.
        const float c = m_cos_seed[seed], s = m_sin_seed[seed];
        ++seed;
        // Triple-angle identities give the step for the 3a twiddles without a second table.
        const float c3step = 4.0f * c * c * c - 3.0f * c;
        const float s3step = 3.0f * s - 4.0f * s * s * s;
        float cc1 = c, ss1 = s, cc3 = c3step, ss3 = s3step;
        for (int32_t j = 2; j <= n8; ++j) {
            for (int32_t is = 0, id = 2 * n2; is < n; is = 2 * id - n2, id *= 4) {
                for (int32_t i = is; i < n; i += id) {
                    const int32_t i1 = i + j, i2 = i1 + n4, i3 = i2 + n4, i4 = i3 + n4;
                    // These are the mirror positions of i1 to i4: with n4 = 4 and j = 2, i1 is i +
                    // 2 and i5 is i + 4.
                    const int32_t i5 = i + n4 - j + 2, i6 = i5 + n4, i7 = i6 + n4, i8 = i7 + n4;
                    float t1 = x[i3] * cc1 + x[i7] * ss1;
                    float t2 = x[i7] * cc1 - x[i3] * ss1;
                    float t3 = x[i4] * cc3 + x[i8] * ss3;
                    float t4 = x[i8] * cc3 - x[i4] * ss3;
                    const float t5 = t1 + t3;
                    const float t6 = t2 + t4;
                    t3 = t1 - t3;
                    t4 = t2 - t4;
                    // The order of these stores matters: x[i6], x[i2], x[i1] and x[i5] are
                    // overwritten only after their old values have been used.
                    t2 = x[i6] + t6;
                    x[i3] = t6 - x[i6];
                    x[i8] = t2;
                    t2 = x[i2] - t3;
                    x[i7] = -x[i2] - t3;
                    x[i4] = t2;
                    t1 = x[i1] + t5;
                    x[i6] = x[i1] - t5;
                    x[i1] = t1;
                    t1 = x[i5] + t4;
                    x[i5] = x[i5] - t4;
                    x[i2] = t1;
                }
            }
            // nc1 is kept apart because the update of ss1 still needs the old cc1.
            const float nc1 = cc1 * c - ss1 * s;
            ss1 = ss1 * c + cc1 * s;
            cc1 = nc1;
            const float nc3 = cc3 * c3step - ss3 * s3step;
            ss3 = ss3 * c3step + cc3 * s3step;
            cc3 = nc3;
        }
    }
}
