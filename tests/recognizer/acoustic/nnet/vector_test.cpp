/*
 * Checks the size, storage and magnitude of Vector through resizing, clearing, copying and moving.
 * The magnitude is kept apart from the elements: it starts at 1, survives a resize, even to zero,
 * and travels with a copy.
 */
#include "recognizer/acoustic/nnet/vector.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/nnet_checks.h"

namespace yk_decoder {
namespace {

TEST(NnetVectorTest, StartsEmptyWithUnitMagnitude) {
    Vector<int16_t> v;
    EXPECT_EQ(v.Dim(), 0);
    EXPECT_EQ(v.Data(), nullptr);
    EXPECT_EQ(v.Mag(), 1.0f);
    Vector<int8_t> bytes;
    EXPECT_EQ(bytes.Dim(), 0);
}

TEST(NnetVectorTest, ResizeKeepsMagnitudeAndZeroReleases) {
    Vector<int32_t> v;
    v.SetMag(64.0f);
    v.Resize(5);
    EXPECT_EQ(v.Dim(), 5);
    ASSERT_NE(v.Data(), nullptr);
    for (int i = 0; i < 5; ++i) v.Data()[i] = i;
    v.Resize(5);  // same size: fresh storage all the same, written before it is read
    EXPECT_EQ(v.Dim(), 5);
    EXPECT_EQ(v.Mag(), 64.0f);
    v.Resize(0);
    EXPECT_EQ(v.Data(), nullptr);
    EXPECT_EQ(v.Dim(), 0);
    EXPECT_EQ(v.Mag(), 64.0f);
}

TEST(NnetVectorTest, NegativeSizeIsReportedAndChangesNothing) {
    Vector<float> v;
    v.Resize(3);
    // A refused size leaves the dimension at 3 and only prints a message.
    const std::string out = yk_test::captured_stdout([&] { v.Resize(-2); });
    EXPECT_NE(out.find(":error dim\n"), std::string::npos) << out;
    EXPECT_EQ(v.Dim(), 3);
}

TEST(NnetVectorTest, SetZeroClearsTheWholeCapacity) {
    Vector<float> v;
    v.Resize(5);  // capacity 8
    // Indices 5 to 7 lie past Dim() but within the capacity; filling them first shows that SetZero
    // reaches them too.
    for (int i = 0; i < 8; ++i) v.Data()[i] = 3.0f;
    v.SetZero();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(v.Data()[i], 0.0f) << i;
}

TEST(NnetVectorTest, CopiesAreDeep) {
    Vector<int16_t> a;
    a.SetMag(2048.0f);
    a.Resize(3);
    a.Data()[0] = 1;
    a.Data()[1] = 2;
    a.Data()[2] = 3;
    Vector<int16_t> b(a);
    // Changing the source after the copy shows that b has its own elements.
    a.Data()[2] = 0;
    EXPECT_EQ(b.Dim(), 3);
    EXPECT_EQ(b.Data()[2], 3);
    EXPECT_EQ(b.Mag(), 2048.0f);
    Vector<int16_t> c;
    c = std::move(b);
    EXPECT_EQ(c.Data()[0], 1);
    EXPECT_EQ(b.Data(), nullptr);
}

}  // namespace
}  // namespace yk_decoder
