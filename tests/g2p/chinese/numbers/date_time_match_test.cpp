/*
 * Checks how dates and times written in digits become tagged readings. ProcessDateTime gets a
 * whole run plus the source text after it, the ProcessDate functions get fields that are already
 * split, and DateTimeMatch works on a cursor in the source and also weighs the words before the
 * number. Common to all is that a refused run leaves no output behind, which lets a caller try
 * another reading.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/number_tagging.h"

namespace {

using yk_test::gbk;
using yk_test::utf8;

// Expected value of a row whose run is refused with the output left alone.
const std::string kNoReading = "no reading";

// What ProcessDateTime writes for `run` (with `after` as the source after it).
std::string date_time(const std::string& run, const std::string& after = "") {
    // Kept in a named string so the pointer passed below stays valid during the call.
    const std::string tail = gbk(after);
    // The function appends, so the text starts with a nine-letter marker: a refusal must leave it
    // whole, and a success is compared from position 9 on.
    std::string out = "unchanged";
    if (ProcessDateTime(run, tail.c_str(), out) == 0) return out == "unchanged" ? kNoReading : "wrote on failure";
    return utf8(out.substr(9));
}

// Combined forms are all or nothing. In 8:30~10:75 the first time is valid, but 75 is no minute,
// so not even 8点30 may stay in the output.
TEST(ProcessDateTime, FormsAndCombinedForms) {
    struct row {
        std::string run, after, expected;
        const char* what;
    };
    const std::vector<row> rows = {
        {"8:30", "", "\\dig=digital\\8点\\dig=digital\\30", "time"},
        {"8:30:05", "", "\\dig=digital\\8点\\dig=digital\\30<py=fen1>分<py>零\\dig=digital\\5秒", "time with seconds"},
        {"8:00:00", "", "\\dig=digital\\8点整", "whole hour with seconds"},
        {"25:30", "", kNoReading, "hours above 24"},
        {"25:30", "个小时", "\\dig=digital\\25小时\\dig=digital\\30", "a measure word after lifts the tests"},
        {"2008-8-8", "", "\\dig=telyear\\2008年\\dig=digital\\8月\\dig=digital\\8日", "date"},
        {"2008-8-8 8:30", "",
         "\\dig=telyear\\2008年\\dig=digital\\8月\\dig=digital\\8日\\dig=digital\\8点\\dig=digital\\30",
         "date and time"},
        {"8:30~10:00", "", "\\dig=digital\\8点\\dig=digital\\30至 \\dig=digital\\10点整", "time range"},
        {"2008.1.1-2008.1.5", "",
         "\\dig=telyear\\2008年\\dig=digital\\1月\\dig=digital\\1日至 \\dig=telyear\\2008年\\dig=digital\\1月"
         "\\dig=digital\\5日",
         "date range"},
        // Combined forms take the run only when every part wrote.
        {"8:30~10:75", "", kNoReading, "time range whose second time is no time"},
        {"8:30~10", "", kNoReading, "time range with one field after the sign"},
        {"2008.13.1-2008.1.5", "", kNoReading, "date range whose first date is no date"},
        {"2008-13-8 8:30", "", kNoReading, "date and time whose date is no date"},
        {"3~5", "", kNoReading, "a plain range is no date"},
        {"8", "", kNoReading, "one field"},
        {"8:", "", kNoReading, "a separator without digits after it"},
    };
    for (const auto& r : rows) EXPECT_EQ(date_time(r.run, r.after), r.expected) << r.what << ": " << r.run;
}

// The year may come first or last, and the output is in year, month, day order. With the year
// last, 12 25 reads as month and day and 25 12 as day and month; 45 12 fits neither.
TEST(ProcessDateTime, DateWriters) {
    struct row {
        std::string f1, f2, f3, expected;
    };
    const std::vector<row> rows = {
        {"2008", "12", "25", "\\dig=telyear\\2008年\\dig=digital\\12月\\dig=digital\\25日"},
        {"12", "25", "2008", "\\dig=telyear\\2008年\\dig=digital\\12月\\dig=digital\\25日"},
        {"25", "12", "2008", "\\dig=telyear\\2008年\\dig=digital\\12月\\dig=digital\\25日"},
        {"2008", "13", "1", kNoReading},
        {"2008", "12", "125", kNoReading},
        {"123", "1", "2008", kNoReading},
        {"45", "12", "2008", kNoReading},
    };
    for (const auto& r : rows) {
        std::string out;
        const int ok = ProcessDate_YYYYMMDD(r.f1, r.f2, r.f3, out);
        EXPECT_EQ(ok == 1 ? utf8(out) : kNoReading, r.expected) << r.f1 << " " << r.f2 << " " << r.f3;
    }
    std::string out;
    EXPECT_EQ(ProcessDate_YYYYMM("12", "2008", out), 1);
    EXPECT_EQ(utf8(out), "\\dig=telyear\\2008年\\dig=digital\\12月");
    // The functions append, so the text of the call above must go before the check for an empty
    // output.
    out.clear();
    EXPECT_EQ(ProcessDate_MMDD("13", "25", out), 0);
    EXPECT_EQ(out, "");
}

// The fourth column is the text left at the cursor: 年 stays unread after a year range. After 日期,
// 5-12 is year and month because 12 can be a month, while 5-30 falls back to month and day.
TEST(DateTimeMatch, YearsAndSpecialDates) {
    yk_test::check_rule_rows(DateTimeMatch, {
        {"经过", "1998-99年", "\\dig=telyear\\1998至 \\dig=digital\\99", "年", "years after a digit-year word"},
        {"在", "1998-2008年", "\\dig=telyear\\1998至 \\dig=telyear\\2008", "年", "years after a year-prefix word"},
        {"", "90年代", "\\dig=digital\\90", "年代", "a decade is a number"},
        {"", "30年", "not taken", "", "thirty years"},
        {"", "123年", "not taken", "", "no four-digit part: not a year, no date context"},
        {"", "2051年", "not taken", "", "above 2050"},
        {"日本", "5-12日期", "not taken", "", "no date word before"},
        {"电话日期", "5-12", "not taken", "", "电话 is the first telephone word before"},
        {"日期", "5-12", "\\dig=telyear\\5年\\dig=digital\\12月", "", "date word before: year and month first"},
        {"日期", "5-30", "\\dig=digital\\5月\\dig=digital\\30日", "", "not a month, so month and day"},
        {"日期", "5-12个", "not taken", "", "measure word after"},
    });
}

TEST(DateTimeMatch, RejectsTextThatIsNoDigit) {
    const std::string text = "a1";
    const char* p = text.c_str();
    char buffer[32];
    DigitWriter out(buffer, sizeof buffer);
    ::testing::internal::CaptureStdout();
    // The cursor stands on a letter, so the call reports it on standard output, returns 0 and must
    // not advance.
    EXPECT_EQ(DateTimeMatch(text.c_str(), &p, &out), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nError! The first character of current text is not a digital!");
    // Both sides are char pointers, so this compares the addresses and not the characters.
    EXPECT_EQ(p, text.c_str());
}

}  // namespace
