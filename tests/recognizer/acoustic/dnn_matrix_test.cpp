/*
 * Checks the padded matrix and its stream coding. Rows are stored with a stride rounded up to
 * whole 16-byte lanes, while the coded form holds just a column count, a row count and the values.
 * The tests cover when storage is reused, that reading clears the padding, and that bad sizes are
 * refused with the matrix still empty.
 */
#include "recognizer/acoustic/dnn_matrix.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace DX_SR::DNN {
namespace {

// Builds the coded form: columns come before rows, then the values row by row without padding, in
// the machine's byte order.
std::string coded(int32_t cols, int32_t rows, const std::vector<float>& values) {
    std::string s(reinterpret_cast<const char*>(&cols), 4);
    s.append(reinterpret_cast<const char*>(&rows), 4);
    s.append(reinterpret_cast<const char*>(values.data()), values.size() * 4);
    return s;
}

TEST(DnnMatrixTest, StridePadsToWholeLanes) {
    Matrix<float> f;
    Matrix<int32_t> i;
    Matrix<int8_t> b;
    Matrix<uint8_t> u;
    f.resize(2, 3);
    i.resize(2, 3);
    b.resize(2, 3);
    u.resize(2, 17);
    EXPECT_EQ(f.stride(), 4);
    EXPECT_EQ(i.stride(), 4);
    EXPECT_EQ(b.stride(), 16);
    EXPECT_EQ(u.stride(), 32);
}

TEST(DnnMatrixTest, ResizeReusesStorageThatFits) {
    Matrix<float> m;
    m.resize(10, 8);
    float* storage = m.data();
    m.row(4)[5] = 42.0f;
    // Six columns pad to a stride of 8, so 5 × 8 = 40 elements fit in the 80 already held.
    m.resize(5, 6);
    EXPECT_EQ(m.data(), storage);
    EXPECT_EQ(m.stride(), 8);
    EXPECT_EQ(m.rows(), 5);
    EXPECT_EQ(m.cols(), 6);
    EXPECT_EQ(m.row(4)[5], 42.0f);  // contents stay
    m.resize(11, 8);
    EXPECT_EQ(m.rows(), 11);
    EXPECT_EQ(m.stride(), 8);
    m.resize(-1, 2);  // refused
    EXPECT_EQ(m.rows(), 11);
}

TEST(DnnMatrixTest, ReadZeroesThePadding) {
    std::istringstream in(coded(3, 2, {1, 2, 3, 4, 5, 6}));
    Matrix<float> m;
    // Filling the padding with 99 first proves that the zeros found later come from the read and
    // not from a new allocation.
    m.resize(2, 4);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) m.row(r)[c] = 99.0f;
    ASSERT_EQ(read_matrix(in, m), 0);
    EXPECT_EQ(m.cols(), 3);
    EXPECT_EQ(m.rows(), 2);
    EXPECT_EQ(m.row(1)[2], 6.0f);
    EXPECT_EQ(m.row(0)[3], 0.0f);
    EXPECT_EQ(m.row(1)[3], 0.0f);
    std::ostringstream os;
    write_matrix(os, m);
    EXPECT_EQ(os.str(), coded(3, 2, {1, 2, 3, 4, 5, 6}));

    Matrix<float> copy(m);
    EXPECT_NE(copy.data(), m.data());
    EXPECT_EQ(copy.row(1)[1], 5.0f);
}

TEST(DnnMatrixTest, DamagedCodingIsRefusedBeforeAllocating) {
    // A header takes 8 bytes, so 6 are too few. The huge case claims 2^40 values but carries two.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"short header", std::string(6, '\0')},
        {"negative rows", coded(2, -1, {})},
        {"negative cols", coded(-2, 1, {})},
        {"huge", coded(1 << 20, 1 << 20, {1, 2})},
        {"truncated values", coded(2, 2, {1, 2, 3})},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.bytes);
        Matrix<float> m;
        EXPECT_EQ(read_matrix(in, m), -1) << c.name;
        EXPECT_EQ(m.rows(), 0) << c.name;
    }
    // Two billion rows of no columns: no values, an empty matrix, and no long loop.
    std::istringstream in(coded(0, 2147483647, {}));
    Matrix<float> m;
    ASSERT_EQ(read_matrix(in, m), 0);
    EXPECT_EQ(m.rows(), 0);
    EXPECT_EQ(m.cols(), 0);
}

}  // namespace
}  // namespace DX_SR::DNN
