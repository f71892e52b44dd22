/*
 * Tests the single-precision kernels: dot products, matrix products, element-wise updates,
 * activations and log-softmax. The dot product is held to two standards: its scalar and vector
 * paths must agree to the last bit, and the shared result must lie near a double-precision sum.
 * The matrix product is compared with double as well, while small kernels use values that can be
 * worked out by hand. Several kernels change their arguments in place, so tests copy matrices
 * first or check the source afterwards. The last test pairs mismatched shapes with the condition
 * the error has to name.
 */
#include "recognizer/acoustic/nnet/float_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "recognizer/acoustic/nnet/cpu_features.h"
#include "tests/support/nnet_checks.h"

namespace yk_decoder {
namespace {

using yk_test::expect_nnet_error;

// Float results are held to a double-precision reference within n · 2^−22 of Σ|a·b|
// (a bound on single-precision summation error with some slack).
double product_tolerance(const float* a, const float* b, int32_t n) {
    double mag = 0;
    // Widening before the multiplication makes the product exact: two 24-bit significands need at
    // most 48 bits, and a double holds 53.
    for (int32_t i = 0; i < n; ++i) mag += std::fabs(static_cast<double>(a[i]) * b[i]);
    // The tiny constant keeps the bound above zero when n is 0 or the products are all zero.
    return (n + 1) * std::ldexp(mag, -22) + 1e-30;
}

// Compares representations, not values: +0 and −0 count as different here although == calls them
// equal.
bool same_bits(float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; }

Matrix<float> random_matrix(std::mt19937& rng, int32_t rows, int32_t cols) {
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    Matrix<float> m;
    m.Resize(rows, cols);
    // Values are drawn row by row from the caller's generator, so adding or reordering calls
    // changes the data of later matrices in the same test.
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) m(r, c) = u(rng);
    return m;
}

TEST(NnetFloatKernelsTest, ProductPathsAgreeBitForBitAndWithDouble) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> u(-100.0f, 100.0f);
    // Lengths sit on and beside multiples of 8 and 16, so full blocks, tails and their
    // combinations are run, as is the empty product.
    const int32_t sizes[] = {0, 1, 3, 7, 8, 9, 15, 16, 17, 31, 33, 127, 300, 1001};
    for (int32_t n : sizes) {
        // One spare element lets the kernels start at index 1 and still have n values to read.
        std::vector<float> a(n + 1), b(n + 1);
        for (auto& x : a) x = u(rng);
        for (auto& x : b) x = u(rng);
        // Three different starting values expose a path that leaves its result unwritten. At n = 0
        // the kernels have to store 0 themselves, or the comparisons below fail.
        float ref = -1.0f, sse = -2.0f, any = -3.0f;
        SSE::vector_product_ref(a.data() + 1, b.data() + 1, ref, n);  // unaligned
        SSE::vector_product_sse(a.data() + 1, b.data() + 1, sse, n);
        SSE::vector_product(a.data() + 1, b.data() + 1, any, n);
        EXPECT_TRUE(same_bits(ref, sse)) << n << ": " << ref << " " << sse;
        EXPECT_TRUE(same_bits(ref, any)) << n;
        // The AVX version may run only where the processor has those instructions; elsewhere the
        // call would be an illegal instruction.
        if (cpu_has_avx()) {
            float avx = -4.0f;
            SSE::vector_product_avx(a.data() + 1, b.data() + 1, avx, n);
            EXPECT_TRUE(same_bits(ref, avx)) << n;
        }
        double exact = 0;
        // Runs from 1 to n to cover the same elements as the shifted pointers above.
        for (int32_t i = 1; i <= n; ++i) exact += static_cast<double>(a[i]) * b[i];
        EXPECT_NEAR(ref, exact, product_tolerance(a.data() + 1, b.data() + 1, n)) << n;
    }
}

