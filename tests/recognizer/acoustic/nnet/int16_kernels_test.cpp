/*
 * Tests the fixed-point kernels, in which integers carry a magnitude: a stored x at magnitude m
 * stands for x / m. Row kernels come first, with scalar and AVX2 paths compared with each other
 * and with independent formulas in wider types. The matrix operations built on such arithmetic
 * follow, with attention to how magnitudes combine, when old contents are rescaled and where sums
 * wrap, saturate or truncate. The last tests go through requantisation to 16 bits, then the
 * activations and log-softmax. Random data comes from fixed seeds, so the order of draws within a
 * test matters.
 */
#include "recognizer/acoustic/nnet/int16_kernels.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "recognizer/acoustic/nnet/cpu_features.h"
#include "tests/support/nnet_checks.h"

namespace yk_decoder {
namespace {

using yk_test::captured_stdout;
using yk_test::expect_nnet_error;

// Sizes around every unrolling step of the dot product and the 8-wide row loops.
const uint64_t kAwkwardSizes[] = {0, 1, 7, 9, 15, 16, 17, 31, 33, 63, 65, 127, 128, 129, 255, 300, 1001};

// About one value in ten is −32768 and one in ten 32767, so the extremes meet often. Two
// neighbouring products of −32768 by itself add up to 2^31, one more than an int32_t can hold, and
// uniform values would hardly ever produce that.
std::vector<int16_t> random_int16(std::mt19937& rng, size_t n) {
    std::uniform_int_distribution<int> any(-32768, 32767);
    std::uniform_int_distribution<int> pick(0, 9);
    std::vector<int16_t> v(n);
    for (auto& x : v) {
        const int k = pick(rng);
        x = static_cast<int16_t>(k == 0 ? -32768 : k == 1 ? 32767 : any(rng));
    }
    return v;
}

// Σ a·b in 64 bits, reduced modulo 2^32: an independent statement of the wrap-around.
int32_t wide_dot(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t n, int32_t start) {
    int64_t s = start;
    // The braces widen a before the multiplication. A product is at most 2^30 in size, so even
    // 1001 of them stay far inside 64 bits.
    for (size_t i = 0; i < n; ++i) s += int64_t{a[i]} * b[i];
    // The unsigned casts do the reduction, because dropping high bits is well defined for unsigned
    // types while signed overflow is not.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(s)));
}

TEST(NnetInt16KernelsTest, DotProductPathsAgreeWithWideSum) {
    std::mt19937 rng(19);
    for (uint64_t n : kAwkwardSizes) {
        // The spare element serves the shifted AVX2 call below, which reads elements 1 to n.
        const auto a = random_int16(rng, n + 1);
        const auto b = random_int16(rng, n + 1);
        // The kernels add to what the output already holds; a random start shows that it is
        // neither cleared nor left out of the wrap-around.
        const int32_t start = static_cast<int32_t>(rng());
        const int32_t want = wide_dot(a, b, n, start);
        int32_t ref = start;
        dotprod_ref(a.data(), b.data(), &ref, n);
        EXPECT_EQ(ref, want) << n;
        int32_t any = start;
        dotprod(a.data(), b.data(), &any, n);
        EXPECT_EQ(any, want) << n;
        if (cpu_has_avx2()) {
            int32_t vec = start;
            dotprod_avx2(a.data() + 1, b.data() + 1, &vec, n);  // unaligned rows
            // The shifted pointers cover different elements, so want no longer applies and the
            // scalar kernel, checked just above, supplies the expected value.
            int32_t ref1 = start;
            dotprod_ref(a.data() + 1, b.data() + 1, &ref1, n);
            EXPECT_EQ(vec, ref1) << n;
        }
    }
}

TEST(NnetInt16KernelsTest, DotProductEdgeValues) {
    const std::vector<int16_t> mins(300, -32768);
    struct Case {
        uint64_t n;
        int32_t start, want;
    };
    // 2 × 2^30 wraps to −2^31; 0 elements leave *out alone.
    const Case cases[] = {{2, 0, INT_MIN}, {0, 12345, 12345}, {1, -5, 1073741819}, {4, 0, 0}};
    for (const Case& k : cases) {
        int32_t ref = k.start;
        dotprod_ref(mins.data(), mins.data(), &ref, k.n);
        EXPECT_EQ(ref, k.want) << k.n;
        int32_t any = k.start;
        dotprod(mins.data(), mins.data(), &any, k.n);
        EXPECT_EQ(any, k.want) << k.n;
    }
}

TEST(NnetInt16KernelsTest, RequantiseRowPathsAgree) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> any(INT_MIN, INT_MAX);
    // This range reaches a little beyond twice the int16 limits, so with a factor of 1 both
    // clamped and unclamped values occur.
    std::uniform_int_distribution<int32_t> near(-70000, 70000);
    // The infinite factor sends nonzero inputs to the clamps and turns an input of 0 into NaN,
    // which has to come out as 0.
    const float factors[] = {1.0f, 0.5f, 2048.0f / 70001.0f, 1e-5f, 3.0f, INFINITY};
    for (uint64_t n : kAwkwardSizes) {
        std::vector<int32_t> in(n);
        // Every third input spans the full 32-bit range, where the conversion to float loses low
        // bits; the others stay near the clamping limits.
        for (size_t i = 0; i < n; ++i) in[i] = (i % 3 == 0) ? any(rng) : near(rng);
        for (float r : factors) {
            std::vector<int16_t> ref(n), vec(n);
            requantize_row_ref(in.data(), ref.data(), static_cast<int32_t>(n), r);
            if (cpu_has_avx2()) {
                requantize_row_avx2(in.data(), vec.data(), static_cast<int32_t>(n), r);
                EXPECT_EQ(vec, ref) << n << " " << r;
            }
            for (size_t i = 0; i < n; ++i) {
                // Independent statement in double: round half away, clamp one step inside.
                const double y = std::round(static_cast<double>(static_cast<float>(in[i]) * r));
                // NaN fails both comparisons and reaches its own test, and the cast to int is
                // evaluated only for values already known to be in range. 32767 and −32768
                // themselves pass unchanged; 32768 becomes 32766.
                const int want = y > 32767 ? 32766 : y < -32768 ? -32767 : std::isnan(y) ? 0 : static_cast<int>(y);
                ASSERT_EQ(ref[i], want) << in[i] << " × " << r;
            }
        }
    }
    // Exact halves in float.
    const int32_t halves[] = {5, -5, 7, -7, 1, -1, 3, -3, 9};
    int16_t out[9];
    requantize_row_ref(halves, out, 9, 0.5f);
    const int16_t want[9] = {3, -3, 4, -4, 1, -1, 2, -2, 5};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], want[i]) << halves[i];
    if (cpu_has_avx2()) {
        requantize_row_avx2(halves, out, 9, 0.5f);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], want[i]) << halves[i];
    }
}

