/*
 * Pins the storage rules of Matrix, which the quantising and view helpers build on. An owner
 * allocates rows padded to 16 bytes and reuses its storage when it shrinks and grows back, while a
 * view, built with the argument true, borrows a pointer and gets its shape from SetData, SetRows
 * and SetCols. Elements are stored values, and the magnitude kept beside them is the factor
 * between stored and real. Resize reports a bad request on stdout and leaves the matrix as it was,
 * whereas bad indexes and bad setter calls fail with the text of the broken condition.
 */
#include "recognizer/acoustic/nnet/matrix.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/nnet_checks.h"

namespace yk_decoder {
namespace {

using yk_test::captured_stdout;
using yk_test::expect_nnet_error;

// Gives each cell a value that names its place, so a moved row or a wrong stride shows up at once:
// row 3, column 2 holds 302. This stays unique below 100 columns.
template <typename T>
void fill_sequence(Matrix<T>& m) {
    for (int32_t r = 0; r < m.NumRows(); ++r)
        for (int32_t c = 0; c < m.NumCols(); ++c) m.Row(r)[c] = static_cast<T>(r * 100 + c);
}

TEST(NnetMatrixTest, StrideIsColumnsRoundedToSixteenBytes) {
    struct Case {
        int32_t cols, float_stride, int32_stride, int16_stride;
    };
    // Sixteen bytes hold 4 floats or int32 values but 8 int16 values. For 17 columns, 68 bytes of
    // float round up to 80, a stride of 20, and 34 bytes of int16 round up to 48, a stride of 24.
    const Case cases[] = {{1, 4, 4, 8}, {3, 4, 4, 8}, {4, 4, 4, 8}, {5, 8, 8, 8}, {8, 8, 8, 8}, {9, 12, 12, 16}, {17, 20, 20, 24}};
    for (const Case& k : cases) {
        Matrix<float> f;
        Matrix<int32_t> i;
        Matrix<int16_t> s;
        f.Resize(2, k.cols);
        i.Resize(2, k.cols);
        s.Resize(2, k.cols);
        EXPECT_EQ(f.Stride(), k.float_stride) << k.cols;
        EXPECT_EQ(i.Stride(), k.int32_stride) << k.cols;
        EXPECT_EQ(s.Stride(), k.int16_stride) << k.cols;
    }
}

TEST(NnetMatrixTest, ShrinkingAndGrowingBackKeepStorageStrideAndRows) {
    Matrix<int32_t> m;
    m.Resize(10, 7);
    fill_sequence(m);
    int32_t* storage = m.Data();
    EXPECT_EQ(m.Stride(), 8);
    // A fresh 3-column matrix would have a stride of 4. Keeping 8 leaves every row where it was,
    // which is why row 3 still reads 302 and row 9 comes back intact afterwards.
    m.Resize(4, 3);
    EXPECT_EQ(m.Data(), storage);
    EXPECT_EQ(m.Stride(), 8);
    EXPECT_EQ(m.Row(3)[2], 302);
    m.Resize(10, 7);
    EXPECT_EQ(m.Data(), storage);
    EXPECT_EQ(m.Row(9)[6], 906);
    // One row more than the storage holds: fresh storage of the new shape.
    m.Resize(11, 7);
    EXPECT_EQ(m.NumRows(), 11);
    EXPECT_EQ(m.Stride(), 8);
    fill_sequence(m);
    EXPECT_EQ(m.Row(10)[6], 1006);
    m.SetMag(3.0f);
    m.Resize(2, 2);
    EXPECT_EQ(m.Mag(), 3.0f);
}

TEST(NnetMatrixTest, ResizeFailuresReportAndChangeNothing) {
    Matrix<float> owner;
    owner.Resize(3, 8);
    Matrix<float> view(true);
    view.SetData(owner.Data());
    view.SetRows(3);
    view.SetCols(8, owner.Stride());
    // Asking a view for the shape it already has is accepted silently; only a real change is
    // reported. Callers see no failure beyond the message, so the shape has to be checked
    // afterwards.
    EXPECT_EQ(captured_stdout([&] { view.Resize(3, 8); }), "");
    const std::string moved = captured_stdout([&] { view.Resize(2, 8); });
    EXPECT_NE(moved.find(":sub matrix do not support resize\n"), std::string::npos) << moved;
    EXPECT_EQ(view.NumRows(), 3);
    const std::string negative = captured_stdout([&] { owner.Resize(-1, 4); });
    EXPECT_NE(negative.find(":error row or col\n"), std::string::npos) << negative;
    EXPECT_EQ(owner.NumRows(), 3);
    EXPECT_EQ(owner.NumCols(), 8);
}

TEST(NnetMatrixTest, ZeroColumnsReleasesAndSetZeroThenDoesNothing) {
    Matrix<int16_t> m;
    m.Resize(4, 5);
    // No columns means no storage, so the row count drops to 0 as well, although 4 rows were asked
    // for.
    m.Resize(4, 0);
    EXPECT_EQ(m.Data(), nullptr);
    EXPECT_EQ(m.NumRows(), 0);
    EXPECT_EQ(m.Stride(), 0);
    m.SetZero();
    EXPECT_EQ(m.Data(), nullptr);
}

TEST(NnetMatrixTest, SetZeroOnColumnViewLeavesOtherColumns) {
    Matrix<float> owner;
    owner.Resize(3, 8);
    fill_sequence(owner);
    Matrix<float> view(true);
    view.SetData(owner.Data() + 2);
    view.SetRows(3);
    view.SetCols(3, owner.Stride());
    // The view covers columns 2 to 4 of an 8-column owner. Clearing has to go row by row, because
    // one block from the view's first element would also wipe columns 5 to 7 and the start of the
    // next row.
    view.SetZero();
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 8; ++c)
            EXPECT_EQ(owner(r, c), (c >= 2 && c <= 4) ? 0.0f : static_cast<float>(r * 100 + c)) << r << "," << c;
}

TEST(NnetMatrixTest, OwnerSetZeroClearsPaddingToo) {
    Matrix<int16_t> m;
    m.Resize(2, 3);
    // Three int16 columns have a stride of 8, so 10 of these 16 elements are padding, out of reach
    // of a loop over the columns.
    for (int32_t i = 0; i < 2 * m.Stride(); ++i) m.Data()[i] = 7;
    m.SetZero();
    for (int32_t i = 0; i < 2 * m.Stride(); ++i) EXPECT_EQ(m.Data()[i], 0) << i;
}

TEST(NnetMatrixTest, FloorAndCeilingAreScaledByMagnitude) {
    Matrix<int32_t> m;
    m.Resize(1, 5);
    m.SetMag(2048.0f);
    // The limits are real values and are multiplied by the magnitude before they are compared: 50
    // × 2048 = 102400. The input has values beyond, exactly on and inside both limits.
    const int32_t in[5] = {-200000, -102400, -1, 102400, 200000};
    for (int c = 0; c < 5; ++c) m.Row(0)[c] = in[c];
    m.ApplyFloor(-50.0f);
    m.ApplyCeil(50.0f);
    const int32_t want[5] = {-102400, -102400, -1, 102400, 102400};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(m.Row(0)[c], want[c]) << c;

    Matrix<float> f;
    f.Resize(1, 3);
    f.SetMag(2.0f);
    f(0, 0) = -9.0f;
    f(0, 1) = 0.5f;
    f(0, 2) = 9.0f;
    f.ApplyFloor(-1.5f);
    f.ApplyCeil(1.5f);
    EXPECT_EQ(f(0, 0), -3.0f);
    EXPECT_EQ(f(0, 1), 0.5f);
    EXPECT_EQ(f(0, 2), 3.0f);
}

TEST(NnetMatrixTest, MaxAbsSkipsUnrepresentableMinimumAndPadding) {
    Matrix<int32_t> m;
    EXPECT_EQ(m.MaxAbs(), 0);
    m.Resize(2, 3);
    for (int32_t i = 0; i < 2 * m.Stride(); ++i) m.Data()[i] = 999999;  // padding too
    // INT_MIN has no positive counterpart in int32_t, so it is left out and −70 supplies the
    // result. The 999999 left in the padding must not count either.
    const int32_t v[2][3] = {{5, -70, INT_MIN}, {3, 69, -2}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) m.Row(r)[c] = v[r][c];
    EXPECT_EQ(m.MaxAbs(), 70);

    Matrix<float> f;
    f.Resize(1, 3);
    f(0, 0) = 1.25f;
    f(0, 1) = -4.5f;
    f(0, 2) = 4.0f;
    EXPECT_EQ(f.MaxAbs(), 4.5f);
}

TEST(NnetMatrixTest, RowOutsideTheShapeReportsThenFails) {
    Matrix<int32_t> m;
    m.Resize(3, 2);
    // The message gives the requested index and then the number of rows. The capture encloses the
    // failure check because the text is printed before the call fails.
    std::string out = captured_stdout([&] { expect_nnet_error([&] { m.Row(3); }, "idx < rows_ && idx >= 0"); });
    EXPECT_NE(out.find(":idx 3 3\n"), std::string::npos) << out;
    out = captured_stdout([&] { expect_nnet_error([&] { m.Row(-1); }, "idx < rows_ && idx >= 0"); });
    EXPECT_NE(out.find(":idx -1 3\n"), std::string::npos) << out;

    Matrix<float> f;
    f.Resize(2, 2);
    // With 2 columns and a stride of 4, column 2 lies in the padding: the memory exists, so only
    // this check catches the mistake.
    expect_nnet_error([&] { f(0, 2); }, "r >= 0 && r < rows_ && c >= 0 && c < cols_");
    expect_nnet_error([&] { f(2, 0); }, "r >= 0 && r < rows_ && c >= 0 && c < cols_");
}

TEST(NnetMatrixTest, ViewSettersRejectOwnersAndBadSizes) {
    Matrix<int16_t> owner;
    owner.Resize(2, 2);
    Matrix<int16_t> view(true);
    expect_nnet_error([&] { owner.SetRows(2); }, "issub_ == true && row > 0");
    expect_nnet_error([&] { view.SetRows(0); }, "issub_ == true && row > 0");
    expect_nnet_error([&] { owner.SetCols(2, 8); }, "issub_ == true && col > 0 && stride > 0");
    expect_nnet_error([&] { view.SetCols(2, 0); }, "issub_ == true && col > 0 && stride > 0");
    expect_nnet_error([&] { owner.SetStride(8); }, "issub_ == true && stride > 0");
    expect_nnet_error([&] { view.SetStride(-8); }, "issub_ == true && stride > 0");
    // Even the owner's own pointer is refused: the test is on the kind of matrix, not on the value
    // passed.
    expect_nnet_error([&] { owner.SetData(owner.Data()); }, "issub_ == true && data != 0");
    expect_nnet_error([&] { view.SetData(nullptr); }, "issub_ == true && data != 0");
}

TEST(NnetMatrixTest, CopyFromMatDeepCopiesForOwnersAndRepointsViews) {
    Matrix<float> src;
    src.Resize(3, 5);
    fill_sequence(src);
    src.SetMag(7.0f);

    Matrix<float> owner;
    owner.Resize(1, 1);
    owner.CopyFromMat(src);
    EXPECT_EQ(owner.NumRows(), 3);
    EXPECT_EQ(owner.NumCols(), 5);
    EXPECT_EQ(owner.Stride(), 8);
    EXPECT_EQ(owner.Mag(), 7.0f);
    EXPECT_NE(owner.Data(), src.Data());
    // Changing the source after the copy tells the two cases apart: the owner keeps 204, while the
    // view made below reads −1.
    src(2, 4) = -1.0f;
    EXPECT_EQ(owner(2, 4), 204.0f);

    Matrix<float> view(true);
    view.CopyFromMat(src);
    EXPECT_EQ(view.Data(), src.Data());
    EXPECT_EQ(view(2, 4), -1.0f);
    EXPECT_EQ(view.Mag(), 7.0f);

    // Copying from a view of one's own storage must read before the storage goes.
    Matrix<float> part(true);
    part.SetData(src.Row(1));
    part.SetRows(2);
    part.SetCols(5, src.Stride());
    src.CopyFromMat(part);
    // Old rows 1 and 2 are now rows 0 and 1, so 103 comes from (1, 3) and −1 from (2, 4). The view
    // part is not read again, since its pointer belongs to the earlier storage.
    EXPECT_EQ(src.NumRows(), 2);
    EXPECT_EQ(src(0, 3), 103.0f);
    EXPECT_EQ(src(1, 4), -1.0f);
}

TEST(NnetMatrixTest, ReleaseKeepsMagnitudeAndKind) {
    Matrix<int32_t> m;
    m.Resize(2, 2);
    m.SetMag(5.0f);
    m.Release();
    EXPECT_EQ(m.Data(), nullptr);
    EXPECT_EQ(m.NumRows(), 0);
    EXPECT_EQ(m.Mag(), 5.0f);
    EXPECT_FALSE(m.IsSub());

    // An array on the stack, which must not be freed; releasing the view clears its shape but
    // leaves the pointer in place.
    int32_t borrowed[4] = {1, 2, 3, 4};
    Matrix<int32_t> view(true);
    view.SetData(borrowed);
    view.SetRows(1);
    view.SetCols(4, 4);
    view.Release();
    EXPECT_EQ(view.Data(), borrowed);  // never freed by the view
    EXPECT_EQ(view.NumCols(), 0);
    EXPECT_TRUE(view.IsSub());
}

TEST(NnetMatrixTest, CopiesAreIndependentAndListsOfEmptyMatricesResize) {
    Matrix<int16_t> a;
    a.Resize(2, 3);
    a.SetMag(2048.0f);
    a.SetZero();
    a.Row(1)[2] = 9;
    Matrix<int16_t> b = a;
    a.Row(1)[2] = 1;
    EXPECT_EQ(b.Row(1)[2], 9);
    EXPECT_EQ(b.Mag(), 2048.0f);
    Matrix<int16_t> c;
    c = b;
    EXPECT_NE(c.Data(), b.Data());
    EXPECT_EQ(c.Row(1)[2], 9);

    std::vector<Matrix<int32_t>> per_layer(3);
    per_layer[1].Resize(4, 4);
    // Growing the list may relocate its elements, so a matrix that is already sized has to survive
    // being copied or moved.
    per_layer.resize(10);
    EXPECT_EQ(per_layer[1].NumRows(), 4);
    EXPECT_EQ(per_layer[9].Data(), nullptr);

    Matrix<int8_t> bytes;
    EXPECT_EQ(bytes.NumRows(), 0);
    EXPECT_EQ(bytes.Mag(), 1.0f);
}

}  // namespace
}  // namespace yk_decoder