TEST(NnetFloatKernelsTest, ProductFollowsTheLaneOrder) {
    // Values whose float sums depend on the order, worked out by hand: a plain left-to-right
    // sum gives 3 for n = 8, 4 for n = 9 and 2 for n = 17.
    struct Case {
        std::vector<float> a;
        float want;
    };
    // Floats near 1e8 are 8 apart, so adding 1 to such a value changes nothing. That makes the
    // result reveal which terms met before the large ones cancelled, and a kernel that regroups
    // its additions gives another whole number.
    const std::vector<Case> cases = {
        // Only the tail, left to right: 1e8 + 1 is 1e8 in float, so only the last two ones stay.
        {{1e8f, 1, 1, 1, -1e8f, 1, 1}, 2.0f},
        // One block: lane 0 = 1e8 − 1e8, lanes 1–3 = 2 each: (0 + 2) + (2 + 2) = 6.
        {{1e8f, 1, 1, 1, -1e8f, 1, 1, 1}, 6.0f},
        // One block and a tail of one.
        {{1e8f, 1, 1, 1, -1e8f, 1, 1, 1, 1}, 7.0f},
        // Lane 0 carries 1e8 + 1 → 1e8 into block 2, where −1e8 + 1 → −1e8 cancels it.
        {{1e8f, 0, 0, 0, 1, 0, 0, 0, -1e8f, 0, 0, 0, 1, 0, 0, 0, 1}, 1.0f},
    };
    for (const Case& k : cases) {
        // Multiplying by ones turns the dot product into a plain sum of a, leaving the order of
        // additions as the sole influence on the result.
        const std::vector<float> ones(k.a.size(), 1.0f);
        const int32_t n = static_cast<int32_t>(k.a.size());
        float ref = 0, sse = 0, any = 0;
        SSE::vector_product_ref(k.a.data(), ones.data(), ref, n);
        SSE::vector_product_sse(k.a.data(), ones.data(), sse, n);
        SSE::vector_product(k.a.data(), ones.data(), any, n);
        EXPECT_EQ(ref, k.want) << n;
        EXPECT_EQ(sse, k.want) << n;
        EXPECT_EQ(any, k.want) << n;
    }
}

TEST(NnetFloatKernelsTest, MatrixProductWithinToleranceOfDouble) {
    std::mt19937 rng(29);
    const Matrix<float> in = random_matrix(rng, 3, 37);
    const Matrix<float> w = random_matrix(rng, 11, 37);
    Matrix<float> out = random_matrix(rng, 3, 11);
    // With beta 1 the product is added to what out holds, so the old contents are needed to form
    // the expected sum.
    const Matrix<float> before = out;
    // Entry (i, j) is row i of in times row j of w. The weights are stored one output per row,
    // which is why 3 × 37 and 11 × 37 give 3 × 11.
    AddMatMat(out, in, w, 1);
    Matrix<float> replaced = out;
    AddMatMat(replaced, in, w, 2);  // any beta but 1 overwrites
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 11; ++j) {
            double exact = 0;
            for (int32_t c = 0; c < 37; ++c) exact += static_cast<double>(in(i, c)) * w(j, c);
            const double tol = product_tolerance(in.Row(i), w.Row(j), 37);
            // The extra 1e-6 leaves room for the rounding when the old value is added.
            EXPECT_NEAR(out(i, j), before(i, j) + exact, tol + 1e-6) << i << "," << j;
            EXPECT_NEAR(replaced(i, j), exact, tol) << i << "," << j;
        }
    // A nonzero entry selects that output column; here the first selected is 1 and the last is 10,
    // the final column.
    const int32_t pos[11] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    Matrix<float> masked;
    masked.Resize(3, 11);
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 11; ++j) masked(i, j) = 42.0f;
    AddMatMat(masked, in, w, 0, pos);
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 11; ++j) {
            if (pos[j] == 0)
                EXPECT_EQ(masked(i, j), 42.0f);
            else
                EXPECT_EQ(masked(i, j), replaced(i, j));
        }
}

