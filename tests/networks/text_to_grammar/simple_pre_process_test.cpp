#include "networks/text_to_grammar/simple_pre_process.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "networks/text_to_grammar/simple_eng_pre_process.h"
#include "tests/networks/text_to_grammar/gbk_kit.h"

namespace {

using gbk_kit::gbk;
using gbk_kit::utf8;

std::string repeat(const std::string& unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

TEST(SimplePreProcess, FilterTable) {
  const struct {
    std::string in;   // UTF-8 source of the GBK line
    std::string out;  // UTF-8 source of the GBK result
    int dropped;
  } cases[] = {
      {"我的 Book 7", "我的book七", 0},
      {"你好，世界", "你好世界", 1},
      {"ABC def!", "abcdef", 0},
      // A Greek letter is two bytes of UTF-8: dropped alone, the rest kept.
      {"我α你β好", "我你好", 2},
      {"，。！", "", 3},
      // Long lines convert whole: 700 characters are 2100 bytes of GBK.
      {repeat("中", 700), repeat("中", 700), 0},
      {repeat("中", 1000) + "。", repeat("中", 1000), 1},
  };
  SimplePreProcess p;
  for (const auto& c : cases) {
    std::string out = "stale";
    EXPECT_EQ(p.process_line(gbk(c.in), out), c.dropped) << c.in.substr(0, 40);
    EXPECT_EQ(out, gbk(c.out)) << c.in.substr(0, 40) << " gave " << utf8(out).substr(0, 40);
  }
}

// Numbers keep the signs they are read with; the readings are as a speaker says them.
TEST(SimplePreProcess, NumbersKeepTheirSigns) {
  const struct {
    const char* in;
    const char* out;
    int dropped;
  } cases[] = {
      {"价格3.5元", "价格三点五元", 0},
      {"长10.05米", "长十点零五米", 0},
      {"长100.5米", "长一百点五米", 0},
      {"0.5米", "零点五米", 0},
      {"圆周率3.14", "圆周率三点一四", 0},
      {"版本1.2.3", "版本一点二点三", 0},
      {"增长50%", "增长百分之五十", 0},
      {"花了$5", "花了五美元", 0},
      {"花了￥20", "花了二十元", 0},
      // Signs away from digits go as before.
      {"有3.", "有三", 0},
      {"a.b", "ab", 0},
      {"%5个", "五个", 0},
      {"$a", "a", 0},
      {"一共1,000个", "一共一千个", 0},
      {"￥元", "元", 1},
      // The dollar reading takes the number; the percent sign left over goes.
      {"$5%", "五美元", 0},
      // Fullwidth digits, letters and signs as input methods type them.
      {"第３名", "第三名", 0},
      {"增长５０％", "增长百分之五十", 0},
      {"价格３．５元", "价格三点五元", 0},
      {"看ＣＣＴＶ新闻", "看cctv新闻", 0},
      {"一共１，０００个", "一共一千个", 1},
      {"％５个", "五个", 1},
      {"有３．", "有三", 1},
  };
  SimplePreProcess p;
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(p.process_line(gbk(c.in), out), c.dropped) << c.in;
    EXPECT_EQ(out, gbk(c.out)) << c.in << " gave " << utf8(out);
  }
}

// The code point of one two-byte GBK character, decoded by the platform's iconv on its
// own; -1 when the bytes are not a GBK character.
long gbk_code_point(iconv_t cd, unsigned char lead, unsigned char trail) {
  char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  char out[8] = {};
  char* src = in;
  char* dst = out;
  std::size_t src_left = 2, dst_left = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1) || src_left != 0) return -1;
  const auto* u = reinterpret_cast<const unsigned char*>(out);
  switch (sizeof out - dst_left) {
    case 2: return ((u[0] & 0x1F) << 6) | (u[1] & 0x3F);
    case 3: return ((u[0] & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F);
    default: return -1;
  }
}

