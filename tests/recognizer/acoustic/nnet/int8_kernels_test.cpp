/*
 * Checks the 8-bit kernels, from single byte routines up to matrix products and activations. The
 * signed product is built in steps: the left operand is shifted by an offset so that it can be
 * read as unsigned, multiplied in pairs with 16-bit saturation and summed in 32 bits, and the
 * offset times the sum of the right operand is then taken off. The first two tests pin the limits
 * of those steps; the others compare whole kernels with plain arithmetic.
 */
#include "recognizer/acoustic/nnet/int8_kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "tests/support/nnet_checks.h"

namespace yk_decoder {
namespace {

Matrix<int8_t> bytes(int rows, int cols, const std::vector<int>& v, float mag = 127.0f) {
    Matrix<int8_t> m;
    m.Resize(rows, cols);
    // Clears the row padding as well, which matters because a byte routine can work past the count
    // it is given, as the check of a[15] below shows for a count of 2.
    m.SetZero();
    m.SetMag(mag);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) m.Row(r)[c] = static_cast<int8_t>(v[static_cast<size_t>(r * cols + c)]);
    return m;
}

TEST(Int8KernelsTest, ByteRoutines) {
    alignas(16) int8_t a[16] = {-5, 3}, b[16] = {2, 2};
    int8_t m = 0;
    SSE::vector_char_min(a, m, 2);
    EXPECT_EQ(m, -5);
    // m still holds −5 here, so 127 shows that the old value is overwritten and plays no part in
    // the minimum.
    SSE::vector_char_min(a, m, 0);
    EXPECT_EQ(m, 127);  // an empty range
    SSE::vector_char_plus(a, 5, 2);  // (0, 8), padding 5
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[1], 8);
    EXPECT_EQ(a[15], 5);
    int32_t p = 0, q = 0;
    SSE::vector_product_char_char(a, b, p, 2);
    SSE::vector_self_char_plus(b, q, 2);
    EXPECT_EQ(p, 16);
    EXPECT_EQ(q, 4);
    EXPECT_EQ(p - q * 5, -4);  // (−5, 3) · (2, 2)

    // Unsigned 255 × 127 twice: 64770 saturates at 32767 per pair.
    alignas(16) int8_t hi[16], w[16];
    for (int i = 0; i < 16; ++i) {
        hi[i] = static_cast<int8_t>(-1);  // 255 unsigned
        w[i] = 127;
    }
    SSE::vector_product_char_char(hi, w, p, 16);
    EXPECT_EQ(p, 8 * 32767);
}

TEST(Int8KernelsTest, LongSumsWrapLikeThirtyTwoBitLanes) {
    // 70000 saturated pairs of 32767 and a row sum times offset beyond 2^31: both wrap
    // modulo 2^32, worked out here in 64 bits.
    const int n = 140000;
    auto wrap = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); };
    std::vector<int8_t> hi(n, static_cast<int8_t>(-1)), w(n, 127);  // 255 unsigned against 127
    int32_t p = 0;
    SSE::vector_product_char_char(hi.data(), w.data(), p, n);
    // 70000 × 32767 = 2293690000 is above 2^31 − 1, so the expected sum is 2293690000 − 2^32 =
    // −2001277296.
    EXPECT_EQ(p, wrap(int64_t{n / 2} * 32767));

    // A row of −127 gets offset 127 and becomes 0; the correction 127 × (127 × n) wraps.
    Matrix<int8_t> v1 = bytes(1, n, std::vector<int>(n, -127)), v2 = bytes(1, n, std::vector<int>(n, 127));
    Matrix<int32_t> dst;
    dst.Resize(1, 1);
    AddMatMat(dst, v1, v2, 0, 0);
    // −127 × 127 × 140000 = −2258060000 wraps to 2036907296; the trip through float then rounds to
    // a multiple of 128, giving 2036907264.
    EXPECT_EQ(dst.Row(0)[0], static_cast<int32_t>(static_cast<float>(wrap(int64_t{-127} * 127 * n))));
}

