#include "networks/text_to_grammar/hanzi_number.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/networks/text_to_grammar/gbk_kit.h"

namespace {

using gbk_kit::gbk;
using gbk_kit::utf8;

TEST(HanziNumber, ConvertnumReadings) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"我有3个", "我有三个"},
      {"第12345号", "第一二三四五号"},  // five digits: in sequence
      {"12", "十二"},
      {"10", "十"},
      {"110", "一百一十"},
      {"0", "零"},
      {"2019年", "二零一九年"},
      {"19年", "一九年"},
      {"123年", "一百二十三年"},
      {"$5", "五美元"},
      {"￥20", "二十元"},
      {"50%", "百分之五十"},
      {"3.14", "三点一四"},
      {"1.2.3", "一点二点三"},
      {"abc123", "abc一二三"},  // ASCII neighbour
      {"台北101", "台北一零一"},
      {"007", "零零七"},
      // Inner zeros as spoken: one 零 for a run, no place word after it.
      {"1005", "一千零五"},
      {"2020", "二千零二十"},
      {"10100.5", "一万零一百点五"},
      {"没有数字", "没有数字"},
      {"3个和4个", "三个和四个"},
  };
  HanziNumber h;
  for (const auto& c : cases) {
    std::string text = gbk(c.in);
    ASSERT_EQ(h.convertnum(text), 0) << c.in;
    EXPECT_EQ(text, gbk(c.out)) << c.in << " gave " << utf8(text);
  }
}

TEST(HanziNumber, ByValueTable) {
  const struct {
    const char* digits;
    const char* out;
  } cases[] = {
      {"1005", "一千零五"}, {"2020", "二千零二十"}, {"10100", "一万零一百"}, {"10001", "一万零一"},
      {"20000", "二万"},    {"15", "十五"},         {"305", "三百零五"},     {"7", "七"},
      {"", ""},             {"1a", ""},
  };
  HanziNumber h;
  for (const auto& c : cases) EXPECT_EQ(h.arabic2hanzibynum(c.digits), gbk(c.out)) << c.digits;
  EXPECT_EQ(h.arabic2hanzibyseq("4.05"), gbk("四点零五"));
  EXPECT_EQ(h.arabic2hanzi("123456", false), gbk("一二三四五六")) << "more than five integer digits";
}

// A number below 100000 as spoken, built place by place: a run of zeros inside reads one
// 零, trailing zeros nothing, and 10 to 19 drop the leading 一.
std::string spoken(int n) {
  static const char* digits[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
  static const char* places[] = {"", "十", "百", "千", "万"};
  if (n == 0) return "零";
  if (n >= 10 && n < 20) return std::string("十") + (n % 10 != 0 ? digits[n % 10] : "");
  std::string out;
  bool zeros = false;
  for (int place = 4; place >= 0; --place) {
    int divisor = 1;
    for (int k = 0; k < place; ++k) divisor *= 10;
    if (n < divisor) continue;
    const int d = n / divisor % 10;
    if (d == 0) {
      zeros = true;
      continue;
    }
    if (zeros) out += "零";
    zeros = false;
    out += std::string(digits[d]) + places[place];
  }
  return out;
}

std::string digit_by_digit(const std::string& number) {
  static const char* digits[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
  std::string out;
  for (char c : number) out += c == '.' ? "点" : digits[c - '0'];
  return out;
}

TEST(HanziNumber, EveryNumberBelowOneHundredThousand) {
  // Between two Chinese characters: up to four digits by value, five digit by digit; with a
  // decimal part always by value (a leading zero makes it digit by digit).
  HanziNumber h;
  int wrong = 0;
  for (int n = 0; n < 100000 && wrong < 10; ++n) {
    const std::string number = std::to_string(n);
    for (const std::string& run : {number, number + ".05"}) {
      std::string text = gbk("第" + run + "个");
      ASSERT_EQ(h.convertnum(text), 0) << run;
      std::string reading;
      if (run.find('.') != std::string::npos) {
        reading = n == 0 ? digit_by_digit(run) : spoken(n) + "点零五";
      } else {
        reading = run.size() <= 4 ? spoken(n) : digit_by_digit(run);
      }
      if (text != gbk("第" + reading + "个")) {
        ++wrong;
        ADD_FAILURE() << run << " gave " << utf8(text) << ", spoken " << reading;
      }
    }
  }
}

// A year is read digit by digit; a span of years with a point is a quantity.
TEST(HanziNumber, PointBeforeYearIsAQuantity) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"10.5年", "十点五年"},
      {"工作了1.5年", "工作了一点五年"},
      {"2.25年", "二点二五年"},
      {"2019年", "二零一九年"},
      {"19年", "一九年"},
  };
  HanziNumber h;
  for (const auto& c : cases) {
    std::string text = gbk(c.in);
    ASSERT_EQ(h.convertnum(text), 0) << c.in;
    EXPECT_EQ(text, gbk(c.out)) << c.in << " gave " << utf8(text);
  }
}

TEST(HanziNumber, FailuresLeaveTheTextAlone) {
  HanziNumber h;
  const std::string cut = "1" + gbk("个") + "\xB0";  // lead byte at the very end
  std::string text = cut;
  EXPECT_EQ(h.convertnum(text), -1);
  EXPECT_EQ(text, cut);
  const std::string long_run = gbk("号") + std::string(257, '9');
  text = long_run;
  EXPECT_EQ(h.convertnum(text), -1);
  EXPECT_EQ(text, long_run);
  text = gbk("号") + std::string(256, '9');
  EXPECT_EQ(h.convertnum(text), 0) << "256 digits are still read";
}

TEST(HanziNumber, Locatenum) {
  HanziNumber h;
  const std::string text = gbk("第") + "a12.5b";
  unsigned long long start = 0, length = 0;
  EXPECT_EQ(h.locatenum(text, start, length, 0), 1);
  EXPECT_EQ(start, 3u);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(h.locatenum(text, start, length, 7), -1);
  EXPECT_EQ(h.locatenum(text, start, length, 100), -1);
  EXPECT_EQ(h.locatenum("\xB0", start, length, 0), -2);
}

}  // namespace
