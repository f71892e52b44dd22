/*
 * Checks the helpers that convert matrices and vectors between number formats and those that cut
 * views or copy rows. LinearQuantize(dst, src, a, b) multiplies stored values by b / a and the
 * source magnitude by the same factor, so stored value over magnitude still gives the real value;
 * the tests follow this through rounding, saturation, zero and tiny sources and in-place use.
 * SetColRange and SetRowRange point a view into the source's storage, while CopyFromMatByRow fills
 * a destination that already has the right shape. CompareMat then compares two matrices by their
 * real values.
 */
#include "recognizer/acoustic/nnet/matrix_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/nnet_checks.h"

namespace yk_decoder {
namespace {

using yk_test::captured_stdout;
using yk_test::expect_nnet_error;

// Builds a one-row matrix from stored values. The magnitude is only attached, not applied: 3 with
// magnitude 4 stands for the real value 0.75.
template <typename T>
Matrix<T> row_matrix(const std::vector<T>& values, float mag = 1.0f) {
    Matrix<T> m;
    m.Resize(1, static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) m.Row(0)[i] = values[i];
    m.SetMag(mag);
    return m;
}

template <typename T>
std::vector<T> row_values(const Matrix<T>& m, int32_t r = 0) {
    // Stops at NumCols, so that row padding never enters a comparison.
    return std::vector<T>(m.Row(r), m.Row(r) + m.NumCols());
}

TEST(NnetMatrixUtilTest, LargestValueMapsToTargetMagnitude) {
    // 2048 / 1.5 = 1365.33…: 0.5 gives 682.67, stored as 683.
    const Matrix<float> src = row_matrix<float>({1.5f, -0.75f, 0.5f});
    Matrix<int16_t> q16;
    LinearQuantize(q16, src, 1.5f, 2048.0f);
    EXPECT_EQ(row_values(q16), (std::vector<int16_t>{2048, -1024, 683}));
    // Dividing a stored value by this magnitude gives back the real one to within rounding: 683 /
    // 1365.33 is about 0.5002 for the source value 0.5.
    EXPECT_FLOAT_EQ(q16.Mag(), 2048.0f / 1.5f);
    Matrix<int32_t> q32;
    LinearQuantize(q32, src, 1.5f, 2048.0f);
    EXPECT_EQ(row_values(q32), (std::vector<int32_t>{2048, -1024, 683}));
    EXPECT_FLOAT_EQ(q32.Mag(), 2048.0f / 1.5f);
}

TEST(NnetMatrixUtilTest, HalvesRoundAwayFromZeroInEveryForm) {
    // A factor of 1 / 1 leaves only the rounding to test. Rounding halves to even, the usual
    // floating-point default, would turn 2.5 into 2 and 0.5 into 0, so these inputs tell the two
    // rules apart.
    const std::vector<float> in = {2.5f, -2.5f, 0.5f, -0.5f, 1.4999f, -1.4999f, 0.0f};
    const std::vector<int32_t> want = {3, -3, 1, -1, 1, -1, 0};
    Matrix<int16_t> m16;
    LinearQuantize(m16, row_matrix(in), 1.0f, 1.0f);
    Matrix<int32_t> m32;
    LinearQuantize(m32, row_matrix(in), 1.0f, 1.0f);
    Vector<float> vin;
    vin.Resize(static_cast<int32_t>(in.size()));
    for (size_t i = 0; i < in.size(); ++i) vin.Data()[i] = in[i];
    Vector<int32_t> v32;
    LinearQuantize(v32, vin, 1.0f, 1.0f);
    Vector<int16_t> v16;
    LinearQuantize(v16, vin, 1.0f, 1.0f);
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(m16.Row(0)[i], want[i]) << in[i];
        EXPECT_EQ(m32.Row(0)[i], want[i]) << in[i];
        EXPECT_EQ(v32.Data()[i], want[i]) << in[i];
        EXPECT_EQ(v16.Data()[i], want[i]) << in[i];
    }
}

TEST(NnetMatrixUtilTest, Int32RequantisedInPlaceToNewMagnitude) {
    // × 8 / 256: 3.125 → 3, −9.375 → −9, 0.21875 → 0, 16.0 → 16.
    Matrix<int32_t> m = row_matrix<int32_t>({100, -300, 7, 512}, 256.0f);
    // Source and destination are the same object, so each element must be read before it is
    // overwritten, and the old magnitude is needed for the new one: 256 × 8 / 256 = 8.
    LinearQuantize(m, m, 256.0f, 8.0f);
    EXPECT_EQ(row_values(m), (std::vector<int32_t>{3, -9, 0, 16}));
    EXPECT_EQ(m.Mag(), 8.0f);
}

TEST(NnetMatrixUtilTest, VectorFormDividesInDoublePrecision) {
    Vector<int32_t> v;
    // The magnitude is set before the vector is sized and must survive Resize, because the result
    // of 7 is 3 × 7 / 3.
    v.SetMag(3.0f);
    v.Resize(3);
    v.Data()[0] = 10;
    v.Data()[1] = -10;
    v.Data()[2] = 1;
    // (x × 7) / 3: 23.33 → 23, −23.33 → −23, 2.33 → 2; in place.
    LinearQuantize(v, v, 3.0f, 7.0f);
    EXPECT_EQ(v.Data()[0], 23);
    EXPECT_EQ(v.Data()[1], -23);
    EXPECT_EQ(v.Data()[2], 2);
    EXPECT_FLOAT_EQ(v.Mag(), 7.0f);
}

TEST(NnetMatrixUtilTest, FloatFromInt32KeepsFractions) {
    Matrix<float> f;
    // A float destination is not rounded: 3 × 1 / 4 stays 0.75.
    LinearQuantize(f, row_matrix<int32_t>({3, -5}, 4.0f), 4.0f, 1.0f);
    EXPECT_EQ(row_values(f), (std::vector<float>{0.75f, -1.25f}));
    EXPECT_EQ(f.Mag(), 1.0f);
    Matrix<float> g;
    const std::string out = captured_stdout([&] { LinearQuantize2(g, row_matrix<int32_t>({3, -5}, 4.0f), 3.0f, 1.0f); });
    EXPECT_EQ(out, "");  // the re-scaled values agree with the source
    // The divisor 3 differs from the source magnitude 4, so the result keeps a magnitude of 4 / 3.
    // The real values still match: 1 / (4 / 3) = 0.75 = 3 / 4.
    EXPECT_FLOAT_EQ(g.Row(0)[0], 1.0f);
    EXPECT_FLOAT_EQ(g.Row(0)[1], -5.0f / 3.0f);
    EXPECT_FLOAT_EQ(g.Mag(), 4.0f / 3.0f);
}

TEST(NnetMatrixUtilTest, AllZeroSourceGivesZerosWithFiniteMagnitude) {
    const Matrix<float> zeros = row_matrix<float>({0.0f, 0.0f, 0.0f});
    Matrix<int16_t> m16;
    // The largest value of an all-zero source is 0, which cannot be a divisor. The expected
    // magnitudes are those of a divisor of 1: 1 × 2048 here and 5 × 1 for the float form below.
    LinearQuantize(m16, zeros, 0.0f, 2048.0f);
    EXPECT_EQ(row_values(m16), (std::vector<int16_t>{0, 0, 0}));
    EXPECT_EQ(m16.Mag(), 2048.0f);
    Matrix<float> f;
    LinearQuantize(f, row_matrix<int32_t>({0, 0}, 5.0f), 0.0f, 1.0f);
    EXPECT_EQ(row_values(f), (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(f.Mag(), 5.0f);
    Vector<float> vz;
    vz.Resize(2);
    vz.SetZero();
    Vector<int16_t> v16;
    LinearQuantize(v16, vz, 0.0f, 2048.0f);
    EXPECT_EQ(v16.Data()[0], 0);
    EXPECT_EQ(v16.Data()[1], 0);
    EXPECT_TRUE(std::isfinite(v16.Mag()));
}

TEST(NnetMatrixUtilTest, SourceTooSmallForAFloatFactorReadsBackAsItsValues) {
    // 2048 / 1e-39 exceeds the float range: no finite magnitude can carry these values,
    // so they must read back as what they are to within one step, never as 16.
    for (const std::vector<float>& values :
         {std::vector<float>{1e-39f, -5e-40f, 0.0f}, std::vector<float>{-1e-36f, 3e-37f, 1e-45f}}) {
        const Matrix<float> src = row_matrix<float>(values);
        const float a = src.MaxAbs();
        Matrix<int16_t> m16;
        LinearQuantize(m16, src, a, 2048.0f);
        Matrix<int32_t> m32;
        LinearQuantize(m32, src, a, 2048.0f);
        // Checked first because the comparisons below divide by the magnitude; with zero or
        // infinity there they would say nothing about the values.
        ASSERT_TRUE(std::isfinite(m16.Mag()) && m16.Mag() > 0.0f);
        ASSERT_TRUE(std::isfinite(m32.Mag()) && m32.Mag() > 0.0f);
        for (size_t i = 0; i < values.size(); ++i) {
            // One stored step is worth 1 / magnitude in real terms, which is the error allowed.
            // The division is done in double because float has little precision left for numbers
            // this small.
            EXPECT_LE(std::fabs(m16.Row(0)[i] / static_cast<double>(m16.Mag()) - values[i]), 1.0 / m16.Mag()) << i;
            EXPECT_LE(std::fabs(m32.Row(0)[i] / static_cast<double>(m32.Mag()) - values[i]), 1.0 / m32.Mag()) << i;
        }
    }
}

TEST(NnetMatrixUtilTest, OutOfRangeResultsSaturate) {
    Matrix<int16_t> m16;
    // A plain narrowing cast would turn 40000 into −25536, flipping its sign. 32767 is the largest
    // value that fits and must pass unchanged.
    LinearQuantize(m16, row_matrix<float>({40000.0f, -40000.0f, 32767.0f}), 1.0f, 1.0f);
    EXPECT_EQ(row_values(m16), (std::vector<int16_t>{32767, -32768, 32767}));
    Matrix<int32_t> m32;
    LinearQuantize(m32, row_matrix<float>({3e9f, -3e9f}), 1.0f, 1.0f);
    EXPECT_EQ(row_values(m32), (std::vector<int32_t>{INT_MAX, INT_MIN}));
}

TEST(NnetMatrixUtilTest, ViewDestinationOfAnotherShapeIsRejected) {
    Matrix<int32_t> owner;
    owner.Resize(2, 4);
    Matrix<int32_t> view(true);
    SetColRange(view, owner, 0, 2);
    captured_stdout([&] {
        // A view cannot take on the shape of its source, so the 2 × 2 view fails against a 1 × 5
        // row. The outer capture keeps anything printed on the way out of the test log, and its
        // text is not checked.
        expect_nnet_error([&] { LinearQuantize(view, row_matrix<float>({1, 2, 3, 4, 5}), 1.0f, 1.0f); },
                          "dst.NumRows() == src.NumRows() && dst.NumCols() == src.NumCols()");
    });
}

TEST(NnetMatrixUtilTest, ColumnViewSharesSourceStorage) {
    Matrix<float> src;
    src.Resize(3, 8);
    src.SetZero();
    src.SetMag(4.0f);
    Matrix<float> view(true);
    SetColRange(view, src, 2, 3);
    EXPECT_EQ(view.NumRows(), 3);
    EXPECT_EQ(view.NumCols(), 3);
    EXPECT_EQ(view.Stride(), src.Stride());
    EXPECT_EQ(view.Mag(), 4.0f);
    // Indexes in the view count from its first column, 2, so (1, 0) lands on (1, 2) of the source
    // and (2, 2) on (2, 4).
    view(1, 0) = 5.0f;
    view(2, 2) = 6.0f;
    EXPECT_EQ(src(1, 2), 5.0f);
    EXPECT_EQ(src(2, 4), 6.0f);
    // The magnitude is taken once.
    src.SetMag(9.0f);
    EXPECT_EQ(view.Mag(), 4.0f);

    Matrix<int16_t> src16;
    src16.Resize(2, 20);
    Matrix<int16_t> view16(true);
    // A range that ends exactly at the last column is valid: 16 + 4 = 20.
    SetColRange(view16, src16, 16, 4);
    view16.Row(1)[3] = 77;
    EXPECT_EQ(src16.Row(1)[19], 77);
}

TEST(NnetMatrixUtilTest, RowViewCoversTheRange) {
    Matrix<int32_t> src;
    src.Resize(5, 3);
    for (int32_t r = 0; r < 5; ++r)
        for (int32_t c = 0; c < 3; ++c) src.Row(r)[c] = 10 * r + c;
    Matrix<int32_t> view(true);
    SetRowRange(view, src, 1, 3);
    EXPECT_EQ(view.NumRows(), 3);
    EXPECT_EQ(view.NumCols(), 3);
    EXPECT_EQ(view.Row(0)[0], 10);
    EXPECT_EQ(view.Row(2)[2], 32);
    // Clears rows 1 to 3 of the source through the view; rows 0 and 4 on either side must keep
    // their values.
    view.SetZero();
    EXPECT_EQ(src.Row(0)[1], 1);
    EXPECT_EQ(src.Row(3)[1], 0);
    EXPECT_EQ(src.Row(4)[1], 41);
}

TEST(NnetMatrixUtilTest, RangeViewsRejectBadRequests) {
    Matrix<float> src;
    src.Resize(3, 8);
    Matrix<float> owner;
    Matrix<float> view(true);
    Matrix<float> empty;
    const std::string row_range = "r1 >= 0 && r1 < src.NumRows() && r1 + num_rows <= src.NumRows() && num_rows > 0";
    const std::string col_range = "c >= 0 && n > 0 && c + n <= src.NumCols()";
    // Pairs a bad request with the condition it must break. The calls capture the matrices above
    // by reference, so those have to outlive the list.
    struct Case {
        std::function<void()> call;
        std::string condition;
    };
    const std::vector<Case> cases = {
        {[&] { SetColRange(owner, src, 0, 2); }, "dst.IsSub() == true"},
        {[&] { SetRowRange(owner, src, 0, 2); }, "dst.IsSub() == true"},
        {[&] { SetColRange(view, empty, 0, 1); }, "src.NumRows() > 0"},
        {[&] { SetColRange(view, src, 6, 3); }, col_range},
        {[&] { SetColRange(view, src, -1, 2); }, col_range},
        {[&] { SetColRange(view, src, 0, 0); }, col_range},
        {[&] { SetRowRange(view, src, 3, 1); }, row_range},
        {[&] { SetRowRange(view, src, 2, 2); }, row_range},
        {[&] { SetRowRange(view, src, -1, 1); }, row_range},
        {[&] { SetRowRange(view, src, 0, 0); }, row_range},
    };
    // The ranges sit just past the limits: 6 + 3 = 9 of 8 columns, 2 + 2 = 4 of 3 rows, and a
    // start at row 3 of 3. Negative starts and zero counts are refused too.
    for (const Case& k : cases) expect_nnet_error(k.call, k.condition);
}

TEST(NnetMatrixUtilTest, CopyRowsTakesRunAndMagnitude) {
    Matrix<int16_t> src;
    src.Resize(4, 3);
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 3; ++c) src.Row(r)[c] = static_cast<int16_t>(10 * r + c);
    src.SetMag(2048.0f);
    Matrix<int16_t> dst;
    // The destination needs as many rows as are copied, because the copy does not resize it; the
    // next test shows the mismatch being reported.
    dst.Resize(2, 3);
    CopyFromMatByRow(dst, src, 1, 2);
    EXPECT_EQ(row_values(dst, 0), (std::vector<int16_t>{10, 11, 12}));
    EXPECT_EQ(row_values(dst, 1), (std::vector<int16_t>{20, 21, 22}));
    EXPECT_EQ(dst.Mag(), 2048.0f);
}

TEST(NnetMatrixUtilTest, CopyRowsRejectsMismatchesWithoutCopying) {
    Matrix<float> src;
    src.Resize(2, 3);
    src.SetZero();
    Matrix<float> dst;
    dst.Resize(3, 3);
    // The source is all zeros and the destination all nines, so even a partial copy would be
    // visible.
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c) dst(r, c) = 9.0f;
    // Two rows are asked for but the destination has 3; the call only prints and returns. The next
    // call matches the destination but wants 3 rows from a source of 2.
    std::string out = captured_stdout([&] { CopyFromMatByRow(dst, src, 0, 2); });
    EXPECT_NE(out.find(":copy mat from row : row is not equal\n"), std::string::npos) << out;
    out = captured_stdout([&] { CopyFromMatByRow(dst, src, 0, 3); });
    EXPECT_NE(out.find(":copy mat from row error 2 3\n"), std::string::npos) << out;
    Matrix<float> two;
    two.Resize(2, 3);
    two.SetZero();
    two(0, 0) = 9.0f;
    // The count suits both matrices, yet starting at row 1 runs to row 2 of a 2-row source. That
    // is caught by the row index check, which fails instead of just printing.
    captured_stdout([&] { expect_nnet_error([&] { CopyFromMatByRow(two, src, 1, 2); }, "idx < rows_ && idx >= 0"); });
    EXPECT_EQ(two(0, 0), 9.0f);  // nothing copied before the failure
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(dst(r, c), 9.0f);
}

TEST(NnetMatrixUtilTest, VectorMinusMayWriteIntoItsFirstOperand) {
    float a[3] = {5.0f, -1.0f, 0.25f};
    const float b[3] = {1.0f, 1.0f, 0.5f};
    // The output is also the first input, so an element must be read before its result is stored.
    // The values are exact in binary, which allows equality checks.
    vector_minus(a, b, a, 3);
    EXPECT_EQ(a[0], 4.0f);
    EXPECT_EQ(a[1], -2.0f);
    EXPECT_EQ(a[2], -0.25f);
}

TEST(NnetMatrixUtilTest, CompareMatReportsDifferencesAboveATenth) {
    // Real values: 0.5 / 0.5 agree, 1.0 / 1.5 differ, −0.25 / −0.3 agree (0.05).
    const Matrix<int16_t> q = row_matrix<int16_t>({1024, 2048, -512}, 2048.0f);
    const Matrix<int32_t> ref = row_matrix<int32_t>({50, 150, -30}, 100.0f);
    // Starts at a value no count can have, so a result of 1 must come from the call.
    int32_t count = -1;
    const std::string out = captured_stdout([&] { count = CompareMat(q, ref); });
    EXPECT_EQ(count, 1);
    // The message lists row and column, then both stored values, then both real values: 2048 /
    // 2048 = 1 against 150 / 100 = 1.5.
    EXPECT_NE(out.find(":error linearquantize 0 1 2048 150 1 1.5\n"), std::string::npos) << out;
    const Matrix<int32_t> wide = row_matrix<int32_t>({1, 2, 3, 4});
    expect_nnet_error([&] { CompareMat(q, wide); },
                      "mat1.NumRows() == mat2.NumRows() && mat1.NumCols() == mat2.NumCols()");
}

}  // namespace
}  // namespace yk_decoder
