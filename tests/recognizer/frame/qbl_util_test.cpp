/*
 * Pins the qbl conversions by example: decimal and hex text to integers, hex pairs to bytes and
 * back, and trimming. The numeric conversions are checked in two forms: with the text alone a
 * failure throws qbl::comm_error, whose message is a fixed prefix plus the input, while a second
 * argument is handed back instead of throwing.
 */
#include "recognizer/frame/qbl_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct UnsignedCase {
  const char* text;
  bool ok;
  unsigned value;
};

TEST(QblConversions, UnsignedDecimal) {
  // Text without leading digits is zero, not a failure. The limit is 32 bits: 4294967295 passes,
  // one more fails, and so does a minus sign, even after blanks.
  const UnsignedCase cases[] = {
      {"12abc", true, 12},       {"abc", true, 0},          {"", true, 0},
      {"  42", true, 42},        {"+7", true, 7},           {"4294967295", true, 4294967295u},
      {"4294967296", false, 0},  {"99999999999", false, 0}, {"-1", false, 0},
      {"  -5", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.ok) {
      EXPECT_EQ(qbl::s2u(c.text), c.value);
      EXPECT_EQ(qbl::s2ul(c.text), c.value);
      // The fallback 7 must not show for "abc" or "", which convert to 0.
      EXPECT_EQ(qbl::s2u(c.text, 7u), c.value);
    } else {
      try {
        qbl::s2u(c.text);
        // Without this line a call that wrongly succeeds would pass unnoticed.
        ADD_FAILURE() << "no exception";
      } catch (const qbl::comm_error& e) {
        EXPECT_EQ(std::string(e.what()), std::string("qbl::s2u: not digits:") + c.text);
      }
      EXPECT_EQ(qbl::s2u(c.text, 7u), 7u);
    }
  }
}

TEST(QblConversions, PrefixesOfEveryForm) {
  const struct {
    // The pointer type picks the overload that takes only the text.
    unsigned (*convert)(const std::string&);
    const char* prefix;
    const char* text;
  } forms[] = {{qbl::s2ul, "qbl::s2ul: not digits:", "99999999999"},
               {qbl::sx2u, "qbl::sx2u: not xdigits:", "123456789a"},
               {qbl::sx2ul, "qbl::sx2u: not xdigits:", "-0x10"}};
  for (const auto& f : forms) {
    try {
      f.convert(f.text);
      ADD_FAILURE() << f.prefix;
    } catch (const qbl::comm_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string(f.prefix) + f.text);
    }
  }
  EXPECT_THROW(qbl::s2l("3000000000"), qbl::comm_error);
  try {
    qbl::s2l("-3000000000");
  } catch (const qbl::comm_error& e) {
    EXPECT_EQ(std::string(e.what()), "qbl::s2i: not xdigits:-3000000000");
  }
}

TEST(QblConversions, HexAndSigned) {
  EXPECT_EQ(qbl::sx2u("0x1F"), 31u);
  EXPECT_EQ(qbl::sx2u("ffffffff"), 0xffffffffu);
  EXPECT_EQ(qbl::sx2u("-1", 9u), 9u);
  EXPECT_EQ(qbl::s2i("-2147483648"), -2147483648LL);
  EXPECT_EQ(qbl::s2i(" -12x"), -12);
  EXPECT_EQ(qbl::s2i("2147483648", 5), 5);
  EXPECT_EQ(qbl::s2l("2147483647"), 2147483647);
  EXPECT_EQ(qbl::s2c(""), '\0');
  EXPECT_EQ(qbl::s2c("", 'z'), 'z');
  EXPECT_EQ(qbl::s2c("xy", 'z'), 'x');
}

TEST(QblBytes, HexTextToBytes) {
  unsigned char buf[8] = {};
  // Blanks and % may stand between pairs, and either letter case works: 0a, 1B, ff give 10, 27,
  // 255.
  ASSERT_EQ(qbl::s2b("0a 1B%ff", buf, sizeof buf), 3u);
  EXPECT_EQ(buf[0], 10);
  EXPECT_EQ(buf[1], 27);
  EXPECT_EQ(buf[2], 255);
  // A full buffer ends the conversion without an error, so the third pair is dropped.
  EXPECT_EQ(qbl::s2b("010203", buf, 2), 2u);
  EXPECT_EQ(qbl::s2b("010203", buf, 0), 0u);
  EXPECT_EQ(qbl::s2b("", buf, 8), 0u);
  // A complete first pair does not excuse a lone digit after it, as in "01 2".
  for (const char* bad : {"0g", "0", "01 2", "%"}) {
    try {
      qbl::s2b(bad, buf, sizeof buf);
      ADD_FAILURE() << bad;
    } catch (const qbl::comm_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("qbl::s2b: format error:") + bad);
    }
  }
}

TEST(QblBytes, HexPairTable) {
  for (int i = 0; i < 256; ++i) {
    char expected[3];
    std::snprintf(expected, sizeof expected, "%02x", i);
    EXPECT_EQ(std::string(qbl::c_b2s[i], 2), expected) << i;
    EXPECT_EQ(qbl::c_b2s[i][2], '\0');
    EXPECT_EQ(qbl::c_b2s[i][3], '\0');
  }
}

TEST(QblBytes, BytesToHexText) {
  const unsigned char bytes[] = {0, 1, 2, 3, 4};
  // Group size 2 puts a double blank after two bytes and a newline after four.
  EXPECT_EQ(qbl::b2s(bytes, 5, 2), "00 01  02 03\n04");
  EXPECT_EQ(qbl::b2s(bytes, 3, 0), "00 01 02");
  EXPECT_EQ(qbl::b2s(bytes, 0, 0), "");
  // Long output: every byte 0..255 once, reread through s2b.
  unsigned char all[256];
  for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
  const std::string text = qbl::b2s(all, 256, 0);
  // 512 digits plus 255 separators make 767 characters, with nothing after the last pair.
  ASSERT_EQ(text.size(), 256u * 3 - 1);
  unsigned char back[256] = {};
  ASSERT_EQ(qbl::s2b(text, back, 256), 256u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(back[i], i);
}

TEST(QblTrim, HeadLeftRight) {
  std::string text = "a,b,,c";
  EXPECT_EQ(qbl::trim_head(text, ","), "a");
  EXPECT_EQ(text, "b,,c");
  // A run of delimiters counts as one: "b,,c" yields "b" and leaves "c", with no empty piece
  // between.
  EXPECT_EQ(qbl::trim_head(text, ","), "b");
  EXPECT_EQ(text, "c");
  EXPECT_EQ(qbl::trim_head(text, ","), "c");
  EXPECT_EQ(text, "");
  EXPECT_EQ(qbl::trim_left("  \tx y ", " \t"), "x y ");
  EXPECT_EQ(qbl::trim_right("  x y \t", " \t"), "  x y");
  EXPECT_EQ(qbl::trim_right("", " "), "");
  EXPECT_EQ(qbl::trim_left("   ", " "), "");
}

}  // namespace
