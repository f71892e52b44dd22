/*
 * Exercises byte-level text helpers on double-byte GBK strings and plain ASCII, mostly by fixing
 * the exact pointer, position or flag returned for hand-laid inputs. Each test builds its own data
 * and shares nothing with the others, so they can run in any order. Result conventions differ
 * between helpers: some searches count from 1 and give 0 for absent, while others give a
 * zero-based index with -1, or a pointer with null. Check the convention of the helper at hand
 * before changing an expectation.
 */
#include "g2p/text_tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/iconv_text.h"

namespace {

using namespace TextTools;
using yk_test::gbk;

TEST(TextTools, CharacterSteps) {
    // Byte offsets: a at 0, 中 at 1 and 2, b at 3, the lone lead byte at 4, NUL at 5.
    const std::string text = "a" + gbk("中") + "b\xB0";  // lead byte at the end
    const char* s = text.c_str();
    EXPECT_EQ(NextChar(s), s + 1);
    EXPECT_EQ(NextChar(s + 1), s + 3);
    EXPECT_EQ(NextChar(s + 3), s + 4);
    EXPECT_EQ(NextChar(s + 4), s + 5);  // before NUL: one byte
    EXPECT_EQ(PrevChar(s, s + 3), s + 1);
    EXPECT_EQ(PrevChar(s, s + 1), s);
    EXPECT_EQ(PrevChar(s, s), s);
    // A high byte just after the start can only step one byte back.
    const std::string two = gbk("中");
    EXPECT_EQ(PrevChar(two.c_str() + 1, two.c_str() + 2), two.c_str() + 1);
}

TEST(TextTools, CodesAndListSearches) {
    const std::string list = gbk("零一二三") + "x";
    struct {
        std::string character;
        int position;
    } cases[] = {{gbk("零"), 1}, {gbk("二"), 3}, {gbk("三"), 4}, {gbk("四"), 0}};
    for (const auto& c : cases) {
        // GBK codes with a high lead byte exceed 0x7FFF, so the cast makes them negative; 0xD6D0
        // becomes -10544.
        const int16_t code = static_cast<int16_t>(TtsGetWord(c.character.c_str()));
        EXPECT_EQ(IsInSBCWordList(code, list.c_str()), c.position) << c.position;
    }
    EXPECT_EQ(TtsGetWord(gbk("中").c_str()), 0xD6D0u);  // GB2312 code of 中
    EXPECT_EQ(IsInSBCWordList(static_cast<int16_t>('x' * 256), list.c_str()), 5);  // x then NUL
    EXPECT_EQ(IsInString('.', "a.b"), 1);
    EXPECT_EQ(IsInString(',', "a.b"), 0);
    EXPECT_EQ(IsInString('a', ""), 0);
    // Zero-based here: 二 gives 2, where IsInSBCWordList above gives 3 for the same character.
    EXPECT_EQ(InStrSBCA(list.c_str(), gbk("二").c_str()), 2);
    EXPECT_EQ(InStrSBC(list.c_str(), gbk("四").c_str()), 0);
    const uint16_t table[] = {7, 9, 11};
    // The count bounds the search: 11 sits at index 2, so a count of 2 stops before it and gives
    // -1.
    EXPECT_EQ(ChnSymIndex(11, table, 3), 2);
    EXPECT_EQ(ChnSymIndex(11, table, 2), -1);
}

TEST(TextTools, Digits) {
    struct {
        std::string text;
        int digit;
    } cases[] = {{"0", 1}, {"9", 1}, {"a", 0}, {gbk("０"), 1}, {gbk("９"), 1}, {gbk("Ａ"), 0}, {gbk("一"), 0}, {"", 0}};
    for (const auto& c : cases) EXPECT_EQ(IsDigit(c.text.c_str()), c.digit) << c.text;
}

TEST(TextTools, WordsAroundAPosition) {
    // 年 before the position wins over one after it; the nearest one before is taken.
    const std::string text = gbk("年月年日月年");
    const char* s = text.c_str();
    // The end pointer is inclusive: the six characters fill offsets 0 to 11, and end is s + 11.
    const char* end = s + text.size() - 1;
    const std::string year = gbk("年"), day = gbk("日"), hour = gbk("时");
    EXPECT_EQ(IsOccurAround(s, s + 6, end, year.c_str()), s + 4);
    EXPECT_EQ(IsOccurAround(s, s + 2, end, year.c_str()), s);
    EXPECT_EQ(IsOccurAround(s, s + 2, end, day.c_str()), s + 6);   // only after
    EXPECT_EQ(IsOccurAround(s, s + 2, s + 6, day.c_str()), nullptr);  // its last byte is past the end
    EXPECT_EQ(IsOccurAround(s, s + 2, end, hour.c_str()), nullptr);
    // Stepping by characters: a trail byte followed by a lead byte is never a match.
    const std::string straddle = gbk("中") + gbk("文");
    const std::string middle = straddle.substr(1, 2);
    // The start position is the terminating NUL, so only the backward search has text to look at.
    EXPECT_EQ(IsOccurAround(straddle.c_str(), straddle.c_str() + 4, straddle.c_str() + 3, middle.c_str()), nullptr);
    EXPECT_EQ(IsMatching(middle.c_str(), straddle.c_str()), 0);
    EXPECT_EQ(IsMatching(gbk("文").c_str(), straddle.c_str()), 1);
    EXPECT_EQ(IsMatching("", straddle.c_str()), 0);
}

TEST(TextTools, MatchingInLists) {
    const std::string list = gbk("甲乙丙");
    // The last argument acts as the highest zero-based item index compared, while the result
    // counts from 1: 丙 has index 2 and returns 3.
    EXPECT_EQ(IsMatching2(gbk("丙").c_str(), list.c_str(), 2), 3);
    EXPECT_EQ(IsMatching2(gbk("丙").c_str(), list.c_str(), 1), 0);
    EXPECT_EQ(IsMatching2("", list.c_str(), 0), 0);
    // Width 2 cuts the list into ab, cd, ef, so cd is item 2; width 3 gives abc, def and no match.
    EXPECT_EQ(IsMatching3("cd", "abcdef", 2), 2);
    EXPECT_EQ(IsMatching3("bc", "abcdef", 2), 0);  // items are aligned
    EXPECT_EQ(IsMatching3("cd", "abcdef", 3), 0);
    EXPECT_EQ(IsMatching3(nullptr, "abcdef", 2), 0);
}

TEST(TextTools, CaseAndNumbers) {
    char text[] = "AbC1";
    Lower(text);
    EXPECT_STREQ(text, "abc1");
    EXPECT_EQ(StrcmpNoCaseType("ABC", "abc"), 0);
    EXPECT_LT(StrcmpNoCaseType("ABC", "abd"), 0);
    EXPECT_GT(StrncmpNoCaseType("ABD", "abc", 3), 0);
    EXPECT_EQ(StrncmpNoCaseType("ABD", "abc", 2), 0);
    // With a count of 128 even equal strings give 1, so this 1 does not mean greater.
    EXPECT_EQ(StrncmpNoCaseType("a", "a", 128), 1);
    char buffer[40] = "same";
    EXPECT_STREQ(IntToStr(-42, buffer, 10), "-42");
    EXPECT_STREQ(IntToStr(255, buffer, 16), "ff");
    EXPECT_STREQ(IntToStr(5, buffer, 2), "101");
    EXPECT_STREQ(IntToStr(0, buffer, 2), "0");
    // The expected "0" is left over from the call just above, so these two lines must stay in this
    // order.
    EXPECT_STREQ(IntToStr(5, buffer, 8), "0");  // radix 8 leaves the buffer
    EXPECT_EQ(floorint(2.7), 2);
    // Rounds towards minus infinity; a plain cast to int would give -2.
    EXPECT_EQ(floorint(-2.1), -3);
    EXPECT_EQ(floorint(-2.0), -2);
}

TEST(TextTools, FileReaders) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // Laid out for the reads below: two words, a double word at offset 4, a float at 8 (0x3F800000
    // is 1.0), and one spare byte.
    const unsigned char bytes[] = {0x12, 0x34, 0x12, 0x34, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3F, 0xAA};
    std::fwrite(bytes, 1, sizeof bytes, file);
    // Moves off the start so that the next two checks show FileLen puts the position back.
    std::fseek(file, 2, SEEK_SET);
    EXPECT_EQ(FileLen(file), 13);
    EXPECT_EQ(std::ftell(file), 2);
    std::rewind(file);
    // The first byte is the high one here; the Reverse readers take the low byte first. Each read
    // continues where the last one stopped.
    EXPECT_EQ(fGetWord(file), 0x1234);
    EXPECT_EQ(fGetReverseWord(file), 0x3412);
    EXPECT_EQ(fGetReverseDWord(file), 0x12345678u);
    EXPECT_EQ(fGetReverseFloat(file), 1.0f);
    EXPECT_EQ(fGetReverseWord(file), 0);  // one byte left
    std::fclose(file);
    EXPECT_EQ(GetReverseWord(bytes), 0x3412);
    EXPECT_EQ(GetReverseDWord(bytes + 4), 0x12345678u);
}

TEST(TextTools, MemoryWrappers) {
    void* p = mem_alloc(64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(mem_free(p), 0);
    EXPECT_EQ(mem_free(nullptr), 0);
}

}  // namespace
