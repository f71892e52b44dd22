/*
 * Checks how digits in Chinese text get their tags and reading words, with the rule under test
 * named in the row labels. The first three tests run the whole pass through tag_text and compare
 * the complete result, so they also show how text left over by one rule is tagged by the next
 * step. The two after them call DefaultDigitProcess directly, since the cursor position and the
 * text already written can be seen only there. The last two cover the telephone shapes and the
 * null arguments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/number_tagging.h"

namespace {

using yk_test::tag_text;

// One case for check_rows. Context and input are joined before the pass runs, so rules that look
// back see the context as ordinary text.
struct row {
    std::string context;  // text before the number
    std::string input;    // from the number on
    // What the input becomes, without the context, which check_rows puts in front.
    std::string expected;
    const char* rule;
};

// The whole pass over context + input; the expected text holds the context too.
void check_rows(const std::vector<row>& rows) {
    // The context must come back unchanged, so a row can use only a context that the pass itself
    // leaves alone. The rule and the source text are printed when a row fails.
    for (const auto& r : rows)
        EXPECT_EQ(tag_text(r.context + r.input), r.context + r.expected) << r.rule << ": " << r.context << r.input;
}

// The weather word after a range is found past blanks, marks, tags and a single byte;
// it is passed over where it stands, never by cutting a character in two or dropping a
// byte that is not a mark.
TEST(DefaultDigitProcess, WeatherWordAfterARangeIsPassedWhereItStands) {
    // A range directly followed by ℃ ends in 摄氏度, and the sign itself is consumed. When a blank, a
    // boundary mark or a tag stands between, it disappears together with the sign. A letter such
    // as x is kept: the range still gets its 摄氏度, but x℃ stays in the text after it.
    check_rows({
        {"", "20~30℃左右", "\\dig=digital\\20到\\dig=digital\\30摄氏度左右", "right after the run"},
        {"", "20~30 ℃左右", "\\dig=digital\\20到\\dig=digital\\30摄氏度左右", "after a blank"},
        {"", "20~30|℃好", "\\dig=digital\\20到\\dig=digital\\30摄氏度好", "after a boundary mark"},
        {"", "20~30<py=a>℃好", "\\dig=digital\\20到\\dig=digital\\30摄氏度好", "after a tag"},
        {"", "20~30x℃好", "\\dig=digital\\20到\\dig=digital\\30摄氏度x℃好", "a byte between is kept"},
        {"", "20~30 9℃", "\\dig=digital\\20到\\dig=digital\\30摄氏度 \\dig=digital\\9摄氏度", "a digit between is kept"},
        {"", "20~30气温高", "\\dig=digital\\20到\\dig=digital\\30摄氏度温高", "two bytes of a longer word"},
    });
}

// The same digits can get different tags, so many rows come in pairs that differ in one condition.
// 110 is telegram after 打 but digital after = or alone; 1998 is a year but 2051 is not; 600519 is
// a stock code but the four digits 6005 are not; 12 before 前 is telegram while 30 before 多 is
// digital. A change to one rule, or to the order in which rules are tried, can therefore show up
// in a row meant for another.
TEST(DefaultDigitProcess, PlainRuns) {
    // The second byte of a GBK character can equal an ASCII letter or sign. A look at the single
    // byte before the number would take 說 (D5 66) for the letter f and tag 12 as telegram. The
    // rows with 門, 說 and 東 demand the reading for a number after a Chinese character, so code that
    // looks back has to find where characters begin.
    check_rows({
        {"", "38", "\\dig=telegram\\38", "1: special date"},
        {"打", "110", "\\dig=telegram\\110", "2: service number outside a formula"},
        {"x=", "110", "\\dig=digital\\110", "2: not after ="},
        {"", "110", "\\dig=digital\\110", "2: not at the head"},
        {"進門", "5", "\\dig=digital\\5", "3: 門 (E9 54) ends in the byte of T but is no letter"},
        {"說", "12", "\\dig=digital\\12", "3: 說 (D5 66) ends in the byte of f but is no letter"},
        {"", "13912345678", "\\dig=telegram\\13912345678", "4: mobile number"},
        {"", "95533", "\\dig=telegram\\95533", "2: listed service number"},
        {"拨", "96123", "\\dig=telegram\\96123", "4: 96xxx service number"},
        {"", "1998", "\\dig=telyear\\1998", "6: a year"},
        {"", "2051", "\\dig=digital\\2051", "6: above 2050 is no year"},
        {"", "30多", "\\dig=digital\\30多", "7 not reached: 多 is a measure word"},
        {"", "12前", "\\dig=telegram\\12前", "7: before a year word"},
        {"", "3x4", "\\dig=digital\\3乘以\\dig=digital\\4", "8: 3x4"},
        {"", "600519", "\\dig=telegram\\600519", "9: stock code"},
        {"", "6005", "\\dig=digital\\6005", "9: four digits are no stock code"},
        {"", "12345678", "\\dig=telegram\\12345678", "9: eight digits"},
        {"", "5+3", "\\dig=digital\\5加\\dig=digital\\3", "11: 5+3, the sign read once"},
        {"說", "-123", "负\\dig=digital\\123",
         "10: 說 (D5 66) before - ends in the byte of f but is no letter"},
        {"热线東", "-8888", "负\\dig=digital\\8888",
         "5: 東 (96 7C) before - ends in the byte of | but is no |"},
        {"", "0123", "\\dig=telegram\\0123", "12: leading zero"},
        {"", "3cmx4", "\\dig=digital\\3厘米乘以\\dig=digital\\4", "13: unit then x"},
        {"Tel ", "123", "\\dig=telegram\\123", "14: right after a telephone word"},
        {"第", "12 :30", "\\dig=digital\\12点\\dig=digital\\30", "15a: a time looked on past a blank"},
        {"第", "1 :0", "\\dig=digital\\1比\\dig=digital\\0", "15a: a score with 0"},
        {"", "2008*12*25", "\\dig=telyear\\2008年\\dig=digital\\12月\\dig=digital\\25日", "15b: starred date"},
        {"", "123", "\\dig=digital\\123", "16: fallback"},
        {"", std::string(60, '7'), "\\dig=digstr\\" + std::string(60, '7'), "16: sixty digits handled whole"},
    });
}

// The value of the parts decides between readings of one separator. 8:30 is a time, but 25:30
// becomes 比 because 25 is no hour. 25/12 is the 25th of December, while 12/25 is a fraction, read
// with the denominator first as 25分之12. 3/4 is a fraction too, but 4/3 is just two numbers. A word
// after the run can also decide: 10-20 is a ratio with 比, and 10-20方 is a range with 到.
TEST(DefaultDigitProcess, RunsWithSeparators) {
    // Some rules handle only the front of a run and leave the rest to the next step. In 12.-2好 the
    // first step writes 12 and drops the point; the remaining -2 is then read as 到 and 2. In
    // 8:30~10 the time and 至 are written first, and 10 is tagged as a number of its own. An
    // expected text here can thus be the work of several rules.
    check_rows({
        {"", "5.12", "\\dig=telegram\\512", "1: special date with a point"},
        {"", "802.11", "八零二点|幺幺", "2: 802.11"},
        {"", "5.好", "\\dig=digital\\5好", "3: point before a character"},
        {"", "12.-2好", "\\dig=digital\\12到\\dig=digital\\2好", "3: what follows the point is tagged again"},
        {"", "12.\"好", "\\dig=digital\\12\"好", "3: a closing quote after the point is kept"},
        {"", "12345678-123", "\\dig=telegram\\12345678转\\dig=telegram\\123", "4a: extension"},
        {"", "400-810-8888", "\\dig=telegram\\400\\dig=telegram\\810-8888", "4b: 400 number, no 转"},
        {"", "010-12345678-123", "\\dig=telegram\\010\\dig=telegram\\12345678-转\\dig=telegram\\123",
         "4b: 转 before the extension"},
        {"", "010-12345678", "\\dig=telegram\\010\\dig=telegram\\12345678", "4c: area code and number"},
        {"", "3-1", "\\dig=digital\\3比\\dig=digital\\1", "5: score"},
        {"", "10-20", "\\dig=digital\\10比\\dig=digital\\20", "5: ratio without a measure word"},
        {"", "10-20方", "\\dig=digital\\10到\\dig=digital\\20方", "5: range before 方"},
        {"", "3/方", "\\dig=digital\\3每方", "6: per 方"},
        {"", "2008-12-25", "\\dig=telyear\\2008年\\dig=digital\\12月\\dig=digital\\25日", "7: YYYY-MM-DD"},
        {"", "2008-2012", "\\dig=telyear\\2008至\\dig=telyear\\2012", "8: year range"},
        {"", "192.168.0.1", "\\dig=telegram\\192点\\dig=telegram\\168点\\dig=telegram\\0点\\dig=telegram\\1",
         "9a: address"},
        {"", "192.168.0.1/24",
         "\\dig=telegram\\192点\\dig=telegram\\168点\\dig=telegram\\0点\\dig=telegram\\1 \\dig=digital\\24",
         "9a: the address stops at the /"},
        {"", "10.0.0.1:80/x",
         "\\dig=telegram\\10点\\dig=telegram\\0点\\dig=telegram\\0点\\dig=telegram\\1:80 x",
         "9a: an address with a port"},
        {"", "2008.1.1-2008.1.5",
         "\\dig=telyear\\2008年\\dig=digital\\1月\\dig=digital\\1日至 \\dig=telyear\\2008年\\dig=digital\\1月"
         "\\dig=digital\\5日",
         "9d: two dates joined by -"},
        {"", "1.234.5", "点\\dig=telegram\\1点\\dig=telegram\\234点\\dig=telegram\\5", "9b"},
        {"", "12.25.2008", "\\dig=telyear\\2008年\\dig=digital\\12月\\dig=digital\\25日", "9c: day or month first"},
        {"", "2008.12.25", "\\dig=telyear\\2008年\\dig=digital\\12月\\dig=digital\\25日", "9d: YYYY.MM.DD"},
        {"", "1.2.3", "\\dig=digital\\1点\\dig=digital\\2.3", "9c: up to the first point, the rest a run of its own"},
        {"", "8:30", "\\dig=digital\\8点\\dig=digital\\30", "10a: time"},
        {"", "3:1", "\\dig=digital\\3比\\dig=digital\\1", "10a: score"},
        {"", "25:30", "\\dig=digital\\25比\\dig=digital\\30", "10a: not a time"},
        {"", "08:00-12:30", "\\dig=digital\\08点到\\dig=digital\\12点\\dig=digital\\30", "10b: no empty label for 00"},
        {"", "8:30:15", "\\dig=digital\\8点\\dig=digital\\30<py=fen1>分<py>\\dig=digital\\15秒", "10c"},
        {"", "1234:5678", "\\dig=digital\\1234比\\dig=digital\\5678", "10d: the rest tagged again"},
        {"", "08:30~10:00", "\\dig=digital\\08点\\dig=digital\\30至\\dig=digital\\10点整", "10e"},
        {"", "8:30~10", "\\dig=digital\\8点\\dig=digital\\30至\\dig=digital\\10", "10e: 10 tagged again"},
        {"", "08:00--10:00", "\\dig=digital\\08点整到\\dig=digital\\10点整", "10e: two dashes"},
        {"", "20~30%", "百分之\\dig=digital\\20至百分之\\dig=digital\\30", "11a"},
        {"", "20~百分之30", "百分之\\dig=digital\\20至百分之\\dig=digital\\30", "11a: second form"},
        {"", "20~30℃", "\\dig=digital\\20到\\dig=digital\\30摄氏度", "11b"},
        {"", "3~5摄氏度", "\\dig=digital\\3至\\dig=digital\\5摄氏度", "11c"},
        {"", "3~5kg", "\\dig=digital\\3至\\dig=digital\\5千克", "11d: B and its unit tagged again"},
        {"", "3~第5", "\\dig=digital\\3到第\\dig=digital\\5", "11e"},
        {"", "3~5", "\\dig=digital\\3到\\dig=digital\\5", "11f"},
        {"", "3~-5", "\\dig=digital\\3到负\\dig=digital\\5", "11f: negative end"},
        {"", "25/12", "\\dig=digital\\12月\\dig=digital\\25日", "12b: day/month"},
        {"", "12/25", "\\dig=digital\\25分之\\dig=digital\\12", "12b: fraction"},
        {"", "3/4", "\\dig=digital\\4分之\\dig=digital\\3", "12c: fraction"},
        {"", "4/3", "\\dig=digital\\4\\dig=digital\\3", "12c: larger first"},
        {"", "3/16", "\\dig=digital\\16分之\\dig=digital\\3", "12d"},
        {"", "2008/12/25", "\\dig=telyear\\2008年\\dig=digital\\12月\\dig=digital\\25日", "13: YYYY/MM/DD"},
        {"", "2008/12/", "\\dig=telyear\\2008\\dig=digital\\12", "13: ends at the second /"},
        {"", "1/2/2008", "\\dig=telyear\\2008年\\dig=digital\\1月\\dig=digital\\2日", "13: month/day/year"},
        {"", "0700.HK", "\\dig=telegram\\0700HK", "14: stock code"},
        {"", "2008-12HK", "\\dig=telegram\\2008-12HK", "14: a last digit is kept"},
        {"", "0571.88", "\\dig=telegram\\0571点\\dig=telegram\\88", "15: leading zero and a point"},
        {"", "1990-95", "\\dig=telyear\\1990至\\dig=telyear\\95", "16"},
        {"", "1,000", "\\dig=digstr\\1,000", "17: fallback"},
        {"", "3.50", "\\dig=digital\\3.5", "17: trailing zeros dropped"},
    });
}

// The fourth column is the text at the cursor after the call. For 1.2.3 the rule writes 1点, passes
// the point and leaves 2.3; the whole pass then gives 1点2.3 as in the table above. Stopping before
// the separator would make it be read twice, and stopping later would lose digits.
TEST(DefaultDigitProcess, RulesThatReadOnlyThePartBeforeTheSeparator) {
    // Called directly: the cursor must stop right after the separator, so the digits
    // after it are tagged again and not lost.
    yk_test::check_rule_rows(DefaultDigitProcess, {
        {"", "12/3个", "\\dig=digital\\12每", "3个", "12e"},
        {"", "20~30百分之", "百分之\\dig=digital\\20至", "30百分之", "11a second form"},
        {"", "3~第5", "\\dig=digital\\3到", "第5", "11e"},
        {"", "12/34公斤", "\\dig=digital\\12", "34公斤", "12a with two-digit A"},
        {"", "1.2.3", "\\dig=digital\\1点", "2.3", "9c"},
    });
}

// The columns are the source before the number, the source from the number on, the text already
// written, the whole target afterwards, the unread rest and the rule. Source and target differ on
// purpose: with ab// before 123 and nothing written, only a look at the source can find the
// slashes, while the rows with A also have that letter in the target. In the rows ending in |- the
// closing mark stays unread.
TEST(DefaultDigitProcess, RulesThatReadTheSourceAroundTheNumber) {
    // Called directly on the source: the driver would already have rewritten the signs
    // before the number, and a serial-number matcher takes runs after a letter first.
    yk_test::check_written_rule_rows(DefaultDigitProcess, {
        {"A", "12", "A", "A\\dig=telegram\\12", "", "3: short run after a written letter"},
        {"A", "12345", "A", "A\\dig=digital\\12345", "", "3: long run after a written letter"},
        {"門", "12", "門", "門\\dig=digital\\12", "", "3: the written 門 (E9 54) is no letter"},
        {"門A", "12", "門A", "門A\\dig=telegram\\12", "",
         "3: a letter written after a two-byte character"},
        {"热线|-", "8888", "", "转\\dig=telegram\\8888", "", "5: after |- and a hot-line word"},
        {"a|-", "8888|-", "", "\\dig=telegram\\8888", "|-", "5: between two |-"},
        {"ab//", "123", "", "\\dig=telegram\\123", "", "10: after //"},
        {"ab-", "123", "", "\\dig=telegram\\123", "", "10: after a letter and -"},
        {"說-", "123", "", "\\dig=digital\\123", "", "10: 說 (D5 66) before - is no letter"},
        {"說a-", "123", "", "\\dig=telegram\\123", "",
         "10: a letter and - after a two-byte character"},
        {"東-", "123|-", "", "\\dig=digital\\123", "|-", "5: 東 (96 7C) before - is no |"},
        {"热线東-", "8888", "", "\\dig=digital\\8888", "", "5: no |- after the hot-line word"},
        {"東|-", "8888|-", "", "\\dig=telegram\\8888", "|-", "5: |- after a two-byte character"},
    });
}

TEST(DefaultDigitProcess, TelephoneShapes) {
    // Accepted are an area code with a number and perhaps an extension after - or /, a mobile
    // number of eleven digits, five digits starting with 95 or 96, and a 400 number grouped 3-4 or
    // 4-3.
    for (const char* yes : {"010-12345678", "0086-12345", "13912345678", "010-12345678-123", "010-12345678/12",
                            "95512", "96000", "400-123-4567", "400-1234-567"})
        EXPECT_EQ(isTelePhoneNumber(yes), 1) << yes;
    // Each entry misses one condition: no leading 0 in the area code, a number starting with 0,
    // eleven digits that start with 0, only ten digits, the prefix 97, the prefix 401, and an
    // empty string.
    for (const char* no : {"10-12345678", "010-0234567", "03912345678", "1391234567", "97000", "401-123-4567", ""})
        EXPECT_EQ(isTelePhoneNumber(no), 0) << no;
}

TEST(DefaultDigitProcess, NullArgumentsAreReportedAndNothingMoves) {
    const std::string text = "12";
    const char* p = text.c_str();
    // A cursor that exists but points nowhere; it must give the same message as a missing cursor.
    const char* none = nullptr;
    char buffer[32];
    DigitWriter out(buffer, sizeof buffer);
    ::testing::internal::CaptureStdout();
    // Each call has one bad argument and the others valid, so each message can be tied to its
    // cause.
    EXPECT_EQ(DefaultDigitProcess(nullptr, &p, &out), 0);
    EXPECT_EQ(DefaultDigitProcess(text.c_str(), nullptr, &out), 0);
    EXPECT_EQ(DefaultDigitProcess(text.c_str(), &none, &out), 0);
    EXPECT_EQ(DefaultDigitProcess(text.c_str(), &p, nullptr), 0);
    // Output is captured over all four calls, so the messages are compared as one text in call
    // order. Each starts with a line break and none ends with one.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\nError! Pointer of the head character of the total source string is NULL!"
              "\nError! Pointer of pointer of source text is NULL!"
              "\nError! Pointer of pointer of source text is NULL!"
              "\nError! Pointer of pointer of target text is NULL!");
    // Compares addresses: the cursor was valid in two of the calls, and neither may move it.
    EXPECT_EQ(p, text.c_str());
    // The writer was valid in the first three calls, so nothing may have been written before the
    // arguments were checked.
    EXPECT_EQ(out.size(), 0u);
}

}  // namespace