TEST(NnetFloatKernelsTest, ElementWiseKernels) {
    Matrix<float> dst;
    dst.Resize(1, 3);
    dst(0, 0) = std::numeric_limits<float>::infinity();
    dst(0, 1) = 1.0f;
    dst(0, 2) = 2.0f;
    Matrix<float> m;
    m.Resize(1, 3);
    m(0, 0) = 1.0f;
    m(0, 1) = 2.0f;
    m(0, 2) = 3.0f;
    Vector<float> v;
    v.Resize(3);
    v.Data()[0] = 4.0f;
    v.Data()[1] = 5.0f;
    v.Data()[2] = -1.0f;
    Matrix<float> diag = dst;
    // Beta is a true factor here, unlike in AddMatMat, where values other than 1 mean overwrite.
    // With 0 the old 1 vanishes and 2 × 5 = 10 remains, but infinity times 0 is NaN.
    AddMatMatDiagVec(diag, m, v, 0);
    EXPECT_TRUE(std::isnan(diag(0, 0)));  // inf × 0, not the plain product
    EXPECT_EQ(diag(0, 1), 10.0f);
    // A second pass with beta 1 adds the same products again: 10 + 10 = 20, and −3 + 3 × (−1) =
    // −6.
    AddMatMatDiagVec(diag, m, v, 1);
    EXPECT_EQ(diag(0, 1), 20.0f);
    EXPECT_EQ(diag(0, 2), -6.0f);
    Matrix<float> el = dst;
    // Old contents are doubled before the squares of m are added: 2 × 1 + 2 × 2 = 6 and 2 × 2 + 3
    // × 3 = 13.
    AddMatMatElements(el, m, m, 2);
    EXPECT_EQ(el(0, 1), 6.0f);
    EXPECT_EQ(el(0, 2), 13.0f);
    Matrix<float> rows;
    rows.Resize(1, 3);
    AddVecToRows(rows, m, v, 3);  // m + 3v
    EXPECT_EQ(rows(0, 0), 13.0f);
    EXPECT_EQ(rows(0, 2), 0.0f);
    // The three-argument form updates in place: 2 + 3 × 5 = 17 loses 2 × 5, and 0 − 2 × (−1) = 2.
    AddVecToRows(rows, v, -2);
    EXPECT_EQ(rows(0, 1), 17.0f - 10.0f);
    EXPECT_EQ(rows(0, 2), 2.0f);
}

TEST(NnetFloatKernelsTest, ActivationsWithinToleranceOfDouble) {
    // The points crowd around ±10, where tanh is expected to become exactly ±1. 10.000001f is the
    // next float above 10. The checks below address entries by position, so new values have to go
    // at the end.
    const std::vector<float> xs = {-30.0f, -10.5f, -10.0f, -3.0f, -0.5f, 0.0f, 0.5f, 3.0f, 10.0f, 10.000001f, 30.0f};
    Matrix<float> src;
    src.Resize(1, static_cast<int32_t>(xs.size()));
    for (size_t i = 0; i < xs.size(); ++i) src(0, static_cast<int32_t>(i)) = xs[i];
    Matrix<float> sig, th;
    sig.Resize(1, src.NumCols());
    th.Resize(1, src.NumCols());
    ApplySigmoid(sig, src);
    ApplyTanh(th, src);
    for (size_t i = 0; i < xs.size(); ++i) {
        const int32_t c = static_cast<int32_t>(i);
        EXPECT_NEAR(sig(0, c), 1.0 / (1.0 + std::exp(-static_cast<double>(xs[i]))), 1e-6) << xs[i];
        EXPECT_NEAR(th(0, c), std::tanh(static_cast<double>(xs[i])), 1e-6) << xs[i];
    }
    EXPECT_EQ(th(0, 9), 1.0f);    // just above 10: exactly 1
    EXPECT_EQ(th(0, 1), -1.0f);
    EXPECT_EQ(sig(0, 5), 0.5f);
    float out[3];
    // Starts at xs[4], so the inputs are −0.5, 0 and 0.5. A null mask leaves no element out.
    // Despite the name the result is the plain sigmoid: 0 gives 0.5, not its logarithm.
    apply_log_sigmoid_bypos(xs.data() + 4, out, 3, nullptr);
    EXPECT_EQ(out[1], 0.5f);
    EXPECT_NEAR(out[2], 1.0 / (1.0 + std::exp(-0.5)), 1e-6);
}

