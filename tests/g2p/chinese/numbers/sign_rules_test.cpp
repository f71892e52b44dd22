/*
 * Tests how the signs ~ + * / and - are read when a sentence is tagged, with one table for ~ and +
 * and one for each of the others. All rows go through OtherSymbolMatch, which looks at the source
 * on both sides of the sign and at the target written so far. A rule may add a word, a blank or
 * nothing, and the fraction rule also rearranges the target. The remaining source shows how many
 * signs and bytes were consumed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/number_tagging.h"

namespace {

// Rows: source before the sign (context), from the sign on (input), the target before
// the sign (written), the target afterwards or "not taken", and the source left over.
void check_rows(const std::vector<yk_test::written_rule_row>& rows) {
    // Fixes the rule under test, so the tables below hold nothing but data.
    yk_test::check_written_rule_rows(OtherSymbolMatch, rows);
}

// The target as it stands once a 3 before the sign has been tagged. Rows with a bare 3 or another
// label in its place test how a rule depends on that label.
const std::string kThree = "\\dig=digital\\3";

// A ~ is a range only if a digit or Chinese numeral follows; otherwise it leaves a blank, and a
// doubled ~ leaves just one. A + is spoken only after a digit, and in the other rows it disappears
// without a blank.
TEST(SignRules, TildeAndPlus) {
    check_rows({
        {"3", "~5", kThree, kThree + "至 ", "5", "a range to a digit"},
        {"3", "~二", kThree, kThree + "至 ", "二", "a range to a Chinese numeral"},
        {"3", "~~5", kThree, kThree + " ", "5", "two signs become one blank"},
        {"好", "~ab", "好", "好 ", "ab", "no range"},
        {"3", "+4", kThree, kThree + "加上", "4", "plus after a digit"},
        {"", "+4", "", "", "4", "plus at the head"},
        {"a", "+4", "a", "a", "4", "plus after a letter"},
    });
}

// Three stars are consumed in one step and give three 某, but of two stars only the first is,
// leaving *三 for another call. A tag after the star counts as a character, so the reading is the
// same with or without a pronunciation mark.
TEST(SignRules, Multiply) {
    check_rows({
        {"", "*a", "", "*", "a", "at the head the sign is copied"},
        {"张", "*", "张", "张", "", "a trailing sign is dropped"},
        {"张", "***三", "张", "张某某某", "三", "three signs"},
        {"a", "*b", "a", "a ", "b", "before a letter"},
        {"张", "*三", "张", "张某", "三", "before a character"},
        {"张", "*<py=san1>三</py>", "张", "张某", "<py=san1>三</py>", "before a tag"},
        {"张", "**三", "张", "张某", "*三", "two signs: one 某 each"},
        {"3", "*4", kThree, kThree + "乘以", "4", "between numbers"},
    });
}

// A fraction is spoken denominator first, so the rule consumes the number after the slash and puts
// it ahead of the label already written: 3 and /4 become 4分之3. This works only on a digital label;
// under telegram the digits are no quantity and the rule declines. The other rows choose between
// 每, 或 and a blank by the neighbouring words, and a measure word outranks a serial-number word, as
// 型号 shows.
TEST(SignRules, Divide) {
    check_rows({
        {"3", "/4", kThree, "\\dig=digital\\4分之\\dig=digital\\3", "", "fraction after a number label"},
        {"3", "/4.5", kThree, "\\dig=digital\\4.5分之\\dig=digital\\3", "", "the denominator takes its point"},
        {"3", "/4", "\\dig=telegram\\3", "not taken", "", "digits under another label: no fraction"},
        {"", "/4", "", "not taken", "", "at the head"},
        {"元", "/袋", "元", "元每", "袋", "between measure words"},
        {"好", "/袋", "好", "好每", "袋", "before a measure word"},
        {"好", "/a", "好", "好 ", "a", "nothing around it"},
        {"好", "/rpm", "好", "好每", "rpm", "before rpm"},
        {"邮编", "/X", "邮编", "邮编或", "X", "after a serial-number word"},
        {"邮编", "//X", "邮编", "邮编 ", "X", "two signs after a serial-number word"},
        {"型号", "/X", "型号", "型号 ", "X", "号 is a measure word: no 或 after it"},
        {"换乘", "/A", "换乘", "换乘或", "A", "after a transfer word"},
        {"3", "/a", "3", "3 ", "a", "digit before, none after"},
    });
}

// The descriptions carry the rule number, since many rules share a sign and the order decides. In
// 1-2~-3 the later ~ already marks the range, so the first minus is 负, while 12-30 reads 到. Two
// minus signs read 到 after a date word but become a blank after a plain 5. Rows with 說, 東 and 進
// hold characters whose second byte equals an ASCII letter or mark; testing that byte alone would
// pick another rule.
TEST(SignRules, Minus) {
    check_rows({
        {"", "-5", "", "负", "5", "1: at the head"},
        {"", "-5℃", "", "零下", "5℃", "1: at the head before a temperature"},
        {"", "-a", "", " ", "a", "1: at the head without a digit"},
        {"气温", "-5", "气温", "气温零下", "5", "2a: weather word before"},
        {"3个", "-5个", "3个", "3个到", "5个", "2b: between measure words"},
        {"打折", "-5", "打折", "打折负", "5", "2g: after a character"},
        {"北京", "-上海", "北京", "北京至", "上海", "3: between cities"},
        {"12", "-30", "12", "12到", "30", "5g: between numbers"},
        {"1", "-2~-3", "1", "1负", "2~-3", "5g: a negative range start"},
        {"日期5", "--6", "日期5", "日期5到", "6", "5c: two signs after a date word"},
        {"5", "--6", "5", "5 ", "6", "5c: two signs"},
        {"日期为", "-|-好", "日期为", "日期为到", "好", "5f: a sign after the mark goes with it"},
        {"日期为", "-|好", "日期为", "日期为到", "好", "5f: a character after the mark is kept whole"},
        {"日期为", "-|5", "日期为", "日期为到", "5", "5f: a digit after the mark is kept"},
        {"日期为", "-|a", "日期为", "日期为到", "a", "5f: a letter after the mark is kept"},
        {"日期为", "-|\\dig=digital\\5", "日期为", "日期为到", "\\dig=digital\\5", "5f: a label after the mark is kept"},
        {"日期說", "--5", "日期說", "日期說到", "5",
         "5c: 說 (D5 66) ends in the byte of f but is no letter"},
        {"東", "-x", "東", "東到", "x", "5g: 東 (96 7C) ends in the byte of | but is no |"},
        {"日期說|", "--5", "日期說|", "日期說|到", "5", "5a: 說 before | is no letter"},
        {"日期說A|", "--5", "日期說A|", "日期說A| ", "-5",
         "5a: a letter before | after a two-byte character"},
        {"進)", "-x", "進)", "進)到", "x",
         "5b: 進 (DF 4D) ends in the byte of M but is no upper-case letter"},
        {"進A)", "-x", "進A)", "進A) ", "x", "5b: an upper-case letter after a two-byte character"},
        {"AB", "-C", "AB", "AB ", "C", "6: after a letter"},
        {"5kg", "-10kg", "5kg", "5kg到", "10kg", "6: same unit on both sides"},
    });
}

}  // namespace
