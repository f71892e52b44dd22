/*
 * Checks the network's arithmetic: sigmoid, dot product, log-softmax, matrix product and the
 * matrix storage beneath them. Results are held against double-precision references or hand-worked
 * values, while the AVX2 and scalar paths are held against each other bit for bit. The sigmoid and
 * dot product take a count apart from the buffer size, and their buffers carry spare floats past
 * it because the vector paths work in groups of 8.
 */
#include "frontend/vad/dnn_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tests/support/log_capture.h"

using namespace yk_corvath_asr_acoustic::dnn;

namespace {

// Arrays padded to a multiple of 8, as the network's rows are.
std::vector<float> padded(const std::vector<float>& v) {
    std::vector<float> out(v);
    // Rounds up to whole groups of 8 and adds one more group: 1 value gets 16 floats, 8 get 16 and
    // 9 get 24.
    out.resize((v.size() + 7) / 8 * 8 + 8, 0.0f);
    return out;
}

TEST(DnnKernels, SigmoidSaturatesAndCentres) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x;
        float expected;
    };
    // At -87.4 the bound is exact: exp(-87.4) is about 1.1e-38, yet the result must be 0 itself
    // and not a tiny remainder.
    const Case cases[] = {{0.0f, 0.5f}, {100.0f, 1.0f}, {-100.0f, 0.0f}, {87.4f, 1.0f},
                          {-87.4f, 0.0f}, {inf, 1.0f}, {-inf, 0.0f}};
    for (auto fn : {apply_sigmoid_sse, apply_sigmoid_scalar}) {
        for (const Case& c : cases) {
            std::vector<float> in = padded({c.x});
            std::vector<float> out(in.size());
            fn(in.data(), out.data(), 1);
            EXPECT_EQ(out[0], c.expected) << "x = " << c.x;
        }
        // NaN needs its own check as it equals nothing, itself included; a clamp of the input
        // could turn it into an ordinary number.
        std::vector<float> in = padded({std::numeric_limits<float>::quiet_NaN()});
        std::vector<float> out(in.size());
        fn(in.data(), out.data(), 1);
        EXPECT_TRUE(std::isnan(out[0]));
    }
}

TEST(DnnKernels, SigmoidFollowsTheLogisticFunction) {
    std::vector<float> in;
    for (int i = -4000; i <= 4000; ++i) in.push_back(static_cast<float>(i) * 0.005f);
    in = padded(in);
    std::vector<float> out(in.size());
    // 8001 = 1000 * 8 + 1, so the last group holds a single value; the points run from -20 to 20
    // in steps of 0.005.
    apply_sigmoid_sse(in.data(), out.data(), 8001);
    for (size_t i = 0; i < 8001; ++i) {
        const double ref = 1.0 / (1.0 + std::exp(-static_cast<double>(in[i])));
        ASSERT_NEAR(out[i], ref, 3e-7) << "x = " << in[i];
    }
    // The plain form agrees too.
    std::vector<float> plain(in.size());
    apply_sigmoid(in.data(), plain.data(), 8001);
    for (size_t i = 0; i < 8001; ++i) ASSERT_NEAR(plain[i], out[i], 3e-7);
}