TEST(NnetFloatKernelsTest, LogSoftmaxShiftsSourceRowsAndGuardsUnderflow) {
    // The third row would give a sum of zero and an infinite logarithm if exponentiated directly,
    // as e^−199 is far below the smallest float.
    const std::vector<std::vector<float>> rows = {
        {1.0f, 2.0f, 3.0f, 4.0f},          // shifted by 4
        {-1.0f, -2.0f, -3.0f, -0.5f},      // all below zero: not shifted
        {-200.0f, -201.0f, -199.0f, -205.0f},  // every e^x underflows
        {5.0f, 5.0f, 5.0f, 5.0f},
    };
    Matrix<float> src;
    src.Resize(4, 4);
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c) src(r, c) = rows[r][c];
    Matrix<float> dst;
    dst.Resize(4, 4);
    ApplySoftmax(dst, src);
    for (int32_t r = 0; r < 4; ++r) {
        double m = rows[r][0];
        for (float v : rows[r]) m = std::max<double>(m, v);
        double s = 0;
        // Subtracting the maximum does not change a log-softmax, so the reference shifts each row
        // regardless of sign and its largest term is e^0 = 1.
        for (float v : rows[r]) s += std::exp(v - m);
        for (int32_t c = 0; c < 4; ++c) {
            ASSERT_TRUE(std::isfinite(dst(r, c))) << r << "," << c;
            EXPECT_NEAR(dst(r, c), rows[r][c] - m - std::log(s), 1e-5) << r << "," << c;
        }
    }
    // The kernel writes its shift back into the source. Row 0 lost its maximum, 1 − 4 = −3 and 4 −
    // 4 = 0, whereas row 1 has a negative maximum and stays as it was. Callers that need the
    // original scores have to copy them first.
    EXPECT_EQ(src(0, 0), -3.0f);
    EXPECT_EQ(src(0, 3), 0.0f);
    EXPECT_EQ(src(1, 0), -1.0f);
    EXPECT_EQ(src(1, 3), -0.5f);
    EXPECT_NEAR(dst(3, 0), -std::log(4.0), 1e-6);
}

TEST(NnetFloatKernelsTest, LogSoftmaxByPosTouchesOnlySelectedColumns) {
    Matrix<float> src;
    src.Resize(1, 4);
    src(0, 0) = 1.0f;
    src(0, 1) = 2.0f;
    src(0, 2) = 3.0f;
    src(0, 3) = 9.0f;
    Matrix<float> dst;
    dst.Resize(1, 4);
    for (int32_t c = 0; c < 4; ++c) dst(0, c) = 7.0f;
    const int32_t none[4] = {0, 0, 0, 0};
    // An empty selection leaves both matrices alone, so not even the shift by the maximum takes
    // place.
    ApplySoftmaxByPos(dst, src, none);
    for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(dst(0, c), 7.0f);
    EXPECT_EQ(src(0, 3), 9.0f);
    const int32_t some[4] = {1, 0, 1, 0};
    ApplySoftmaxByPos(dst, src, some);
    // The maximum is taken over the selected columns: 3, not the 9 in column 3. The selected
    // inputs 1 and 3 become −2 and 0, and l is the log of e^−2 + e^0.
    const double l = std::log(std::exp(-2.0) + 1.0);
    EXPECT_NEAR(dst(0, 0), -2.0 - l, 1e-6);
    EXPECT_NEAR(dst(0, 2), -l, 1e-6);
    EXPECT_EQ(dst(0, 1), 7.0f);
    EXPECT_EQ(src(0, 0), -2.0f);
    EXPECT_EQ(src(0, 1), 2.0f);
    EXPECT_EQ(src(0, 3), 9.0f);
}

TEST(NnetFloatKernelsTest, VectorAndColumnUtilities) {
    Vector<float> v;
    v.Resize(3);
    v.Data()[0] = 2.0f;
    v.Data()[1] = 0.0f;
    v.Data()[2] = -4.0f;
    // Zero stays zero instead of becoming infinity.
    InvertElements(v);
    EXPECT_EQ(v.Data()[0], 0.5f);
    EXPECT_EQ(v.Data()[1], 0.0f);
    EXPECT_EQ(v.Data()[2], -0.25f);
    VecScale(v, 4.0f);
    EXPECT_EQ(v.Data()[2], -1.0f);
    v.Data()[1] = 9.0f;
    // Only the 9 is checked, since −1 in the last element has no real square root.
    ApplyPow(v, 0.5f);
    EXPECT_EQ(v.Data()[1], 3.0f);

    Matrix<float> m;
    m.Resize(2, 3);
    const float vals[2][3] = {{1, 2, 3}, {-1, 0.5f, 4}};
    for (int32_t r = 0; r < 2; ++r)
        for (int32_t c = 0; c < 3; ++c) m(r, c) = vals[r][c];
    Vector<float> sums;
    sums.Resize(2);
    // Sums across the columns, giving one total per row; the vector therefore has as many elements
    // as the matrix has rows.
    AddColSumMat(sums, m);
    EXPECT_EQ(sums.Data()[0], 6.0f);
    EXPECT_EQ(sums.Data()[1], 3.5f);
    Matrix<float> cols = m;
    // The first factor scales the matrix and the second the vector, and each row gets its own
    // element: 2 × 1 − 6 in row 0 and 2 × 4 − 3.5 in row 1.
    AddVecToCols(cols, sums, 2.0f, -1.0f);
    EXPECT_EQ(cols(0, 0), 2.0f - 6.0f);
    EXPECT_EQ(cols(1, 2), 8.0f - 3.5f);
    Matrix<float> scaled;
    scaled.Resize(2, 3);
    // Row r is multiplied by element r of the vector: 3 × 6 = 18, and −1 × 3.5 = −3.5.
    MulRowVec(scaled, m, sums);
    EXPECT_EQ(scaled(0, 2), 18.0f);
    EXPECT_EQ(scaled(1, 0), -3.5f);
}

