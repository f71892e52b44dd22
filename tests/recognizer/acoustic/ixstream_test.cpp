/*
 * Reads bytes through ixstream and compares them with a known payload, with and without a key and
 * a 16-byte header. Input is scrambled by calling vxor_streambuf::apply on the payload, which
 * works because the same XOR both scrambles and restores. Further tests step back one byte around
 * a buffer refill and read a source that is too short.
 */
#include "recognizer/acoustic/ixstream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace DX_SR::crypt_stream {
namespace {

// 37 is odd, so the first 256 bytes take each byte value once, 0 and 0xff included; the sequence
// starts 11, 48, 85.
std::string payload() {
    std::string s;
    for (int i = 0; i < 300; ++i) s += static_cast<char>((i * 37 + 11) & 0xff);
    return s;
}

std::string read_all(std::istream& in) {
    std::string out;
    char c;
    while (in.get(c)) out += c;
    return out;
}

TEST(IxstreamTest, KeyZeroReadsPlainWithoutSkippingHeader) {
    std::istringstream src(payload());
    ixstream in(src, 0, false);
    EXPECT_EQ(read_all(in), payload());
}

TEST(IxstreamTest, ScrambledFileRoundTripsAfterHeader) {
    const uint64_t key = 0x0123456789abcdefULL;
    std::string body = payload();
    // Offset 0 belongs to the first body byte: the 16 header bytes added below do not advance the
    // key position.
    vxor_streambuf::apply(key, 0, body.data(), body.size());
    EXPECT_NE(body, payload());
    std::istringstream src(std::string(16, 'H') + body);
    ixstream in(src, key, false);
    int32_t first = in.get();
    EXPECT_EQ(first, static_cast<unsigned char>(payload()[0]));  // the 17th byte, descrambled
    EXPECT_EQ(static_cast<char>(first) + read_all(in), payload());
}

TEST(IxstreamTest, NoHeaderFlagReadsFromTheStart) {
    const uint64_t key = 42;
    std::string body = payload();
    vxor_streambuf::apply(key, 0, body.data(), body.size());
    std::istringstream src(body);
    ixstream in(src, key, true);
    EXPECT_EQ(read_all(in), payload());
}

TEST(IxstreamTest, UngetAfterRefillGivesTheByteAgain) {
    std::istringstream src(payload());
    // The source is the unscrambled payload, so the stream yields its XORed form, which expect
    // reproduces.
    ixstream in(src, 7, true);
    std::string expect = payload();
    vxor_streambuf::apply(7, 0, expect.data(), expect.size());  // XOR is its own inverse
    char a, b, c;
    ASSERT_TRUE(in.get(a));
    ASSERT_TRUE(in.get(b));
    ASSERT_TRUE(in.get(c));  // forces a refill
    ASSERT_TRUE(in.unget());
    char again;
    ASSERT_TRUE(in.get(again));
    EXPECT_EQ(again, c);
    EXPECT_EQ(c, expect[2]);
}

TEST(IxstreamTest, PutBackByteSurvivesRefill) {
    const std::string plain = payload();
    std::string body = plain;
    vxor_streambuf::apply(7, 0, body.data(), body.size());
    std::istringstream src(body);
    ixstream in(src, 7, true);
    // get() returns 0 to 255 as an int, so the expected char is cast to unsigned to keep high
    // bytes from turning negative.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(in.get(), static_cast<unsigned char>(plain[i])) << i;
    // The read area is used up: peek refills it, and the byte read last must still be
    // there to be put back.
    ASSERT_EQ(in.peek(), static_cast<unsigned char>(plain[5]));
    ASSERT_TRUE(in.unget());
    EXPECT_EQ(in.get(), static_cast<unsigned char>(plain[4]));
    EXPECT_EQ(in.get(), static_cast<unsigned char>(plain[5]));
}

TEST(IxstreamTest, ShortFileFailsCleanly) {
    // Five bytes cannot cover the 16-byte header, so the very first read must fail.
    std::istringstream src(std::string(5, 'x'));
    ixstream in(src, 9, false);
    char c;
    EXPECT_FALSE(in.get(c));
}

}  // namespace
}  // namespace DX_SR::crypt_stream
