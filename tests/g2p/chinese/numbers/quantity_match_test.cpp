/*
 * Tests the matcher for numbers that count or measure something, first through its rules and then
 * through the functions that write the numbers. A rule sees the source on both sides of the number
 * and the target written so far, and it may change text already in the target. The writers are
 * called directly with digit runs, and the last test gives the unit and quantity functions table
 * indexes they must refuse.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "g2p/chinese/numbers/number_keywords.h"
#include "tests/support/number_tagging.h"

namespace {

using yk_test::gbk;
using yk_test::utf8;

// Columns are the source before the number, the source from the number on, the target so far, the
// target afterwards and the source left over. The number opening each description is the rule it
// exercises. A money sign has already been copied when its number is reached, so rule 4 removes it
// from the target and writes the word after the number: 约$ and 100 become 约, the labelled 100 and
// 美元. Without the sign in the target there is nothing to take back, and the number is refused.
TEST(QuantityMatch, Rules) {
    yk_test::check_written_rule_rows(QuantityMatch, {
        {"", "5kg", "", "\\dig=digital\\5千克", "", "1: unit"},
        {"", "5kg-10kg", "", "\\dig=digital\\5千克至", "10kg", "1: unit range"},
        {"", "5min", "", "\\dig=digital\\5<py=fen1>分</py>", "", "1: a unit followed by a letter is passed"},
        {"", "100m/s", "", "\\dig=digital\\100米每秒", "", "1: per unit"},
        {"", "3 个人", "", "\\dig=digital\\3个", "人", "2: measure word past a blank"},
        {"", "5个/箱", "", "\\dig=digital\\5个每", "箱", "2: per measure word"},
        {"", "5个+3", "", "\\dig=digital\\5个加", "3", "2: plus after the measure word"},
        {"电话", "5个", "电话", "not taken", "", "2: not after a telephone word"},
        {"", "1.5‰", "", "千分之\\dig=digital\\1.5", "", "3: per mille"},
        {"约$", "100", "约$", "约\\dig=digital\\100美元", "", "4: money sign taken back"},
        {"约$", "100", "约", "not taken", "", "4: sign not in the target: left alone"},
        {"$", "100", "$", "not taken", "", "4: no byte before the sign"},
        {"啊绮", "5", "啊绮", "not taken", "",
         "4: ＄ (A1 E7) across 啊 (B0 A1) and 绮 (E7 B2) is no sign"},
        {"啊戟", "5", "啊戟", "not taken", "",
         "4: ￡ (A1 EA) across 啊 (B0 A1) and 戟 (EA AA) is no sign"},
        {"啊＄", "5", "啊＄", "啊\\dig=digital\\5美圆", "", "4: a sign after a two-byte character"},
        {"啊 ＄ ", "5", "啊 ＄ ", "啊 \\dig=digital\\5美圆", "",
         "4: one byte between the sign and the number"},
        {"销售", "1,000", "销售", "销售\\dig=digital\\1000", "", "5: quantity context"},
        {"", "100欧元", "", "\\dig=digital\\100", "欧元", "6: money reading after"},
        {"", "100美元", "", "\\dig=digital\\100美元", "", "2: 美元 is also a measure word"},
        {"", "100", "", "not taken", "", "7: nothing"},
    });
}

TEST(QuantityMatch, NumberWriters) {
    // A digit run and its tagged form; the runs are plain ASCII and need no conversion before the
    // call.
    struct row {
        std::string run, expected;
    };
    // The separators depend on their number: one dash is read 到, but two dashes are dropped. One
    // slash at the end is 每, while slashes between numbers become blanks, and 1/2/3 even ends in
    // one.
    const std::vector<row> digit_rows = {
        {"1,000", "\\dig=digital\\1000"},
        {"3-5", "\\dig=digital\\3到\\dig=digital\\5"},
        {"5/", "\\dig=digital\\5每"},
        {"5/6", "\\dig=digital\\5 \\dig=digital\\6"},
        {"1/2/3", "\\dig=digital\\1 \\dig=digital\\2 \\dig=digital\\3 "},
        {"1-2-3", "\\dig=digital\\1\\dig=digital\\2\\dig=digital\\3"},
    };
    for (const auto& r : digit_rows) {
        // A fresh string per row keeps earlier output out of the comparison.
        std::string out;
        EXPECT_EQ(ProcessQuantityDigit(r.run, out), 1);
        EXPECT_EQ(utf8(out), r.expected) << r.run;
    }
    // Zeros at the end of a fraction are dropped, along with the point if nothing remains: 3.50
    // gives 3.5 and 3.00 gives 3. Eleven digits, or a run with a colon, fall back to a digit
    // string.
    const std::vector<row> default_rows = {
        {"3.50", "\\dig=digital\\3.5"},
        {"3.00", "\\dig=digital\\3"},
        {"12345678901", "\\dig=digstr\\12345678901"},
        {"1:2", "\\dig=digstr\\1:2"},
    };
    for (const auto& r : default_rows) {
        std::string out;
        EXPECT_EQ(ProcessQuantiyDigitDefault(r.run, out), 1);
        EXPECT_EQ(utf8(out), r.expected) << r.run;
    }
}

TEST(QuantityMatch, IndexesOutOfRangeAreRejected) {
    const std::string text = "kg";
    // Passed by address, because the functions can move the caller's reading position.
    const char* p = text.c_str();
    std::string out;
    ::testing::internal::CaptureStdout();
    // The count itself is the first index past the table, so this catches a bound that is off by
    // one; -1 below covers a search that found nothing.
    EXPECT_EQ(ProcessUnit("5", &p, out, _g_pszMeasureUnitCount), 0);
    EXPECT_EQ(ProcessQuantity("5", &p, out, _g_pszQuantityNextWordCount), 0);
    EXPECT_EQ(ProcessQuantity("5", &p, out, -1), 0);
    const std::string message = "\nError! The index of unit is out of range";
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), message + message + message);
    // Compares addresses, not text: the reading position must not have moved.
    EXPECT_EQ(p, text.c_str());
    EXPECT_EQ(out, "");
}

}  // namespace
