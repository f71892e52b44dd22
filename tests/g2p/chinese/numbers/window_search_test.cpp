/*
 * Tests the keyword tables and the two searches that look for a keyword near a position, one
 * backward and one forward. A search returns the index of the keyword in its table or -1, so the
 * table order is part of the contract and is checked first. The margin limits how many counted
 * bytes may lie between position and keyword; blanks, marks, tags and labels cost nothing. The
 * last test repeats the window checks with two-byte characters whose second byte looks like a mark
 * or a backslash.
 */
#include "g2p/chinese/numbers/window_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "g2p/chinese/numbers/number_keywords.h"
#include "tests/support/iconv_text.h"

namespace {

using yk_test::gbk;

TEST(NumberKeywords, TablesHoldTheirEntriesInOrder) {
    // Two adjacent string literals join into one when the comma between them is missing, which
    // shifts every later index without a compile error. The counts catch that, and the entries
    // below pin single positions.
    EXPECT_EQ(_g_pszQuantityNextWordCount, 213);
    EXPECT_EQ(_g_pszMeasureUnitCount, 77);
    EXPECT_EQ(_g_pszProvinceCount, 61);
    EXPECT_EQ(_g_pszPhoneKeyWordCount, 29);
    EXPECT_EQ(std::string(_g_pszQuantityNextWord[0]), gbk("平方米"));
    EXPECT_EQ(std::string(_g_pszQuantityNextWord[28]), gbk("千瓦"));
    // Index 212 is the last of 213 entries, so this checks the end of the table too.
    EXPECT_EQ(std::string(_g_pszQuantityNextWord[212]), gbk("公元前"));
    // The blank at the end belongs to the entry and takes part in the comparison.
    EXPECT_EQ(std::string(_g_pszProvince[5]), gbk("福州 "));
    EXPECT_EQ(std::string(_g_pszPhoneKeyWord[19]), gbk("号码"));
    // Units and their meanings are separate tables joined only by index, so an entry added to one
    // needs its partner at the same place in the other.
    EXPECT_EQ(std::string(_g_pszMeasureUnit[33]), "r/min");
    EXPECT_EQ(std::string(_g_pszMeasureUnitMeaning[33]), gbk("<py=zhuan4>转</py>\t每分"));
    EXPECT_EQ(std::string(_g_pszMeasureUnit[76]), "m3/s");
    EXPECT_EQ(std::string(_g_pszMoneySymbolMeaning[2]), gbk("元"));
    EXPECT_EQ(std::string(_g_pszSpecialUnit[1]), "%");
    EXPECT_EQ(std::string(_g_pszSpecailUnitMeaning[0]), gbk("千分之"));
    EXPECT_EQ(std::string(_g_pszQuantityWordExceptTwo[13]), "|");
}

// One backward search, with positions stored as offsets because pointers into text would not
// survive the copy into the vector.
struct back_case {
    std::string text;
    // The search may not read before the head; a value above 0 hides the start of the text from
    // it.
    int head_offset;      // head = text + head_offset
    // The position is the last byte the search may use, not the one after it.
    int position_offset;  // from the end of the text: -1 is the last byte
    int margin;
    // Index in the telephone word table: 1 is 电话, 28 is 转, and -1 means not found.
    int expected;
    const char* what;
};

// The margin counts bytes between the keyword and the position, so ab after 电话 needs margin 2. In
// the head row, margin 10 would reach 电话, which comes first in the table, but the head stands at
// byte 4 and only 转 is left to find.
TEST(WindowSearch, BackwardWindows) {
    const std::string dianhua = gbk("电话"), zhuan = gbk("转");
    const std::vector<back_case> cases = {
        {dianhua, 0, -1, 0, 1, "keyword right at the position"},
        {dianhua + "ab", 0, -1, 0, -1, "two counted bytes between, margin 0"},
        {dianhua + "ab", 0, -1, 1, -1, "margin 1 is one byte short"},
        {dianhua + "ab", 0, -1, 2, 1, "margin 2 reaches it"},
        {dianhua + " #&| <sil=1>\\dig=digital\\", 0, -1, 0, 1, "blanks, marks, tags and labels are not counted"},
        {dianhua + zhuan, 4, -1, 10, 28, "the walk stops at the head"},
        {gbk("机"), 0, -1, 5, -1, "keyword longer than the text before"},
        {gbk("在电话"), 0, -1, 0, 1, "keyword after another character"},
        {gbk("电话号"), 0, -3, 0, 1, "position inside the text"},
    };
    for (const auto& c : cases) {
        const char* head = c.text.c_str() + c.head_offset;
        // Works for text ending in any character, since the offset is taken from the byte length:
        // for the six bytes of 电话号, -3 is the last byte of 话.
        const char* pos = c.text.c_str() + c.text.size() + c.position_offset;
        EXPECT_EQ(FindWordBackWard(pos, head, _g_pszPhoneKeyWord, _g_pszPhoneKeyWordCount, c.margin), c.expected)
            << c.what;
    }
    // A null position gives -1 and is not followed.
    EXPECT_EQ(FindWordBackWard(nullptr, "a", _g_pszPhoneKeyWord, 1, 0), -1);
}

// One forward search; it starts at the first byte of the text and needs no head, as the closing
// NUL bounds it.
struct forward_case {
    std::string text;
    int margin;
    int expected;
    const char* what;
};

// The forward window is one byte more generous than the backward one. With ab before 号码 margin 1
// is enough, although the keyword ends one byte past the window; with abc it would end two past,
// so margin 1 fails. Aligning the two searches would break one of these tables.
TEST(WindowSearch, ForwardWindows) {
    const std::string haoma = gbk("号码");
    const std::vector<forward_case> cases = {
        {haoma, 0, 19, "keyword at the position"},
        {" <punc=dou>|#&" + haoma, 0, 19, "blanks, marks and tags are not counted"},
        {"\\dig=digital\\" + haoma, 0, 19, "labels are not counted"},
        {"ab" + haoma, 0, -1, "two counted bytes before, margin 0"},
        {"ab" + haoma, 1, 19, "the keyword may end one byte past the window"},
        {"abc" + haoma, 1, -1, "but not two"},
        {"abc" + haoma, 3, 19, "margin 3"},
        {"B", 5, -1, "keyword longer than the rest of the text"},
        {"Fax:", 0, 10, "first keyword in table order"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindWordForward(c.text.c_str(), _g_pszPhoneKeyWord, _g_pszPhoneKeyWordCount, c.margin), c.expected)
            << c.what;
    }
    // Units match in table order, so "km" comes before "km/h".
    EXPECT_EQ(FindWordForward("km/h", _g_pszMeasureUnit, _g_pszMeasureUnitCount, 0), 21);
}

// The second byte of a GBK character may be 0x7C ("|") or 0x5C ("\\"), as in 東 (96 7C) and
// 運 (DF 5C): such a character counts two bytes like any other and starts no label.
TEST(WindowSearch, SecondBytesOfCharactersAreCountedAsCharacters) {
    const std::string dianhua = gbk("电话"), haoma = gbk("号码");
    const std::string dong = gbk("東"), yun = gbk("運");
    // ASSERT ends the test here, because the cases below mean nothing unless the conversion yields
    // exactly these bytes.
    ASSERT_EQ(dong, "\x96|");
    ASSERT_EQ(yun, "\xDF\\");
    // The margins are chosen so that a byte-wise walk would give another answer. Were the 7C of 東
    // skipped as a mark, one byte would count and margin 1 would find 电话. With two 運, the bytes
    // between their backslashes would pass for a label, leaving one counted byte, so margin 3
    // would match instead of failing.
    const std::vector<back_case> back = {
        {dianhua + "ab", 0, -1, 2, 1, "two ASCII bytes between: margin 2 reaches it"},
        {dianhua + dong, 0, -1, 1, -1, "one character between: margin 1 is one byte short"},
        {dianhua + dong, 0, -1, 2, 1, "one character between: margin 2 reaches it"},
        {dianhua + dong + dong, 0, -1, 3, -1, "two characters between: margin 3 is one byte short"},
        {dianhua + yun, 0, -1, 1, -1, "a second byte 5C does not open a label"},
        {dianhua + yun + yun, 0, -1, 3, -1, "nor close one with the character before"},
        {dianhua + yun + yun, 0, -1, 4, 1, "two characters between: margin 4 reaches it"},
        {dianhua + "\\dig=digital\\" + yun, 0, -1, 2, 1, "a label before the character is still passed whole"},
        {dianhua + "\\dig=digital\\" + yun, 0, -1, 1, -1, "and the character still counts two"},
    };
    // Same arithmetic as in the backward test, so the position falls on the second byte of a
    // character here.
    for (const auto& c : back) {
        const char* head = c.text.c_str() + c.head_offset;
        const char* pos = c.text.c_str() + c.text.size() + c.position_offset;
        EXPECT_EQ(FindWordBackWard(pos, head, _g_pszPhoneKeyWord, _g_pszPhoneKeyWordCount, c.margin), c.expected)
            << c.what;
    }
    const std::vector<forward_case> forward = {
        {dong + haoma, 0, -1, "one character before, margin 0"},
        {dong + haoma, 1, 19, "margin 1: the keyword ends one byte past the window"},
        {dong + dong + haoma, 2, -1, "two characters before, margin 2 is a byte short"},
        {yun + haoma, 0, -1, "a second byte 5C does not open a label"},
        {yun + "ab\\" + haoma, 1, -1, "nor one that a later backslash closes"},
        {yun + "ab\\" + haoma, 5, 19, "which is counted as the byte it is"},
        {yun + "\\dig=digital\\" + haoma, 1, 19, "a real label after the character is passed whole"},
    };
    for (const auto& c : forward) {
        EXPECT_EQ(FindWordForward(c.text.c_str(), _g_pszPhoneKeyWord, _g_pszPhoneKeyWordCount, c.margin), c.expected)
            << c.what;
    }
}

}  // namespace