TEST(SimplePreProcess, EveryTwoByteCharacter) {
  // Between two letters, every two-byte GBK character either stays whole (the basic
  // ideographs U+4E00 to U+9FA5, all 20902 of which GBK holds), reads as its ASCII form
  // (fullwidth digits and letters) or is dropped and counted once; trail bytes in the
  // ASCII range never read as letters.
  iconv_t cd = iconv_open("UTF-8", "GBK");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  static const char* const kDigits[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
  SimplePreProcess p;
  int kept = 0, dropped = 0, fullwidth = 0, wrong = 0;
  for (int lead = 0x81; lead <= 0xFE && wrong < 10; ++lead) {
    for (int trail = 0x40; trail <= 0xFE && wrong < 10; ++trail) {
      if (trail == 0x7F) continue;
      const long cp = gbk_code_point(cd, static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
      if (cp < 0) continue;
      const std::string character{static_cast<char>(lead), static_cast<char>(trail)};
      const bool keep = cp >= 0x4E00 && cp <= 0x9FA5;
      // Fullwidth digits and letters (U+FF10.., U+FF21.., U+FF41..) read as ASCII ones.
      std::string folded;
      if (cp >= 0xFF10 && cp <= 0xFF19) folded = gbk(kDigits[cp - 0xFF10]);
      if (cp >= 0xFF21 && cp <= 0xFF3A) folded = std::string(1, static_cast<char>('a' + (cp - 0xFF21)));
      if (cp >= 0xFF41 && cp <= 0xFF5A) folded = std::string(1, static_cast<char>('a' + (cp - 0xFF41)));
      const bool gone = !keep && folded.empty();
      const std::string expected = keep ? "a" + character + "z" : "a" + folded + "z";
      std::string out;
      testing::internal::CaptureStderr();
      const int result = p.process_line("A" + character + "z", out);
      testing::internal::GetCapturedStderr();
      if (result != (gone ? 1 : 0) || out != expected) {
        ++wrong;
        ADD_FAILURE() << std::hex << lead << ' ' << trail << " U+" << cp << " gave " << std::dec << result;
      }
      (keep ? kept : gone ? dropped : fullwidth) += 1;
    }
  }
  iconv_close(cd);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(kept, 0x9FA5 - 0x4E00 + 1);
  EXPECT_EQ(fullwidth, 10 + 26 + 26);
  EXPECT_GT(dropped, 800);
}

TEST(SimplePreProcess, FailuresAndEmptyLine) {
  SimplePreProcess p;
  std::string out = "kept";
  testing::internal::CaptureStderr();
  EXPECT_EQ(p.process_line("", out), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "kept");
  EXPECT_NE(err.find("[INFO ] simple_pre_process.cpp:"), std::string::npos) << err;
  EXPECT_NE(err.find("Line can not be empty string"), std::string::npos) << err;

  for (const std::string& bad : {std::string("\xFF\xFF"), gbk("好") + "\x81", std::string("\x81\x20ok")}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(p.process_line(bad, out), -1);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("String can not be converted to UTF8"), std::string::npos) << err;
  }
}

TEST(SimplePreProcess, Conversions) {
  SimplePreProcess p;
  std::string in = "中文abc", out;
  ASSERT_EQ(p.u2g(in, out), 0);
  EXPECT_EQ(out, "\xD6\xD0\xCE\xC4" "abc");
  std::string back;
  ASSERT_EQ(p.g2u(out, back), 0);
  EXPECT_EQ(back, in);
  std::string not_gbk = "\xF0\x9F\x98\x80";  // an emoji: GBK cannot hold it
  EXPECT_EQ(p.u2g(not_gbk, out), -1);

  char from[] = "gbk", to[] = "utf-8", other[] = "latin1";
  char input[] = "\xD6\xD0";
  char buffer[4];
  EXPECT_EQ(p.code_convert(from, to, input, 2, buffer, sizeof buffer), 0);
  EXPECT_EQ(std::string(buffer), "中");
  EXPECT_EQ(p.code_convert(from, to, input, 2, buffer, 3), -1) << "no room for the closing NUL";
  EXPECT_EQ(p.code_convert(from, other, input, 2, buffer, sizeof buffer), -1);
}

TEST(SimpleEngPreProcess, FilterTable) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"Hello, World!", "hello  world "},
      {"don't-stop_now", "don't-stop_now"},
      {"caf\xC3\xA9 42", "caf   42"},
      {"\xC3", " "},
  };
  SimpleEngPreProcess p;
  for (const auto& c : cases) {
    std::string out = "stale";
    EXPECT_EQ(p.process_line(c.in, out), 0) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
  std::string out = "kept";
  testing::internal::CaptureStderr();
  EXPECT_EQ(p.process_line("", out), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[ERROR] simple_eng_pre_process.cpp:"), std::string::npos) << err;
  EXPECT_NE(err.find("Line can not be empty string"), std::string::npos) << err;
}

}  // namespace