// The vector path and the fmaf path must give the same bits for every width,
// including ragged ones whose last group of 8 is partly spare.
TEST(DnnKernels, VectorAndScalarPathsGiveTheSameFloats) {
    ASSERT_TRUE(use_avx2_fma()) << "this machine lacks AVX2+FMA, the vector path cannot be compared";
    std::mt19937 gen(20171120);
    // Reaches past 87.4 on both sides, so saturated values are compared as well.
    std::uniform_real_distribution<float> wide(-95.0f, 95.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // 8 is the one width here without a ragged end; 1021 leaves 5 values in its last group.
    for (uint64_t n : {1u, 3u, 7u, 8u, 9u, 15u, 17u, 31u, 33u, 100u, 257u, 1021u}) {
        std::vector<float> a(n), b(n);
        for (auto& v : a) v = wide(gen);
        for (auto& v : b) v = unit(gen);
        a = padded(a);
        b = padded(b);
        std::vector<float> s1(a.size()), s2(a.size());
        apply_sigmoid_scalar(a.data(), s1.data(), n);
        apply_sigmoid_avx2(a.data(), s2.data(), n);
        EXPECT_EQ(std::memcmp(s1.data(), s2.data(), n * sizeof(float)), 0) << "sigmoid, n = " << n;
        const float d1 = dot_product_scalar(a.data(), b.data(), n);
        const float d2 = dot_product_avx2(a.data(), b.data(), n);
        // Float sums depend on the order of additions, so a change of order in one path needs the
        // same change in the other.
        EXPECT_EQ(std::memcmp(&d1, &d2, sizeof d1), 0) << "dot, n = " << n << ": " << d1 << " vs " << d2;
        double ref = 0.0;
        for (uint64_t i = 0; i < n; ++i) ref += static_cast<double>(a[i]) * b[i];
        EXPECT_NEAR(d1, ref, 1e-4 * (1.0 + std::fabs(ref))) << "n = " << n;
    }
}

TEST(DnnKernels, LogSoftmaxValues) {
    struct Case {
        std::vector<float> row;
        std::vector<double> expected;
    };
    const double l2 = std::log(0.5);
    // ln(e^1 + e^2 + e^3) = 3.40760596
    const Case cases[] = {
        {{3.0f, 3.0f}, {l2, l2}},
        {{1.0f, 2.0f, 3.0f}, {1.0 - 3.40760596, 2.0 - 3.40760596, 3.0 - 3.40760596}},
        // Rows far below zero stay finite: the shift is the row's own maximum.
        {{-200.0f, -200.0f}, {l2, l2}},
        {{-500.0f, -501.0f}, {-0.31326169, -1.31326169}},
        {{7.5f}, {0.0}},
    };
    for (const Case& c : cases) {
        std::vector<float> row = c.row;
        // Works in place, hence the copy, and on a row with no spare floats: nothing past
        // row.size() may be touched.
        apply_log_softmax(row.data(), row.size());
        for (size_t i = 0; i < row.size(); ++i) EXPECT_NEAR(row[i], c.expected[i], 2e-6) << "value " << i;
    }
}

TEST(DnnKernels, MatrixTimesIsRowByRowDotProducts) {
    float_matrix W, X, Y;
    ASSERT_TRUE(W.resize(3, 5));
    ASSERT_TRUE(X.resize(2, 5));
    for (uint64_t r = 0; r < 3; ++r)
        for (uint64_t c = 0; c < 5; ++c) W.row(r)[c] = static_cast<float>(r + 1) * 0.5f - static_cast<float>(c);
    for (uint64_t r = 0; r < 2; ++r)
        for (uint64_t c = 0; c < 5; ++c) X.row(r)[c] = static_cast<float>(c + 2 * r);
    // Y gets a row for each row of X and a column for each row of W: 2 x 5 with 3 x 5 gives 2 x 3.
    ASSERT_TRUE(matrix_times(W, X, Y));
    ASSERT_EQ(Y.rows(), 2u);
    ASSERT_EQ(Y.cols(), 3u);
    // Hand-worked: row 0 of X is 0..4; W row 0 is 0.5, -0.5, -1.5, -2.5, -3.5.
    EXPECT_FLOAT_EQ(Y.row(0)[0], 0 * 0.5f + 1 * -0.5f + 2 * -1.5f + 3 * -2.5f + 4 * -3.5f);
    for (uint64_t r = 0; r < 2; ++r)
        for (uint64_t c = 0; c < 3; ++c) {
            double ref = 0.0;
            for (uint64_t k = 0; k < 5; ++k) ref += static_cast<double>(X.row(r)[k]) * W.row(c)[k];
            EXPECT_NEAR(Y.row(r)[c], ref, 1e-5);
        }
    // Widths that differ leave no stale result behind.
    float_matrix narrow;
    ASSERT_TRUE(narrow.resize(2, 4));
    log_capture log;
    EXPECT_FALSE(matrix_times(W, narrow, Y));
    EXPECT_EQ(Y.rows(), 0u);
    EXPECT_TRUE(log.contains("matrix dim not right")) << log.all();
}

TEST(DnnKernels, MatrixRowsArePaddedAndZeroed) {
    float_matrix m;
    struct Case {
        uint64_t cols, stride;
    };
    for (const Case c : {Case{1, 8}, Case{7, 8}, Case{8, 16}, Case{9, 16}, Case{40, 48}}) {
        ASSERT_TRUE(m.resize(3, c.cols));
        EXPECT_EQ(m.stride(), c.stride) << c.cols;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(m.data()) % 32, 0u);
        for (uint64_t i = 0; i < 3 * m.stride(); ++i) ASSERT_EQ(m.data()[i], 0.0f);
        // Leaves a mark that the next resize must clear even if it reuses the storage: with 7
        // columns it sits at 2 * 8 + 6 = 22, inside the 48 floats checked for 8 columns.
        m.row(2)[c.cols - 1] = 5.0f;
    }
    // 2^62 * 2^62 wraps to 0 in 64 bits, so a check of the product alone would take this for an
    // empty matrix.
    EXPECT_FALSE(m.resize(uint64_t{1} << 62, uint64_t{1} << 62));
    EXPECT_EQ(m.cols(), 40u);  // unchanged by the refused size
}

}  // namespace
