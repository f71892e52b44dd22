/*
 * Feeds whole sentences to the tagging pass and compares the complete output, so matchers, sign
 * rules, copied labels and default number reading are tested together. The table tests go through
 * tag_text, one sentence per row. The later tests call TextDigitalProcess directly, because they
 * need its return value, its printed messages, the state of the source buffer or an exact target
 * size. Those tests create a handle with TextInitialCHS and release it with TextFreeCHS.
 */
#include "g2p/chinese/numbers/digit_process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/number_tagging.h"

namespace {

using yk_test::gbk;
using yk_test::tag_text;

// One sentence and the text the whole pass must give for it.
struct row {
    std::string input;
    std::string expected;
    // Printed only when the row fails, so it should name the case well enough to find it in the
    // table.
    const char* what;
};

// Uses EXPECT rather than ASSERT, so a failing row does not hide the results of the rows after it.
void check_rows(const std::vector<row>& rows) {
    for (const auto& r : rows) EXPECT_EQ(tag_text(r.input), r.expected) << r.what << ": " << r.input;
}

// Covers what the pass copies and what it turns into words. An existing label shields its digits:
// 3.5 stays under the label it came with, while a bare 3 in 3*4 gets a new one. The same sign
// depends on its neighbours: * gives 某 between characters and 乘以 between numbers, and a leading
// minus gives 零下 only when a temperature follows.
TEST(TextDigitalProcess, LabelsTagsAndSigns) {
    check_rows({
        {"", "", "empty sentence"},
        {"\\dig=telegram\\110", "\\dig=telegram\\110", "a label with its digits is copied"},
        {"\\dig=digital\\3.5元", "\\dig=digital\\3.5元", "the label's digits and point are copied"},
        {"a\\b", "a\\b", "a backslash without a closing one is an ordinary byte"},
        {"<py=fen1>分<py>钟", "<py=fen1>分<py>钟", "a tag closed by another name is copied whole"},
        {"<nope>", "<nope>", "an unknown tag: its bytes are copied one by one"},
        {"张*三", "张某三", "* between characters"},
        {"张***", "张某某某", "three stars"},
        {"3*4", "\\dig=digital\\3乘以\\dig=digital\\4", "* between numbers"},
        {"3/4", "\\dig=digital\\4分之\\dig=digital\\3", "a fraction"},
        {"-5℃", "零下\\dig=digital\\5摄氏度", "minus at the head before a temperature (the unit is read too)"},
        {"-5", "负\\dig=digital\\5", "minus at the head"},
        {"北京-上海", "北京至上海", "between two cities"},
        {"a+b", "a+b", "+ is copied by the driver"},
        {"好~", "好 ", "a ~ that leads nowhere becomes a blank"},
    });
}

// Has at least one sentence for each kind of keyword context. The label decides the reading, so
// near pairs matter: 302路 is telegram but 15路 is digital, and 98年 is telegram but 30年 is digital.
// Two date fields also depend on their values: 12-25 is month and day since 25 is no month, while
// 25-12 passes as year and month.
TEST(TextDigitalProcess, KeywordMatchers) {
    check_rows({
        {"公元1998年", "公元\\dig=telyear\\1998年", "year after 公元"},
        {"98年", "\\dig=telegram\\98年", "two-digit year above 50"},
        {"05年", "\\dig=telegram\\05年", "two-digit year with a leading zero"},
        {"30年", "\\dig=digital\\30年", "30年 is a quantity, not a year"},
        {"1990-1995年", "\\dig=telyear\\1990至 \\dig=telyear\\1995年", "a year range"},
        {"日期2008-8-8", "日期\\dig=telyear\\2008年\\dig=digital\\8月\\dig=digital\\8日", "full date"},
        {"日期12-25", "日期\\dig=digital\\12月\\dig=digital\\25日", "month and day"},
        {"日期25-12", "日期\\dig=telyear\\25年\\dig=digital\\12月", "two fields tried as year and month first"},
        {"时间8:30", "时间\\dig=digital\\8点\\dig=digital\\30", "a time"},
        {"时间8:05", "时间\\dig=digital\\8点零\\dig=digital\\5", "minutes below ten"},
        {"时间8:00", "时间\\dig=digital\\8点整", "full hour"},
        {"9.11事件", "\\dig=telegram\\9\\dig=telegram\\11事件", "a special date"},
        {"电话010-12345678", "电话\\dig=telegram\\010 \\dig=telegram\\12345678", "area code and number"},
        {"电话12345678-12", "电话\\dig=telegram\\12345678转\\dig=telegram\\12", "an extension"},
        {"坐302路", "坐\\dig=telegram\\302路", "a bus line"},
        {"坐15路", "坐\\dig=digital\\15路", "a short bus line"},
        {"邮编100080", "邮编\\dig=telegram\\100080", "a serial number"},
        {"比分3:1", "比分\\dig=digital\\3比\\dig=digital\\1", "a score"},
        {"阵型4-4-2", "阵型\\dig=telegram\\4\\dig=telegram\\4\\dig=telegram\\2", "a line-up"},
        {"2008-2009赛季", "\\dig=telyear\\2008至\\dig=telyear\\2009赛季", "a season"},
        {"5公斤/袋", "\\dig=digital\\5公斤每袋", "a measure word and a per-word"},
        {"5km/h", "\\dig=digital\\5公里每小时", "a unit with a per-unit"},
        {"30%", "百分之\\dig=digital\\30", "per cent"},
        {"约$100", "约\\dig=digital\\100美元", "a money sign, taken back from the target"},
        {"啊绮5", "啊绮\\dig=digital\\5",
         "＄ (A1 E7) across 啊 (B0 A1) and 绮 (E7 B2) is no money sign"},
        {"3.0版", "\\dig=telegram\\3点\\dig=telegram\\0版", "a version"},
        {"2008版", "\\dig=telyear\\2008版", "a version that is a year"},
        {"3-5个", "\\dig=digital\\3到\\dig=digital\\5个", "a range before a measure word"},
    });
}

// Each sentence here fits two matchers, so the expected text shows which one ran first. Reordering
// the matchers in the pass would change these results even if every matcher still passed its own
// tests.
TEST(TextDigitalProcess, EarlierMatcherWins) {
    check_rows({
        // Bus before serial: 坐 is also a serial-number word, which would read 15 digit by digit.
        {"坐15路", "坐\\dig=digital\\15路", "bus number before serial number"},
        // Date before telephone: 电话 would make it a telegram number.
        {"电话2008年", "电话\\dig=telyear\\2008年", "year before telephone"},
        // Telephone before quantity: 号码 could not make 5 kg a telephone number, but it
        // makes a plain eight-digit run one before the default rules see it.
        {"号码 12345678", "号码 \\dig=telegram\\12345678", "telephone before the default rules"},
        // Sports before quantity: the score word keeps 3-1 a score, not a 到 range before 局.
        {"比分3-1", "比分\\dig=digital\\3比\\dig=digital\\1", "sports before quantity"},
    });
}

TEST(TextDigitalProcess, NullArgumentsAreRejectedWithTheirMessages) {
    // A writable array, since the pass empties its source when it succeeds.
    char source[] = "1";
    char target[16];
    // A real handle lets the second and third calls get past the handle check and reach the checks
    // on source and target.
    TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
    ::testing::internal::CaptureStdout();
    // The three calls share one capture, so their messages arrive joined in call order and are
    // compared as one string.
    EXPECT_EQ(TextDigitalProcess(nullptr, source, target, sizeof target), 0);
    EXPECT_EQ(TextDigitalProcess(handle, nullptr, target, sizeof target), 0);
    EXPECT_EQ(TextDigitalProcess(handle, source, nullptr, sizeof target), 0);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // Released before the comparisons below; the captured text is a separate copy and stays valid.
    TextFreeCHS(handle);
    EXPECT_EQ(printed,
              "\nError! Text handle is NULL!\nError! Pointer of source text is NULL!"
              "\nError! Pointer of target text is NULL!");
    // None of the rejected calls may consume the source.
    EXPECT_STREQ(source, "1");
}

TEST(TextDigitalProcess, TargetTooSmallFailsWithoutOverrun) {
    // Labels lengthen the text: "1" becomes "\dig=digital\1", 14 bytes and a NUL.
    TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
    // The sizes are the smallest possible target, one that ends inside the label, and one that
    // holds all 14 bytes but not the NUL.
    for (size_t capacity : {size_t{1}, size_t{5}, size_t{14}}) {
        char source[] = "1";
        // The fill of x also proves that the NUL checked below was written by the pass and was not
        // there from the start.
        std::vector<char> target(capacity, 'x');  // exactly the room given, so ASan sees any overrun
        ::testing::internal::CaptureStdout();
        // The capacity is streamed into the message because the loop would otherwise not show
        // which size failed.
        EXPECT_EQ(TextDigitalProcess(handle, source, target.data(), capacity), 0) << capacity;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nError! Target text is too small for the tagged text!");
        // A failed pass leaves an empty string, not a cut label, and this holds even when the
        // target is a single byte.
        EXPECT_EQ(target[0], '\0');
        EXPECT_STREQ(source, "1") << "the source stays when the pass fails";
    }
    char source[] = "1";
    // Fifteen bytes is the exact fit, 14 for the text and one for the NUL, so together with the
    // failing 14 it fixes the limit to the byte.
    std::vector<char> target(15);
    EXPECT_EQ(TextDigitalProcess(handle, source, target.data(), target.size()), 1);
    EXPECT_STREQ(target.data(), "\\dig=digital\\1");
    TextFreeCHS(handle);
}

// A run too long to be a number is read as a digit string, however long: the source and
// target here are as large as the caller makes them.
TEST(TextDigitalProcess, VeryLongDigitRunIsADigitString) {
    // Far longer than any fixed buffer would be likely to hold, so a stack array anywhere on the
    // path would show up here.
    const std::string run(200000, '7');
    std::vector<char> source(run.begin(), run.end());
    source.push_back('\0');
    std::vector<char> target(run.size() + 64);
    TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
    ::testing::internal::CaptureStdout();
    // The result is kept in a variable so that the capture can end and the handle be freed before
    // anything is checked. Whatever was printed is dropped.
    const int ok = TextDigitalProcess(handle, source.data(), target.data(), target.size());
    ::testing::internal::GetCapturedStdout();
    TextFreeCHS(handle);
    EXPECT_EQ(ok, 1);
    // Compares the full run, so a lost or cut digit fails the test as well as a wrong label.
    EXPECT_EQ(std::string(target.data()), "\\dig=digstr\\" + run);
}

// An unclosed label is reported but is not an error for the caller: the pass still returns 1. The
// opening bytes \dig= are copied as ordinary text, and the 12 after them is then tagged like any
// bare number, which is why the target holds \dig= twice.
TEST(TextDigitalProcess, LabelWithoutClosingBackslashIsReported) {
    char source[] = "\\dig=12";
    char target[64];
    TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(TextDigitalProcess(handle, source, target, sizeof target), 1);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    TextFreeCHS(handle);
    // The whole output is compared, so the message must appear exactly once.
    EXPECT_EQ(printed, "\nError! The end character '\\' of digital label doesn't exist !");
    EXPECT_STREQ(target, "\\dig=\\dig=digital\\12");
}

}  // namespace
