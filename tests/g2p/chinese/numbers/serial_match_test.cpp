/*
 * Tests five matchers that recognise numbers by the words around them, plus the function that
 * writes a serial number in pieces. Each table row sets the text before the number and the text
 * from the number on, then checks the tagged result and what is left of the source. Many rows are
 * near misses that must not be taken, so that the number stays available to another rule. Two
 * tests leave the tables, one to see printed warnings and one to call the writer directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/number_tagging.h"

namespace {

using yk_test::check_rule_rows;
using yk_test::run_rule;

// A telephone word is needed before the number or right after it, and a measure word after the
// number overrides it. That is why 12345号码 is refused although 号码 is a telephone word: its 号 is
// matched first as a measure word. Dashes depend on the field count: 8888-1 reads 转 for an
// extension, while the two dashes of 010-1234-5678 become blanks.
TEST(PhoneNumberMatch, Rules) {
    check_rule_rows(PhoneNumberMatch, {
        {"电话", "010 1234 5678", "\\dig=telegram\\010 \\dig=telegram\\1234 \\dig=telegram\\5678", "", "blank fields"},
        {"电话", "010-1234-5678", "\\dig=telegram\\010 \\dig=telegram\\1234 \\dig=telegram\\5678", "", "two dashes"},
        {"电话", "8888-1", "\\dig=telegram\\8888转\\dig=telegram\\1", "", "one-digit extension"},
        {"", "12345电话", "\\dig=telegram\\12345", "电话", "telephone word right after"},
        {"", "12345号码", "not taken", "", "号 of 号码 is a measure word"},
        {"电话", "1234", "not taken", "", "too short"},
        {"电话", "5个", "not taken", "", "measure word after"},
        {"", "12345", "not taken", "", "no telephone word"},
        {"电话", "1/2 3", "not taken", "", "mixed separators"},
    });
}

// Needs evidence on both sides, so 302路 alone and 坐 with 302号 both fail. Three digits are read one
// by one and two as a number. The 慮 row guards against comparing single bytes, since the second
// byte of a GBK character can equal an ASCII bracket.
TEST(BusNumberMatch, Rules) {
    check_rule_rows(BusNumberMatch, {
        {"坐", "302路", "\\dig=telegram\\302", "路", "transfer word before"},
        {"运通", "15线", "\\dig=digital\\15", "线", "运通 directly before"},
        {"路/", "15路", "\\dig=digital\\15", "路", "after a bus word and /"},
        {"", "302路", "not taken", "", "no transfer word"},
        {"坐", "302号", "not taken", "", "no bus word after"},
        {"慮/", "15路", "not taken", "", "慮 (91 5D) before / ends in the byte of ] but is no ]"},
        {"[x]/", "15路", "\\dig=digital\\15", "路", "]/ before"},
    });
}

// The rule weighs words before and after, and 号 makes the length matter: 5号 is left alone while
// 123456号 is taken. After an address word only the first piece is consumed, so 12-302室 leaves
// -302室 for the next step. The 門 rows check that a letter is recognised only where a byte is a
// character of its own.
TEST(SerialNumberMatch, Rules) {
    check_rule_rows(SerialNumberMatch, {
        {"邮编", "100080", "\\dig=telegram\\100080", "", "serial word before"},
        {"型号为", "5", "\\dig=digital\\5", "", "型号 within 10 before"},
        {"邮编", "100080:", "not taken", "", "not before a colon"},
        {"A", "380", "\\dig=telegram\\380", "", "after a letter"},
        {"門", "100米", "not taken", "", "門 (E9 54) ends in the byte of T but is no letter"},
        {"門A", "380", "\\dig=telegram\\380", "", "a letter after a two-byte character"},
        {"", "302房间", "\\dig=telegram\\302", "房间", "serial word after"},
        {"", "5号", "not taken", "", "号 after a short run"},
        {"", "123456号", "\\dig=telegram\\123456", "号", "号 after a long run"},
        {"人民路", "5号", "not taken", "", "address word before, 号 after"},
        {"楼", "12-302室", "\\dig=telegram\\12", "-302室", "address word before, 室 within 10 after"},
        {"楼", "12-302123456次列车", "not taken", "", "address word before, 次列车 (not 列车) within 10 after"},
        {"奔驰", "600", "\\dig=telegram\\600", "", "car name before"},
        {"2x", "3", "not taken", "", "digit and x before"},
        {"邮编", "100 080,12", "\\dig=telegram\\100 \\dig=telegram\\080 \\dig=telegram\\12", "", "pieces"},
    });
}

// A line-up word does not commit the rule: 3:1 after 阵型 fails as a line-up and is then read as a
// score. The score word may stand on either side, but 3:1:2 is refused even with one before it.
TEST(SprotsMatch, Rules) {
    check_rule_rows(SprotsMatch, {
        {"阵型", "4-4-2", "\\dig=telegram\\4\\dig=telegram\\4\\dig=telegram\\2", "", "line-up"},
        {"阵型", "3:1", "\\dig=digital\\3比\\dig=digital\\1", "", "a failed line-up tries the score"},
        {"比分", "3:1", "\\dig=digital\\3比\\dig=digital\\1", "", "score word before"},
        {"", "2-1以后", "not taken", "", "no sports word"},
        {"", "2-1获胜", "\\dig=digital\\2比\\dig=digital\\1", "获胜", "score word 胜 after"},
        {"", "2008-2009赛季", "\\dig=telyear\\2008至\\dig=telyear\\2009", "赛季", "season"},
        {"比分", "3:1:2", "not taken", "", "two colons"},
    });
}

// A run that looks like a year, such as 2008, is labelled as one; otherwise each part is read
// digit by digit with 点 between parts. 第 before the number blocks the rule, so 第3版 stays an
// ordinal.
TEST(VersionMatch, Rules) {
    check_rule_rows(VersionMatch, {
        {"", "3.0版", "\\dig=telegram\\3点\\dig=telegram\\0", "版", "digit by digit"},
        {"", "2008版", "\\dig=telyear\\2008", "版", "a year"},
        {"", "1.2.3版本", "\\dig=telegram\\1点\\dig=telegram\\2点\\dig=telegram\\3", "版本", "three parts"},
        {"第", "3版", "not taken", "", "after 第"},
        {"", "3", "not taken", "", "no version word"},
    });
}

// The rule still takes a number it cannot store whole. Of 60 digits 49 are tagged, and the other
// 11 stay in the source together with 版, so no digit is lost.
TEST(VersionMatch, LongRunIsCutAt49BytesWithTheWarning) {
    const std::string digits(60, '1');
    ::testing::internal::CaptureStdout();
    // Called without a table because the printed text has to be captured around this single call.
    const auto got = run_rule(VersionMatch, "", digits + "版");
    const std::string printed = ::testing::internal::GetCapturedStdout();
    const std::string warning = "\nWarning! Memory size for storing phone number is overflowed!";
    // One call prints the warning twice, and the exact comparison fixes that count.
    EXPECT_EQ(printed, warning + warning);
    EXPECT_EQ(got.target, "\\dig=telegram\\" + std::string(49, '1'));
    EXPECT_EQ(got.rest, std::string(11, '1') + "版");
}

// Commas and blanks both end a piece, and a blank is written between pieces. In 1,23 456 the
// single digit is labelled digital, while the longer pieces 23 and 456 are telegram.
TEST(ProcessSerialNumber, Pieces) {
    std::string out;
    EXPECT_EQ(ProcessSerialNumber("1,23 456", out), 1);
    EXPECT_EQ(out, "\\dig=digital\\1 \\dig=telegram\\23 \\dig=telegram\\456");
    // The next check expects an empty string, so the first result has to go.
    out.clear();
    // Separators alone contain no piece: the call returns 0 and writes nothing.
    EXPECT_EQ(ProcessSerialNumber(" ,", out), 0);
    EXPECT_EQ(out, "");
}

}  // namespace
