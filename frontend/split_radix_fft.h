#pragma once

#include <cstdint>
#include <vector>

/// In-place forward FFT of N = 2^m real floats (real-valued split-radix
/// algorithm with table-driven bit reversal), single precision, unnormalised,
/// X_k = sum x_n e^(-2 pi i n k / N). Output packing (0-based): x[0] = Re X0,
/// x[k] = Re Xk for k = 1..N/2, x[N-k] = Im Xk for k = 1..N/2-1.
/// All twiddles come from tables built at construction; XForm allocates nothing.
class SplitRadixFFT {
public:
    /// `m` is the order, 2 to 30 (use valid() to check).
    explicit SplitRadixFFT(int32_t m);

    bool valid() const { return m_n > 0; }
    int32_t size() const { return m_n; }

    /// Transforms size() floats at `data` in place.
    void XForm(float* data) const;

private:
    int32_t m_m = 0;                 ///< order
    int32_t m_n = 0;                 ///< 2^m, 0 when the order is unsupported
    int32_t m_r = 0;                 ///< bit-reversal stride 2^floor(m/2)
    std::vector<float> m_sin_seed;   ///< entry i: sin(2 pi / 2^(i+4))
    std::vector<float> m_cos_seed;   ///< entry i: cos(2 pi / 2^(i+4))
    std::vector<int32_t> m_rev_seed; ///< 1-based: bit reversal of ceil(m/2) bits
};