TEST(NnetInt16KernelsTest, ElementProductRowPathsAgree) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> any(INT_MIN, INT_MAX);
    // 1e6 pushes large products past both ends of int32_t, 0.001 leaves fractions to truncate, and
    // −2 flips the sign.
    const float scales[] = {1.0f, 0.001f, 3.5f, 1e6f, -2.0f};
    for (uint64_t n : kAwkwardSizes) {
        const auto a = random_int16(rng, n);
        const auto b = random_int16(rng, n);
        std::vector<int32_t> start(n);
        for (auto& x : start) x = any(rng);
        for (float s : scales) {
            // The kernels accumulate, so each path and each scale needs a fresh copy of the same
            // starting row.
            std::vector<int32_t> ref = start, vec = start;
            mul_elements_row_ref(a.data(), b.data(), ref.data(), static_cast<int32_t>(n), s);
            if (cpu_has_avx2()) {
                mul_elements_row_avx2(a.data(), b.data(), vec.data(), static_cast<int32_t>(n), s);
                EXPECT_EQ(vec, ref) << n << " " << s;
            }
            for (size_t i = 0; i < n; ++i) {
                // The product fits in 32 bits, being at most 2^30. Scaling and adding are done in
                // float as separate steps, and this order has to match the kernels for the
                // equality to hold.
                const double sum = static_cast<double>(static_cast<float>(int32_t{a[i]} * b[i]) * s +
                                                       static_cast<float>(start[i]));
                // Limits are tested before truncation, since converting an out-of-range value to
                // int has no defined result. The lower test includes −2^31, which is INT_MIN
                // itself.
                const double want = sum >= 2147483648.0 ? INT_MAX : sum <= -2147483648.0 ? INT_MIN : std::trunc(sum);
                ASSERT_EQ(ref[i], want) << i;
            }
        }
    }
}