TEST(Int8KernelsTest, ProductByTheOffsetMethodIsExact) {
    // Random values in −127 … 127 against a plain integer product.
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> d(-127, 127);
    const int rows = 3, cols = 37, outs = 4;
    std::vector<int> x(rows * cols), w(outs * cols);
    // Halving leaves −63 … 63, so a shifted pair adds up to at most 2 × 126 × 63 = 15876.
    for (int& v : x) v = d(rng) / 2;  // shifted values stay below 255, pairs unsaturated
    for (int& v : w) v = d(rng) / 2;
    const Matrix<int8_t> v1 = bytes(rows, cols, x), v2 = bytes(outs, cols, w, 64.0f);
    Matrix<int32_t> dst;
    dst.Resize(rows, outs);
    AddMatMat(dst, v1, v2, 0, 0);
    EXPECT_EQ(dst.Mag(), 127.0f * 64.0f);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < outs; ++j) {
            int sum = 0;
            for (int k = 0; k < cols; ++k) sum += x[static_cast<size_t>(i * cols + k)] * w[static_cast<size_t>(j * cols + k)];
            EXPECT_EQ(dst.Row(i)[j], sum) << i << " " << j;
        }
    // The operand is unchanged after the call.
    EXPECT_EQ(v1.Row(0)[0], static_cast<int8_t>(x[0]));
    // The offset is the negated minimum, and 128 does not fit in int8_t. The shapes agree here (3
    // × 2 and 4 × 2 into 3 × 4), which leaves the minimum as the only cause of failure.
    yk_test::expect_nnet_error([&] { AddMatMat(dst, bytes(rows, 2, std::vector<int>(6, -128)), bytes(outs, 2, std::vector<int>(8, 1)), 0, 0); },
                               "min > -128");
    Matrix<int32_t> wrong;
    wrong.Resize(2, outs);
    yk_test::expect_nnet_error([&] { AddMatMat(wrong, v1, v2, 0, 0); }, "dst.NumRows() == v1.NumRows()");
}

TEST(Int8KernelsTest, DiagonalAndElementProducts) {
    const Matrix<int8_t> m1 = bytes(1, 3, {10, -20, 30}, 2.0f);
    Vector<int8_t> v2;
    v2.Resize(3);
    v2.Data()[0] = 3;
    v2.Data()[1] = 4;
    v2.Data()[2] = -5;
    v2.SetMag(4.0f);
    Matrix<int32_t> dst;
    dst.Resize(1, 3);
    dst.SetMag(4.0f);
    AddMatMatDiagVec(dst, m1, v2, 0, 1);  // scale 4 / (2 × 4) = 0.5
    EXPECT_EQ(dst.Row(0)[0], 15);
    EXPECT_EQ(dst.Row(0)[1], -40);
    EXPECT_EQ(dst.Row(0)[2], -75);
    // The old contents move to the product's magnitude 2 × 1 before the sum, since values of
    // different magnitudes cannot be added directly.
    AddMatMatElements(dst, m1, bytes(1, 3, {1, 2, 3}, 1.0f), 1, 0);  // requantise to 2, then add
    EXPECT_EQ(dst.Mag(), 2.0f);
    EXPECT_EQ(dst.Row(0)[0], 8 + 10);  // 15 × 2 / 4 = 7.5 → 8
    EXPECT_EQ(dst.Row(0)[1], -20 - 40);
}

TEST(Int8KernelsTest, ActivationsAtMagnitude127) {
    Matrix<int32_t> src;
    src.Resize(1, 3);
    src.SetMag(100.0f);
    src.Row(0)[0] = 0;
    src.Row(0)[1] = -1100;  // −11
    src.Row(0)[2] = 50;     // 0.5
    Matrix<int8_t> sig, th;
    sig.Resize(1, 3);
    th.Resize(1, 3);
    ApplySigmoid(sig, src);
    ApplyTanh(th, src);
    EXPECT_EQ(sig.Mag(), 127.0f);
    // The fraction is cut off, not rounded: 127 × 0.5 = 63.5 gives 63.
    EXPECT_EQ(sig.Row(0)[0], 63);
    EXPECT_EQ(th.Row(0)[0], 0);
    // Full saturation is expected at −11, although cutting off 127 × tanh(−11) in double precision
    // would give −126.
    EXPECT_EQ(th.Row(0)[1], -127);
    EXPECT_EQ(th.Row(0)[2], static_cast<int8_t>(127.0 * std::tanh(0.5)));  // 58
    EXPECT_EQ(sig.Row(0)[2], static_cast<int8_t>(127.0 / (1.0 + std::exp(-0.5))));  // 79
}

}  // namespace
}  // namespace yk_decoder
