#include "g2p/chinese/digit_pronunciation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/iconv_text.h"

namespace {

using yk_test::gbk;

std::string utf8(const std::string& text) { return yk_test::iconv_text(text, "GBK", "UTF-8"); }

struct number_case {
    const char* digits;
    const char* reading;  // UTF-8
};

// Readings worked by hand from the grouping rules (blank after 千 and 百, "|" after a
// closing 万 or 亿, decimals one by one with "|" after every fourth).
const number_case kNumbers[] = {
    {"12345", "一万|两千 三百 四十五"},
    {"2000", "两千 "},
    {"210000", "二十一万|"},
    {"123", "一百 二十三"},
    {"10000001", "一千 万|零一"},
    {"0.25", "零点二五"},
    {"3.14159", "三点一四一五|九"},
    {"10", "十"},
    {"15", "十五"},
    {"20", "二十"},
    {"7", "七"},
    {"000", "零"},
    {"0", "零"},
    {"007", "七"},
    {"105", "一百 零五"},
    {"115", "一百 一十五"},
    {"1010", "一千 零一十"},
    {"100000000", "一亿|"},
    {"100010000", "一亿|零一万|"},
    {"120000000", "一亿|两千 万|"},
    {"1000000000001", "一万亿|零一"},
    {"3.5", "三点五"},
    {"1.2.3", "一点二点三"},
    {"10.0.0.1", "一零点零点零点一"},
};

TEST(DigPronunciation, HandWorkedReadings) {
    for (const auto& c : kNumbers) {
        std::string reading;
        ASSERT_EQ(DigPronunciation(nullptr, c.digits, &reading), 1) << c.digits;
        EXPECT_EQ(utf8(reading), c.reading) << c.digits;
    }
}

// Reading built place by place from the grouping rules, UTF-8: a group of four (or the
// leading group of one to four) names 千 百 十 with a blank after 千 and 百, reads 两 for a
// 2 in the thousands place, leaves the 1 of a leading two-digit group unread, and writes
// one 零 before a non-zero digit that follows zeros (after the leading group only when the
// text does not already end in 零); an all-zero group writes 零 when 8 digits or a multiple
// of 8 are left from it and a later digit is not zero.
bool ends_in_ling(const std::string& s) {
    return s.size() >= 3 && s.compare(s.size() - 3, 3, "零") == 0;
}

void read_group_by_places(const std::string& group, bool leading, std::string& out) {
    static const char* const kDigit[10] = {"零", "一", "二", "三", "四",
                                           "五", "六", "七", "八", "九"};
    static const char* const kPlace[3] = {"千", "百", "十"};
    const size_t g = group.size();
    for (size_t i = 0; i < g; ++i) {
        const size_t place = 4 - g + i;
        if (group[i] == '0') {
            if (i + 1 < g && group[i + 1] != '0' && (leading || !ends_in_ling(out))) out += "零";
            continue;
        }
        if (place == 0 && group[i] == '2')
            out += "两";
        else if (!(leading && g == 2 && i == 0 && group[i] == '1'))
            out += kDigit[group[i] - '0'];
        if (i + 1 < g) out += std::string(kPlace[place]) + (i + 2 < g ? " " : "");
    }
}

std::string read_by_places(const std::string& number) {
    const size_t first = number.find_first_not_of('0');
    if (first == std::string::npos) return "零";
    const std::string d = number.substr(first);
    const size_t n = d.size();
    std::string out;
    if (n <= 2) {  // no measure word follows, so a lone 2 is 二
        read_group_by_places(d, true, out);
        return out;
    }
    const size_t lead = n % 4 == 0 ? 4 : n % 4;
    read_group_by_places(d.substr(0, lead), true, out);
    if (n > 4) {
        const size_t left = n - lead;  // 4, 8, 12, 16 or 20
        if (left % 8 == 0)
            out += "亿";
        else
            out += std::string("万") + (left >= 12 && d.compare(lead, 4, "0000") == 0 ? "亿" : "");
        out += "|";
    }
    for (size_t at = lead; at < n; at += 4) {
        const size_t left = n - at;
        if (d.compare(at, 4, "0000") == 0) {
            const bool later = d.find_first_not_of('0', at + 4) != std::string::npos;
            if (left % 8 == 0 && later && !ends_in_ling(out)) out += "零";
            continue;
        }
        read_group_by_places(d.substr(at, 4), false, out);
        if (left >= 8) out += left % 8 == 0 ? "万|" : "亿|";
    }
    return out;
}

// Every number below 100000 (also with leading zeros), every power of ten up to 24 digits
// with its neighbours, and long numbers whose 万 and 亿 groups are zero in every pattern.
TEST(DigPronunciation, EveryNumberAgreesWithAReadingBuiltPlaceByPlace) {
    std::vector<std::string> numbers;
    for (int n = 0; n < 100000; ++n) numbers.push_back(std::to_string(n));
    for (const char* padded : {"00", "01", "0010", "000123", "0000010000"})
        numbers.push_back(padded);
    for (size_t zeros = 1; zeros <= 23; ++zeros) {
        numbers.push_back("1" + std::string(zeros, '0'));
        numbers.push_back("1" + std::string(zeros - 1, '0') + "1");
        numbers.push_back(std::string(zeros + 1, '9'));
        numbers.push_back("2" + std::string(zeros, '0'));
    }
    for (size_t groups = 2; groups <= 6; ++groups) {
        for (unsigned mask = 0; mask < (1u << groups); ++mask) {
            std::string d = "3";  // leading group of one digit: 5, 9, 13, 17, 21 or 25 digits
            for (size_t g = 0; g < groups; ++g) d += (mask >> g & 1u) ? "0000" : "1020";
            if (d.size() <= 24) numbers.push_back(d);
            d[0] = '1';
            d.insert(1, "2");  // leading group of two digits
            if (d.size() <= 24) numbers.push_back(d);
        }
    }
    for (const std::string& number : numbers) {
        std::string reading;
        ASSERT_EQ(DigPronunciation(nullptr, number.c_str(), &reading), 1) << number;
        ASSERT_EQ(utf8(reading), read_by_places(number)) << number;
    }
}

TEST(DigPronunciation, ReadingStopsAtTheEndOfTheRun) {
    std::string reading;
    ASSERT_EQ(DigPronunciation(nullptr, "25abc", &reading), 1);
    EXPECT_EQ(utf8(reading), "二十五");
}

TEST(DigPronunciation, LoneTwoBeforeAMeasureWordReadsLiang) {
    struct two_case {
        const char* text;  // UTF-8, the 2 is the number read
        const char* reading;
    };
    const two_case cases[] = {
        {"2个", "两"},       // measure word, no keyword around
        {"第2个", "二"},     // ordinal keyword before
        {"2号", "二"},       // 号 is a measure word read with 二
        {"2个代表", "二"},   // 代 within 20 bytes after
        {"2", "二"},         // nothing after
        {"表 2 个", "二"},   // keyword before, blanks passed over
        {"2千", "两"},
    };
    for (const auto& c : cases) {
        const std::string text = gbk(c.text);
        const size_t at = text.find('2');
        std::string reading;
        ASSERT_EQ(DigPronunciation(text.c_str(), text.c_str() + at, &reading), 1) << c.text;
        EXPECT_EQ(utf8(reading), c.reading) << c.text;
    }
}

// Every non-zero digit of a long run is read exactly once, whatever the grouping; a
// fixed 300-byte reading would cut the 64-digit run short.
TEST(DigPronunciation, LongRunsAreReadWhole) {
    std::string digits;
    for (int i = 0; i < 64; ++i) digits += static_cast<char>('1' + i % 9);
    std::string reading;
    ASSERT_EQ(DigPronunciation(nullptr, digits.c_str(), &reading), 1);
    const std::string text = utf8(reading);
    const std::vector<std::string> names = {"一", "二", "两", "三", "四", "五", "六", "七", "八", "九"};
    size_t count = 0;
    for (const auto& n : names) {
        for (size_t at = text.find(n); at != std::string::npos; at = text.find(n, at + n.size())) ++count;
    }
    EXPECT_EQ(count, 64u) << text;
    EXPECT_GT(reading.size(), 300u);
}

TEST(DigPronunciation, NullArgumentsAreReported) {
    std::string reading;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(DigPronunciation(nullptr, nullptr, &reading), 0);
    EXPECT_EQ(DigPronunciation(nullptr, "1", nullptr), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\nError! Pointer of source digit string is NULL!\nError! Pointer of digit pronounciation string is "
              "NULL!");
}

TEST(DigStrPronunciation, ReadsDigitsAndPointsDropsSeparatorsAndStopsAtTheRest) {
    const std::string source = "1-2/3.4 5'6\"7,8:9~0a" + gbk("中");
    const char* p = source.c_str();
    std::string out;
    ASSERT_EQ(DigStrPronunciation(&p, &out), 1);
    EXPECT_EQ(utf8(out), "一二三点四五六七八九零");
    EXPECT_EQ(*p, 'a');
    EXPECT_EQ(DigStrPronunciation(nullptr, &out), 0);
    EXPECT_EQ(DigStrPronunciation(&p, nullptr), 0);
}

TEST(TextAlternatePron, LabelsChooseTheReading) {
    struct alt_case {
        const char* source;  // UTF-8
        const char* target;
    };
    const alt_case cases[] = {
        {"\\dig=telegram\\110", "幺幺零"},
        {"\\dig=telyear\\2011", "二零一一"},
        {"\\dig=telyear\\2011年", "二零一一年"},
        {"\\dig=telegram\\<silratio=130>138|1234|5678#", "<silratio=130>幺三八|幺二三四|五六七八#"},
        {"\\dig=telegram\\12a3", "幺二a3"},  // the mode ends at a byte that is no digit or mark
        {"\\dig=digital\\2个", "两个"},
        {"第\\dig=digital\\2个", "第二个"},
        {"\\dig=digital\\12345元", "一万|两千 三百 四十五元"},
        {"\\dig=digstr\\12-34x5", "一二三四x5"},
        {"a\\b12", "ab12"},                   // an unknown backslash is dropped, unlabelled digits copied
        {"<py=hao3>好</py>3", "<py=hao3>好</py>3"},
        {"1<2", "1<2"},
    };
    for (const auto& c : cases) {
        std::string out;
        ASSERT_EQ(TextAlternatePron(gbk(c.source).c_str(), &out), 1) << c.source;
        EXPECT_EQ(utf8(out), c.target) << c.source;
    }
}

TEST(TextAlternatePron, BufferFormEmptiesTheSourceAndRefusesOverflow) {
    std::string source = gbk("\\dig=digital\\12345");
    std::vector<char> target(64, 'x');
    ASSERT_EQ(TextAlternatePron(source.data(), target.data(), target.size()), 1);
    EXPECT_EQ(utf8(target.data()), "一万|两千 三百 四十五");
    EXPECT_EQ(source[0], '\0');

    source = gbk("\\dig=digital\\12345");
    std::vector<char> small(10, 'x');
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(TextAlternatePron(source.data(), small.data(), small.size()), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nError! Digit readings do not fit the sentence buffer!");
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(source[0], '\\');

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(TextAlternatePron(nullptr, small.data(), small.size()), 0);
    EXPECT_EQ(TextAlternatePron(source.data(), nullptr, 10), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\nError! Pointer of source text is NULL!\nError! Pointer of target text is NULL!");
}

}  // namespace