// Builds a matrix from literal rows. There must be at least one row, and the first sets the width,
// so a longer row further down would be written past that width.
Matrix<int16_t> int16_matrix(const std::vector<std::vector<int16_t>>& rows, float mag) {
    Matrix<int16_t> m;
    m.Resize(static_cast<int32_t>(rows.size()), static_cast<int32_t>(rows[0].size()));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) m.Row(static_cast<int32_t>(r))[c] = rows[r][c];
    m.SetMag(mag);
    return m;
}

// The 32-bit counterpart of int16_matrix, with the same demands on its rows.
Matrix<int32_t> int32_matrix(const std::vector<std::vector<int32_t>>& rows, float mag) {
    Matrix<int32_t> m;
    m.Resize(static_cast<int32_t>(rows.size()), static_cast<int32_t>(rows[0].size()));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) m.Row(static_cast<int32_t>(r))[c] = rows[r][c];
    m.SetMag(mag);
    return m;
}

TEST(NnetInt16KernelsTest, ProductOfActivationsAndWeights) {
    const Matrix<int16_t> in = int16_matrix({{1, -2, 3}, {100, 200, -300}}, 2048.0f);
    const Matrix<int16_t> w = int16_matrix({{1, 1, 1}, {2, 0, -1}, {-7, 5, 4}, {1000, 1000, 1000}}, 64.0f);
    Matrix<int32_t> out;
    out.Resize(2, 4);
    // The fourth argument is beta and the fifth says whether dst keeps its own magnitude. With 0
    // for both, old contents are replaced and the magnitude becomes the product of the operands',
    // 2048 × 64.
    AddMatMat(out, in, w, 0, 0);
    EXPECT_EQ(out.Mag(), 131072.0f);
    // Rows of w act as output columns. For the third one, row 0 gives −7 − 10 + 12 = −5 and row 1
    // gives −700 + 1000 − 1200 = −900.
    const int32_t want[2][4] = {{2, -1, -5, 2000}, {0, 500, -900, 0}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(out.Row(r)[c], want[r][c]) << r << "," << c;
}

TEST(NnetInt16KernelsTest, AccumulationRequantisesOldContentsFirst) {
    // 100 at magnitude 256 → 100 × 8 / 256 = 3.125 → 3, then + 1·1 + 2·3 = 7.
    Matrix<int32_t> dst = int32_matrix({{100}}, 256.0f);
    AddMatMat(dst, int16_matrix({{1, 2}}, 2.0f), int16_matrix({{1, 3}}, 4.0f), 1, 0);
    // 3 + 7 = 10. Adding without rescaling the old value first would mix two magnitudes and give
    // 107.
    EXPECT_EQ(dst.Row(0)[0], 10);
    EXPECT_EQ(dst.Mag(), 8.0f);
}

TEST(NnetInt16KernelsTest, KeptMagnitudeScalesEachProduct) {
    // s = 1000 / 10 / 4 = 25; dot = 7: beta 1 gives 3 + 175, beta 0 gives 175.
    Matrix<int32_t> dst = int32_matrix({{3}}, 1000.0f);
    const Matrix<int16_t> a = int16_matrix({{1, 2}}, 10.0f);
    const Matrix<int16_t> b = int16_matrix({{1, 3}}, 4.0f);
    // Because dst keeps magnitude 1000, its old 3 needs no rescaling; the new product is brought
    // to that magnitude instead.
    AddMatMat(dst, a, b, 1, 1);
    EXPECT_EQ(dst.Row(0)[0], 178);
    EXPECT_EQ(dst.Mag(), 1000.0f);
    AddMatMat(dst, a, b, 0, 1);
    EXPECT_EQ(dst.Row(0)[0], 175);
    // A fraction truncates toward zero: s = 1 / 3, dot = −7 → −2.33 → −2.
    Matrix<int32_t> third = int32_matrix({{0}}, 1.0f);
    AddMatMat(third, int16_matrix({{-7}}, 3.0f), int16_matrix({{1}}, 1.0f), 0, 1);
    EXPECT_EQ(third.Row(0)[0], -2);
}

TEST(NnetInt16KernelsTest, LargeProductMatchesWideReferenceOnAwkwardShapes) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> small(-300, 300);
    // 301 columns and 19 outputs are odd sizes, which leaves remainders after blocks of even
    // length.
    const int32_t rows = 5, cols = 301, outs = 19;
    Matrix<int16_t> in, w;
    in.Resize(rows, cols);
    w.Resize(outs, cols);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) in.Row(r)[c] = static_cast<int16_t>(small(rng));
    for (int32_t r = 0; r < outs; ++r)
        for (int32_t c = 0; c < cols; ++c) w.Row(r)[c] = static_cast<int16_t>(small(rng));
    Matrix<int32_t> out;
    out.Resize(rows, outs);
    AddMatMat(out, in, w, 0, 0);
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < outs; ++j) {
            int64_t s = 0;
            for (int32_t c = 0; c < cols; ++c) s += int64_t{in.Row(i)[c]} * w.Row(j)[c];
            // The value range alone does not guarantee this: 301 × 300 × 300 is about 27 million
            // and 2^24 about 16.8 million. Random signs keep the sums much smaller, and the
            // assertion confirms it for this seed before an exact comparison is made.
            ASSERT_LT(std::llabs(s), int64_t{1} << 24);  // exact through float
            EXPECT_EQ(out.Row(i)[j], s) << i << "," << j;
        }
}