TEST(NnetFloatKernelsTest, ShapeChecksNameTheirCondition) {
    // The digits in a name are its rows and columns, so the mismatch in each case below can be
    // read off the call.
    Matrix<float> a23, b43, b42, d24, d34, d25, d33, d22;
    a23.Resize(2, 3);
    b43.Resize(4, 3);
    b42.Resize(4, 2);
    d24.Resize(2, 4);
    d34.Resize(3, 4);
    d25.Resize(2, 5);
    d33.Resize(3, 3);
    d22.Resize(2, 2);
    Vector<float> v2, v1;
    v2.Resize(2);
    v1.Resize(1);
    const int32_t pos[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const std::string same_shape = "src.NumRows() == dst.NumRows() && src.NumCols() == dst.NumCols()";
    // Calls are stored and run later in the loop; they capture the matrices by reference, so those
    // must outlive the table.
    struct Case {
        std::function<void()> call;
        std::string condition;
    };
    const std::vector<Case> cases = {
        {[&] { AddMatMat(d24, a23, b42, 0); }, "v1.NumCols() == v2.NumCols()"},
        {[&] { AddMatMat(d34, a23, b43, 0); }, "dst.NumRows() == v1.NumRows()"},
        {[&] { AddMatMat(d25, a23, b43, 0, pos); }, "dst.NumCols() == v2.NumRows()"},
        {[&] { AddVecToRows(a23, v2, 1); }, "v.Dim() == dst.NumCols()"},
        {[&] { AddVecToRows(d22, a23, v2, 1); }, same_shape},
        {[&] { AddMatMatDiagVec(d22, a23, v2, 0); }, "m1.NumCols() == v2.Dim()"},
        {[&] { AddMatMatDiagVec(d33, d22, v2, 0); }, "dst.NumRows() == m1.NumRows() && dst.NumCols() == v2.Dim()"},
        {[&] { AddMatMatElements(d22, a23, d22, 0); }, "v1.NumCols() == v2.NumCols() && v1.NumRows() == v2.NumRows()"},
        {[&] { AddMatMatElements(d33, d22, d22, 0); }, "v1.NumRows() == dst.NumRows() && dst.NumCols() == v1.NumCols()"},
        {[&] { ApplySigmoid(d22, a23); }, same_shape},
        {[&] { ApplyTanh(d22, a23); }, same_shape},
        {[&] { ApplySoftmax(d22, a23); }, same_shape},
        {[&] { ApplySoftmaxByPos(d22, a23, pos); }, same_shape},
        {[&] { AddColSumMat(v1, a23); }, "dst.Dim() == src.NumRows()"},
        {[&] { AddVecToCols(d33, v2, 1.0f, 1.0f); }, "src.Dim() == dst.NumRows()"},
        {[&] { MulRowVec(d22, a23, v2); }, "dst.NumRows() == src.NumRows() && dst.NumCols() == src.NumCols()"},
        {[&] { MulRowVec(d22, d22, v1); }, "v.Dim() >= dst.NumRows()"},
    };
    for (const Case& k : cases) expect_nnet_error(k.call, k.condition);
}

}  // namespace
}  // namespace yk_decoder
