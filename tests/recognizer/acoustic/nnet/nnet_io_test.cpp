/*
 * Runs the network stream readers and writers on in-memory streams, in binary and in text form.
 * Binary input comes from the test support's own byte builder, so a reader is checked without
 * relying on the library's writer, whose output is then compared with those same bytes. Refused
 * input shows up as a false return plus a message, which the tests capture from stdout and search
 * for a fragment. Reads consume the stream, so they must follow the order in which the fields were
 * written.
 */
#include "recognizer/acoustic/nnet/nnet_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "tests/support/nnet_checks.h"
#include "tests/support/nnet_files.h"

namespace yk_decoder {
namespace {

TEST(NnetIoTest, BinaryNumbersAndTokens) {
    std::istringstream in(yk_test::NetBytes().token("<CellDim>").i32(-7).f32(0.25f).token("next").s);
    ASSERT_TRUE(ExpectToken(in, true, "<CellDim>"));
    int32_t i = 0;
    float f = 0.0f;
    ASSERT_TRUE(ReadBasicType(in, true, &i));
    ASSERT_TRUE(ReadBasicType(in, true, &f));
    EXPECT_EQ(i, -7);
    EXPECT_EQ(f, 0.25f);
    // Peeking leaves the 'n' in the stream; the ReadToken below still returns all of "next".
    EXPECT_EQ(PeekToken(in, true), 'n');
    std::string token;
    ASSERT_TRUE(ReadToken(in, true, &token));
    EXPECT_EQ(token, "next");
    EXPECT_EQ(Peek(in, true), std::char_traits<char>::eof());

    std::istringstream marker("<Softmax> ");
    EXPECT_EQ(PeekToken(marker, true), 'S');  // looks past '<' without consuming it
    EXPECT_EQ(Peek(marker, true), '<');

    std::ostringstream os;
    WriteToken(os, true, "FV");
    WriteBasicType(os, true, int32_t{3});
    EXPECT_EQ(os.str(), yk_test::NetBytes().token("FV").i32(3).s);
    // A null destination is checked through expect_nnet_error, not through a false return like bad
    // input.
    yk_test::expect_nnet_error([] { std::istringstream s("x "); ReadToken(s, true, nullptr); }, "str != NULL");
}

TEST(NnetIoTest, NumberAndTokenFailuresAreReported) {
    // The first byte gives the integer's size: 2 does not fit an int32_t, while 4 fits but only
    // two of the four bytes follow. The explicit length 3 keeps the trailing zero byte, where a
    // plain literal would end early.
    const struct {
        std::string bytes, message;
    } cases[] = {
        {"", "ReadBasicType: encountered end of stream."},
        {std::string("\x02\x01\x00", 3), "ReadBasicType: did not get expected integer type, 2 vs. 4."},
        {std::string("\x04\x01\x00", 3), "Read failure in ReadBasicType, file position is"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.bytes);
        int32_t v = 0;
        // Starts as true so that the check below fails unless the call really stores false.
        bool ok = true;
        const std::string said = yk_test::captured_stdout([&] { ok = ReadBasicType(in, true, &v); });
        EXPECT_FALSE(ok);
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
    }
    std::istringstream in("<Wrong> ");
    const std::string said = yk_test::captured_stdout([&] { EXPECT_FALSE(ExpectToken(in, true, "<Right>")); });
    EXPECT_NE(said.find("Expected token \"<Right>\", got instead \"<Wrong>\"."), std::string::npos);
}

TEST(NnetIoTest, BinaryMatrixAndVector) {
    const std::string bytes = yk_test::NetBytes().matrix(2, 3, {1, 2, 3, 4, 5, 6}).vec({7, 8}).s;
    // Matrix and vector share one stream, so a matrix read that took too many or too few bytes
    // would spoil the vector after it.
    std::istringstream in(bytes);
    Matrix<float> m;
    Vector<float> v;
    ASSERT_TRUE(ReadMatrix(in, true, m));
    ASSERT_TRUE(ReadVec(in, true, v));
    EXPECT_EQ(m.NumRows(), 2);
    EXPECT_EQ(m.NumCols(), 3);
    // Values are stored row by row: row 1, column 2 of a 2 by 3 matrix is index 1 * 3 + 2 = 5, the
    // sixth value.
    EXPECT_EQ(m.Row(1)[2], 6.0f);
    EXPECT_EQ(v.Dim(), 2);
    EXPECT_EQ(v.Data()[1], 8.0f);
    // The library's writers give the same bytes.
    std::ostringstream os;
    WriteMatrix(os, true, m);
    WriteVec(os, true, v);
    EXPECT_EQ(os.str(), bytes);
}

TEST(NnetIoTest, TextMatrices) {
    // Rows end at a semicolon or a newline, and a newline right after the bracket adds no empty
    // row. NaN and infinity are reported yet accepted. In "[ 1 2 ; 3 ]" row 1, counted from zero,
    // has 1 column against 2 in the first.
    const struct {
        const char* text;
        bool ok;
        int rows, cols;
        std::string message;
    } cases[] = {
        {"[ 1 2 ; 3 4 ]", true, 2, 2, ""},
        {"[\n 1 2\n 3 4 ]\n", true, 2, 2, ""},
        {"[]", true, 0, 0, ""},
        {"[ 1 nan ]", true, 1, 2, "Reading NaN value into matrix."},
        {"[ inf -1 ]", true, 1, 2, "Reading infinite value into matrix."},
        {"[ 1 2 ; 3 ]", false, 0, 0, "Matrix has inconsistent #cols: 1 vs.2 (processing row1)"},
        {"[ 1 two ]", false, 0, 0, "Expecting numeric matrix data, got two"},
        {"( 1 )", false, 0, 0, ": Expected \"[\", got \"(\""},
        {"[ 1 2", false, 0, 0, "Got EOF while reading matrix data"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        Matrix<float> m;
        bool ok = !c.ok;
        const std::string said = yk_test::captured_stdout([&] { ok = ReadMatrix(in, false, m); });
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(m.NumRows(), c.rows) << c.text;
            EXPECT_EQ(m.NumCols(), c.cols) << c.text;
        } else {
            EXPECT_NE(said.find("failed to read matrix"), std::string::npos) << c.text;
        }
        // An empty message is found in any text, so rows without one pass here whatever was
        // printed.
        EXPECT_NE(said.find(c.message), std::string::npos) << c.text << ": " << said;
    }
    // The NaN must reach its own cell and leave the row after it intact.
    std::istringstream in("[ 1 nan ; 3 4 ]");
    Matrix<float> m;
    yk_test::captured_stdout([&] { ASSERT_TRUE(ReadMatrix(in, false, m)); });
    EXPECT_TRUE(std::isnan(m.Row(0)[1]));
    EXPECT_EQ(m.Row(1)[0], 3.0f);
}

TEST(NnetIoTest, TextVectors) {
    // Unlike in a matrix, a newline between numbers is an error here, and so is a comma.
    const struct {
        const char* text;
        bool ok;
        int dim;
        std::string message;
    } cases[] = {
        {"[ 1 2 3 ]", true, 3, ""},
        {"[]", true, 0, ""},
        {"[ 1 2\n 3 ]", false, 0, "Newline found while reading vector (maybe it's a matrix?)"},
        {"[ 1 x ]", false, 0, "Expecting numeric vector data, got x"},
        {"[ 1,2 ]", false, 0, "Expected whitespace after number."},
        {"", false, 0, "EOF while trying to read vector."},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        Vector<float> v;
        // Starts opposite to the expected result, so a call that stored nothing would fail the
        // check.
        bool ok = !c.ok;
        const std::string said = yk_test::captured_stdout([&] { ok = ReadVec(in, false, v); });
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v.Dim(), c.dim);
        } else {
            EXPECT_NE(said.find("bad bad bad bad bad"), std::string::npos) << c.text;
        }
        EXPECT_NE(said.find(c.message), std::string::npos) << c.text << ": " << said;
    }
}

TEST(NnetIoTest, PriorLayoutIsPlainIntegersThenFloats) {
    std::istringstream in(yk_test::prior_file({-0.5f, -1.5f, -2.5f}));
    Matrix<float> m;
    // There is no binary flag here, and three prior values come back as a single row of three
    // columns.
    ASSERT_TRUE(ReadMatrix2(in, m));
    EXPECT_EQ(m.NumRows(), 1);
    EXPECT_EQ(m.NumCols(), 3);
    EXPECT_EQ(m.Row(0)[2], -2.5f);
    std::ostringstream os;
    WriteMatrix2(os, m);
    EXPECT_EQ(os.str(), yk_test::prior_file({-0.5f, -1.5f, -2.5f}));
}

}  // namespace
}  // namespace yk_decoder