TEST(NnetInt16KernelsTest, PositionMaskedProduct) {
    const Matrix<int16_t> in = int16_matrix({{1, 2}}, 2.0f);
    const Matrix<int16_t> w = int16_matrix({{1, 1}, {2, 2}, {3, 3}}, 4.0f);
    Matrix<int32_t> dst = int32_matrix({{-1, -1, -1}}, 1.0f);
    const int32_t none[3] = {0, 0, 0};
    // Even with no column selected the magnitude changes to 2 × 4 = 8. The −1 entries keep their
    // integers but now stand for a different real value, so unselected columns must not be read as
    // results.
    AddMatMat(dst, in, w, 0, 0, none);
    EXPECT_EQ(dst.Row(0)[0], -1);
    EXPECT_EQ(dst.Row(0)[2], -1);
    EXPECT_EQ(dst.Mag(), 8.0f);
    // A mask entry of 5 selects just as 1 does; what counts is being nonzero. The selected results
    // are 1 + 2 = 3 and 3 + 6 = 9.
    const int32_t some[3] = {1, 0, 5};
    AddMatMat(dst, in, w, 0, 0, some);
    EXPECT_EQ(dst.Row(0)[0], 3);
    EXPECT_EQ(dst.Row(0)[1], -1);
    EXPECT_EQ(dst.Row(0)[2], 9);
    // Accumulating under a mask is refused, so a masked call has to pass beta 0.
    expect_nnet_error([&] { AddMatMat(dst, in, w, 1, 0, some); }, "beta == 0");
}

TEST(NnetInt16KernelsTest, ShapeChecksNameTheirCondition) {
    Matrix<int16_t> a23, b43, b42;
    a23.Resize(2, 3);
    b43.Resize(4, 3);
    b42.Resize(4, 2);
    // The element types choose the overload: d24 and its neighbours are 32-bit destinations, a22 a
    // 16-bit one and f22 the float one for log-softmax. Some conditions therefore appear twice
    // below, once for each overload.
    Matrix<int32_t> d24, d34, d25, d23, d33;
    d24.Resize(2, 4);
    d34.Resize(3, 4);
    d25.Resize(2, 5);
    d23.Resize(2, 3);
    d33.Resize(3, 3);
    Matrix<int32_t> i23;
    i23.Resize(2, 3);
    Matrix<int16_t> a22;
    a22.Resize(2, 2);
    Vector<int32_t> v2;
    v2.Resize(2);
    Vector<int16_t> s2;
    s2.Resize(2);
    Matrix<float> f23;
    f23.Resize(2, 3);
    Matrix<float> f22;
    f22.Resize(2, 2);
    // The lambdas hold references to the matrices above and run in the loop at the end.
    struct Case {
        std::function<void()> call;
        std::string condition;
    };
    const std::vector<Case> cases = {
        {[&] { AddMatMat(d24, a23, b42, 0, 0); }, "v1.NumCols() == v2.NumCols()"},
        {[&] { AddMatMat(d34, a23, b43, 0, 0); }, "dst.NumRows() == v1.NumRows()"},
        {[&] { AddMatMat(d25, a23, b43, 0, 0); }, "dst.NumCols() == v2.NumRows()"},
        {[&] { AddMatMatDiagVec(d23, i23, v2, 0, 0); }, "m1.NumCols() == v2.Dim()"},
        {[&] { AddMatMatDiagVec(d33, a22, s2, 0, 0); }, "dst.NumRows() == m1.NumRows() && dst.NumCols() == v2.Dim()"},
        {[&] { AddMatMatElements(d23, a23, a22, 0, 0); },
         "v1.NumCols() == v2.NumCols() && v1.NumRows() == v2.NumRows()"},
        {[&] { AddMatMatElements(d33, i23, i23, 0, 0); },
         "v1.NumRows() == dst.NumRows() && dst.NumCols() == v1.NumCols()"},
        {[&] { ApplySigmoid(a22, i23); }, "src.NumRows() == dst.NumRows() && src.NumCols() == dst.NumCols()"},
        {[&] { ApplySigmoid(d33, i23); }, "src.NumRows() == dst.NumRows() && src.NumCols() == dst.NumCols()"},
        {[&] { ApplyTanh(a22, i23); }, "src.NumRows() == dst.NumRows() && src.NumCols() == dst.NumCols()"},
        {[&] { ApplySoftmax(f22, i23); }, "src.NumRows() == dst.NumRows() && src.NumCols() == dst.NumCols()"},
    };
    for (const Case& k : cases) expect_nnet_error(k.call, k.condition);
}

TEST(NnetInt16KernelsTest, BiasBroadcastFollowsTheVectorsMagnitude) {
    Vector<int32_t> bias;
    // Set before Resize, so the test also relies on resizing to leave the magnitude alone.
    bias.SetMag(4.0f);
    bias.Resize(2);
    bias.Data()[0] = 10;
    bias.Data()[1] = INT_MAX;
    // dst at magnitude 8 → 4: 6 → 3, 1 → 0.5 → 1; then wrapping adds.
    Matrix<int32_t> dst = int32_matrix({{6, 1}}, 8.0f);
    // The vector decides the magnitude here: dst is converted to 4 before the addition. Rounding
    // is half away from zero, so 0.5 becomes 1, and that 1 is what tips INT_MAX over.
    AddVecToRows(dst, bias, 1);
    EXPECT_EQ(dst.Mag(), 4.0f);
    EXPECT_EQ(dst.Row(0)[0], 13);
    EXPECT_EQ(dst.Row(0)[1], INT_MIN);  // INT_MAX + 1 wraps
    Matrix<int32_t> narrow = int32_matrix({{1, 2, 3}}, 4.0f);
    // The error is caught inside the capture, so the text printed before it can be inspected. It
    // gives the 3 columns of dst and then the 2 elements of the vector.
    const std::string out = captured_stdout([&] { expect_nnet_error([&] { AddVecToRows(narrow, bias, 1); }, "v.Dim() == dst.NumCols()"); });
    EXPECT_NE(out.find(":dst 3 2\n"), std::string::npos) << out;
}

TEST(NnetInt16KernelsTest, FourArgumentBroadcastRequantisesTheVector) {
    Vector<int32_t> bias;
    bias.SetMag(2.0f);
    bias.Resize(2);
    bias.Data()[0] = 3;   // × 6 / 2 = 9
    bias.Data()[1] = -1;  // −3
    const Matrix<int32_t> src = int32_matrix({{1, 2}, {3, 4}}, 6.0f);
    Matrix<int32_t> dst;
    // Here src sets the magnitude and the vector is converted in place, so a caller finds bias
    // changed afterwards. The empty dst is sized by the call.
    AddVecToRows(dst, src, bias, 2);
    EXPECT_EQ(dst.NumRows(), 2);
    EXPECT_EQ(dst.Mag(), 6.0f);
    EXPECT_EQ(bias.Mag(), 6.0f);
    EXPECT_EQ(bias.Data()[0], 9);
    // The last argument multiplies the converted vector: 1 + 2 × 9 = 19 and 4 + 2 × (−3) = −2.
    EXPECT_EQ(dst.Row(0)[0], 19);
    EXPECT_EQ(dst.Row(1)[1], -2);
}

TEST(NnetInt16KernelsTest, DiagonalProducts) {
    // Int32 operands saturate: 2e9 + 2e9 → INT_MAX, −2e9 − 2e9 → INT_MIN.
    Matrix<int32_t> dst = int32_matrix({{2000000000, -2000000000, 5}}, 1.0f);
    const Matrix<int32_t> m = int32_matrix({{1000000, 1000000, 3}}, 1.0f);
    Vector<int32_t> v;
    v.Resize(3);
    v.Data()[0] = 2000;
    v.Data()[1] = -2000;
    v.Data()[2] = 7;
    // Unlike the bias broadcast, which wraps, this sum stops at the limits: 1000000 × 2000 is 2e9,
    // and twice that does not fit. The third column stays in range with 5 + 3 × 7 = 26.
    AddMatMatDiagVec(dst, m, v, 1, 1);
    EXPECT_EQ(dst.Row(0)[0], INT_MAX);
    EXPECT_EQ(dst.Row(0)[1], INT_MIN);
    EXPECT_EQ(dst.Row(0)[2], 26);
    // 16-bit operands: magnitudes 2 and 4 give 8; products exact.
    Matrix<int32_t> d16;
    d16.Resize(1, 2);
    Vector<int16_t> v16;
    v16.SetMag(4.0f);
    v16.Resize(2);
    v16.Data()[0] = -32768;
    v16.Data()[1] = 3;
    AddMatMatDiagVec(d16, int16_matrix({{-32768, -5}}, 2.0f), v16, 0, 0);
    // −32768 squared is 2^30, the largest product of two 16-bit values, and still fits in 32 bits.
    EXPECT_EQ(d16.Row(0)[0], 1073741824);
    EXPECT_EQ(d16.Row(0)[1], -15);
    EXPECT_EQ(d16.Mag(), 8.0f);
}

TEST(NnetInt16KernelsTest, ElementProducts) {
    // Int32: s = 100 / 10 / 5 = 2: (3·2)·4 + 1 = 25, (−3·2)·4 + 0 = −24.
    Matrix<int32_t> dst = int32_matrix({{1, 0}}, 100.0f);
    // Keeping magnitude 100 means each product is scaled by 2 and then added to the old value,
    // which is where the + 1 in 25 comes from.
    AddMatMatElements(dst, int32_matrix({{3, -3}}, 10.0f), int32_matrix({{4, 4}}, 5.0f), 1, 1);
    EXPECT_EQ(dst.Row(0)[0], 25);
    EXPECT_EQ(dst.Row(0)[1], -24);
    // 16-bit, awkward width: both paths through the kernel equal the plain products.
    std::mt19937 rng(5);
    Matrix<int16_t> a, b;
    // 37 columns make four groups of eight and a tail of five.
    a.Resize(3, 37);
    b.Resize(3, 37);
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 37; ++c) {
            // The remainder is unsigned, so it is cast to int before 2000 is subtracted; otherwise
            // small values would wrap. Factors within ±2000 keep products at or below 4 million,
            // which a float holds exactly.
            a.Row(r)[c] = static_cast<int16_t>(static_cast<int>(rng() % 4001) - 2000);
            b.Row(r)[c] = static_cast<int16_t>(static_cast<int>(rng() % 4001) - 2000);
        }
    Matrix<int32_t> out;
    out.Resize(3, 37);
    AddMatMatElements(out, a, b, 0, 0);
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 37; ++c) ASSERT_EQ(out.Row(r)[c], int32_t{a.Row(r)[c]} * b.Row(r)[c]);
}

TEST(NnetInt16KernelsTest, RequantiserClampsOneStepInside) {
    const Matrix<int32_t> src = int32_matrix({{32768, 40000, -32769, 32767, -32768, 0}}, 1.0f);
    Matrix<int16_t> dst;
    int32_t reports = 0;
    // Equal source and target give a factor of 1, so the inputs meet the clamp unchanged.
    const std::string out = captured_stdout([&] { LinearQuantize(dst, src, 1.0f, 1.0f); });
    for (size_t p = out.find("error linearquantize"); p != std::string::npos; p = out.find("error linearquantize", p + 1))
        ++reports;
    const int16_t want[6] = {32766, 32766, -32767, 32767, -32768, 0};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(dst.Row(0)[c], want[c]) << c;
    // One message per clamped value: 32768, 40000 and −32769. The two limits themselves are
    // neither altered nor reported.
    EXPECT_EQ(reports, 3) << out;
    EXPECT_EQ(dst.Mag(), 1.0f);
}

TEST(NnetInt16KernelsTest, RequantiserMapsLargestToTarget) {
    // from = MaxAbs = 4096 at magnitude 512, to 2048: r = 0.5, magnitude 256.
    const Matrix<int32_t> src = int32_matrix({{4096, -4096, 3, -3, 1}}, 512.0f);
    Matrix<int16_t> dst;
    // Empty output shows that nothing was clamped. The largest value lands on 2048, well inside 16
    // bits, and 3 × 0.5 = 1.5 rounds away from zero to 2.
    EXPECT_EQ(captured_stdout([&] { LinearQuantize(dst, src, static_cast<float>(src.MaxAbs()), 2048.0f); }), "");
    const int16_t want[5] = {2048, -2048, 2, -2, 1};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(dst.Row(0)[c], want[c]) << c;
    EXPECT_EQ(dst.Mag(), 256.0f);
}

TEST(NnetInt16KernelsTest, AllZeroSourceQuantisesToZerosAndAddsNothing) {
    const Matrix<int32_t> zeros = int32_matrix({{0, 0, 0}}, 4096.0f);
    Matrix<int16_t> q;
    // The largest absolute value is 0, so the ratio of target to source would be 2048 / 0. The
    // result still has to be zeros, with no message.
    EXPECT_EQ(captured_stdout([&] { LinearQuantize(q, zeros, static_cast<float>(zeros.MaxAbs()), 2048.0f); }), "");
    for (int c = 0; c < 3; ++c) EXPECT_EQ(q.Row(0)[c], 0);
    // The magnitude matters although the contents are zero: the product below divides by it, and 0
    // or infinity there could turn a sum of zeros into NaN and spoil the 41 already in dst.
    EXPECT_TRUE(std::isfinite(q.Mag()));
    EXPECT_GT(q.Mag(), 0.0f);
    Matrix<int32_t> dst = int32_matrix({{41}}, 2048.0f);
    AddMatMat(dst, q, int16_matrix({{5, 6, 7}}, 64.0f), 1, 1);
    EXPECT_EQ(dst.Row(0)[0], 41);
    EXPECT_EQ(dst.Mag(), 2048.0f);
}

TEST(NnetInt16KernelsTest, SigmoidAndTanhInFixedPoint) {
    // Real values 0, 1, −1, 0.5, −0.5, 10.5, −10.5, 40, −40 at magnitude 2.
    const Matrix<int32_t> src = int32_matrix({{0, 2, -2, 1, -1, 21, -21, 80, -80}}, 2.0f);
    Matrix<int16_t> sig16;
    sig16.Resize(1, 9);
    Matrix<int32_t> sig32;
    sig32.Resize(1, 9);
    Matrix<int16_t> th;
    th.Resize(1, 9);
    ApplySigmoid(sig16, src);
    ApplySigmoid(sig32, src);
    ApplyTanh(th, src);
    // 2048 / (1 + e^−x) and 2048 · tanh(x), truncated; worked out in double.
    const int want_sig[9] = {1024, 1497, 550, 1274, 773, 2047, 0, 2048, 0};
    const int want_tanh[9] = {0, 1559, -1559, 946, -946, 2048, -2048, 2048, -2048};
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(sig16.Row(0)[c], want_sig[c]) << c;
        EXPECT_EQ(sig32.Row(0)[c], want_sig[c]) << c;
        EXPECT_EQ(th.Row(0)[c], want_tanh[c]) << c;
    }
    // The activations set the output magnitude themselves; it does not depend on the 2 of the
    // source.
    EXPECT_EQ(sig16.Mag(), 2048.0f);
    EXPECT_EQ(sig32.Mag(), 2048.0f);
    EXPECT_EQ(th.Mag(), 2048.0f);
}

// Double-precision log-softmax of one non-empty row. Subtracting the maximum first makes the
// largest term e^0 = 1, so the sum is at least 1 and its logarithm is finite even for inputs
// around −200.
std::vector<double> log_softmax_reference(const std::vector<double>& x) {
    double m = x[0];
    for (double v : x) m = std::max(m, v);
    double s = 0;
    for (double v : x) s += std::exp(v - m);
    std::vector<double> out;
    for (double v : x) out.push_back(v - m - std::log(s));
    return out;
}

TEST(NnetInt16KernelsTest, LogSoftmaxOfRealValues) {
    const float mag = 1024.0f;
    const std::vector<std::vector<int32_t>> rows = {
        {0, 0, 0, 0},                             // equal: −ln 4 each
        {1024, -2048, 3072, 512},                 // ordinary row
        {-1024, -2048, -512, -3072},              // entirely below zero, not shifted
        {-204800, -205824, -203776, -210000},     // around −200: every e^x underflows
    };
    Matrix<int32_t> src;
    src.Resize(4, 4);
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c) src.Row(r)[c] = rows[r][c];
    src.SetMag(mag);
    Matrix<float> dst;
    dst.Resize(4, 4);
    // An arbitrary mark: the call has to leave the magnitude of dst as it found it, since the
    // results are real values in float.
    dst.SetMag(3.0f);
    ApplySoftmax(dst, src);
    EXPECT_EQ(dst.Mag(), 3.0f);
    for (int32_t r = 0; r < 4; ++r) {
        std::vector<double> real;
        // Dividing by 1024 recovers the real inputs, so −204800 becomes −200 and 3072 becomes 3.
        for (int32_t v : rows[r]) real.push_back(v / static_cast<double>(mag));
        const auto want = log_softmax_reference(real);
        for (int32_t c = 0; c < 4; ++c) {
            ASSERT_TRUE(std::isfinite(dst.Row(r)[c])) << r << "," << c;
            EXPECT_NEAR(dst.Row(r)[c], want[c], 1e-5) << r << "," << c;
        }
    }
    EXPECT_NEAR(dst.Row(0)[2], -std::log(4.0), 1e-6);
    // Row 1 has a positive maximum of 3072, so a shift written back would have left 1024 − 3072 =
    // −2048 here, as the float version does with its source.
    EXPECT_EQ(src.Row(1)[0], 1024);  // the source is not modified
}

}  // namespace
}  // namespace yk_decoder
