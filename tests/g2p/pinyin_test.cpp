/*
 * Checks the conversion between pinyin text and numeric codes, the tables behind it, and the
 * spoken form of Latin letters. A code is the syllable's table index times ten plus a tone digit,
 * so the table order is part of the code's meaning and moving an entry changes the codes after it.
 * The tests go from text to code, back to text, and on to the split into initial and final.
 * Expected Chinese text is written in UTF-8 and converted to GBK before it is compared, because
 * the tags hold GBK bytes.
 */
#include "g2p/pinyin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/iconv_text.h"

namespace {

using yk_test::gbk;

// Digits 1 to 5 are the plain tones, and a tone with erhua is stored five higher: huar4 is 127 *
// 10 + 4 + 5 = 1279. Neutral erhua would reach 10 and is stored as 0, so huar5 gives 1270. A
// written tone 0 counts as 5, and a 7 is brought back to 2, so ma7 gives 1942. Text without a tone
// digit or with an unknown syllable gives -1.
TEST(Pinyin, CodesOfPinyinText) {
    // Indexes by hand from the syllable table: zhong 399, hua 127, er 84, ma 194.
    struct {
        const char* pinyin;
        int code;
    } cases[] = {
        {"zhong4", 3994}, {"huar4", 1279}, {"huar1", 1276}, {"er2", 842},   {"huar5", 1270},
        {"huar0", 1270},  {"ma0", 1945},   {"ma5", 1945},   {"ma7", 1942},  {"a1", 1},
        {"zuo3", 4163},   {"ra4", 4594},   {"wl1", -1},     {"xl5", -1},    {"ar4", -1},
        {"zhong", -1},    {"4", -1},       {"", -1},        {"al1", 4171},  {"xlb5", 4435},
    };
    for (const auto& c : cases) EXPECT_EQ(GetiCodeMandarin(c.pinyin), c.code) << c.pinyin;
    EXPECT_EQ(GetiCode("zhong4", 0), 3994);
    // With 1 as the second argument the result is 0 and not the -1 of a failed lookup, so callers
    // must tell the two apart.
    EXPECT_EQ(GetiCode("zhong4", 1), 0);
    EXPECT_EQ(GetiCode(nullptr, 0), -1);
    // A failed code stored in a u16 field is refused when read back.
    const uint16_t stored = static_cast<uint16_t>(GetiCode("wl1", 0));
    char out[8] = "same";
    // -1 becomes 65535 in sixteen bits, far above the last code 4599, and the buffer keeps its
    // text.
    EXPECT_EQ(GetPinyin(stored, out, 0), 0);
    EXPECT_STREQ(out, "same");
}

// The result is 1 for a plain tone and 2 for an erhua one. It is the only sign of erhua, as the
// text leaves out the "r": 1279 gives "hua4" with result 2.
TEST(Pinyin, TextOfCodes) {
    struct {
        int code;
        int result;
        const char* text;
    } cases[] = {
        {3994, 1, "zhong4"}, {1279, 2, "hua4"}, {1276, 2, "hua1"}, {1270, 2, "hua5"},
        {1945, 1, "ma5"},    {0, 2, "a5"},      {4599, 2, "ra4"},  {4171, 1, "al1"},
    };
    for (const auto& c : cases) {
        char out[8] = {};
        EXPECT_EQ(GetPinyin(c.code, out, 0), c.result) << c.code;
        EXPECT_STREQ(out, c.text) << c.code;
    }
    char out[8] = "same";
    // The table has 460 syllables, so 4599 is the last code and 4600 the first one refused.
    EXPECT_EQ(GetPinyin(4600, out, 0), 0);
    EXPECT_EQ(GetPinyin(-1, out, 0), 0);
    EXPECT_EQ(GetPinyin(3994, out, 1), 0);
    EXPECT_EQ(GetPinyinCantonese(3994, out), 0);
    EXPECT_STREQ(out, "same");
}

// Every syllable and tone digit goes to text and back: tones 1-5 directly, erhua tones
// with the "r" the text form drops.
TEST(Pinyin, EveryCodeRoundTrips) {
    for (int index = 0; index < kPinyinCount; ++index)
        for (int tone = 0; tone <= 9; ++tone) {
            const int code = index * 10 + tone;
            char text[8] = {};
            const int kind = GetPinyin(code, text, 0);
            // Tone digits 1 to 5 are plain; 0 and 6 to 9 are erhua.
            ASSERT_EQ(kind, tone >= 1 && tone <= 5 ? 1 : 2) << code;
            if (kind == 1) {
                ASSERT_EQ(GetiCode(text, 0), code) << text;
                continue;
            }
            const std::string syllable = Mandarinpinyinarray[index];
            // Puts back the "r" and the written tone: digit 9 becomes 4, and digit 0 becomes 5.
            const std::string erhua = syllable + "r" + std::to_string(tone == 0 ? 5 : tone - 5);
            ASSERT_EQ(std::string(text), syllable + std::to_string(tone == 0 ? 5 : tone - 5));
            // One-letter syllables: "ar4" is no syllable and "er5" is er itself.
            if (syllable.size() >= 2) ASSERT_EQ(GetiCode(erhua.c_str(), 0), code) << erhua;
            else ASSERT_NE(GetiCode(erhua.c_str(), 0), code) << erhua;
        }
}

TEST(Pinyin, SyllableTablesAndIndexes) {
    EXPECT_EQ(GetMandarinPinyinIndex("zhong"), 399);
    EXPECT_EQ(GetMandarinPinyinIndex("E"), 80);
    EXPECT_EQ(GetMandarinPinyinIndex("wl"), -1);
    EXPECT_EQ(GetPinyinIndex("zhong", 0), 399);
    EXPECT_EQ(GetPinyinIndex("zhong", 1), 0);
    EXPECT_EQ(get_tone("zhong4"), 4);
    EXPECT_EQ(get_tone("zhong"), -1);
    // The last argument is the number of entries searched, so "bai" is not found among the first
    // six.
    EXPECT_EQ(isInArray("ba", Mandarinpinyinarray, 6), 1);
    EXPECT_EQ(isInArray("bai", Mandarinpinyinarray, 6), 0);
    struct {
        const char* syllable;
        const char* split;
    } splits[] = {
        {"zhi", "zh iii"}, {"ci", "c ii"},    {"ri", "r iii"},  {"jun", "j vn"}, {"xue", "x ve"},
        {"qu", "q v"},     {"gui", "g uei"},  {"lun", "l uen"}, {"niu", "n iou"}, {"you", "iou"},
        {"yu", "v"},       {"wei", "uei"},    {"er", "er"},     {"nia", "nia"},   {"kiu", "k iou"},
        {"al", "eyl"},     {"xlb", "kl sl"},  {"yl", "wl ayl"}, {"zhong", "zh ong"},
    };
    // The two tables run in parallel: an index found in the first picks the split form in the
    // second, so an entry added to one needs its partner at the same place in the other. The index
    // is asserted before use because -1 would read outside the table.
    for (const auto& s : splits) {
        const int index = GetMandarinPinyinIndex(s.syllable);
        ASSERT_GE(index, 0) << s.syllable;
        EXPECT_STREQ(Mandarinpinyinarray1[index], s.split) << s.syllable;
    }
}

TEST(Pinyin, LetterReadingsAreTheListedCharacters) {
    // Readings as the table gives them in GBK bytes, checked against their UTF-8 form.
    const char* readings[26] = {"诶", "逼", "璱", "堤", "衣", "皑富", "计", "皑区", "爱", "接", "尅", "皑奥", "皑目",
                                "恩", "欧", "批", "劶", "阿", "皑斯", "踢", "优", "微", "搭不溜", "皑克斯", "歪", "蠈"};
    // One count for each letter, equal to the characters in its reading: three for W, two for F.
    const int counts[26] = {1, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1, 2, 2, 1, 1, 1, 1, 1, 2, 1, 1, 1, 3, 3, 1, 1};
    for (int i = 0; i < 26; ++i) {
        // Must be a writable array, built anew for each letter, because the call changes it.
        char letters[2] = {static_cast<char>('a' + i), '\0'};
        std::string tag;
        ASSERT_EQ(LetterToChinese(letters, tag), 1);
        // The search includes the marks on both sides, so a longer reading that merely contains
        // the expected one does not match.
        EXPECT_NE(tag.find(">" + gbk(readings[i]) + "</py>"), std::string::npos) << letters;
        EXPECT_EQ(letters[0], 'A' + i);  // made a capital in place
        EXPECT_EQ(GetLetterSylCnt(static_cast<char>('a' + i)), counts[i]);
        EXPECT_EQ(GetLetterSylCnt(static_cast<char>('A' + i)), counts[i]);
    }
    EXPECT_EQ(GetLetterSylCnt('1'), 0);
}

// Tones depend on a letter's place. In "ABC" the letters before the last take tone 1 and the last
// takes 4, while doubled letters such as "AA" have their own forms. Inside a longer string a final
// W or X is written out in parts, as in wla1/wlb5/liu5. Readings are separated by blanks, but from
// five letters on a "#" follows each third letter that has more after it: "ABCDEFG" is grouped 3,
// 3 and 1.
TEST(Pinyin, LetterTags) {
    struct {
        const char* letters;
        const char* value;
        const char* content;  // UTF-8
    } cases[] = {
        {"A", "al1", "诶"},
        {"F", "fl5", "皑富"},
        {"n", "nl1", "恩"},
        {"B", "bl4", "逼"},
        {"W", "wl5", "搭不溜"},
        {"AB", "al1/bl4", "诶 逼"},
        {"AA", "al1/al1", "诶 诶"},
        {"QQ", "ql1/ql1", "劶 劶"},
        {"WW", "wla1/wlb5/liu1/wla1/wlb5/liu5", "搭不溜 搭不溜"},
        {"XX", "xla2/xlb5/xla4/xlb5", "皑克斯 皑克斯"},
        {"BA", "bl1/al4", "逼 诶"},
        {"ABC", "al1/bl1/cl4", "诶 逼 璱"},
        {"ABCD", "al1/bl1/cl1/dl4", "诶 逼 璱 堤"},
        {"ABCDE", "al1/bl1/cl1/dl1/el4", "诶 逼 璱#堤 衣"},
        {"ABCDEFG", "al1/bl1/cl1/dl1/el1/fl1/gl4", "诶 逼 璱#堤 衣 皑富#计"},
        {"XAX", "xl5/al1/xla4/xlb5", "皑克斯 诶 皑克斯"},
        {"WAW", "wl1/al1/wla1/wlb5/liu5", "搭不溜 诶 搭不溜"},
    };
    for (const auto& c : cases) {
        std::string letters = c.letters, tag;
        ASSERT_EQ(LetterToChinese(letters.data(), tag), 1) << c.letters;
        EXPECT_EQ(tag, "|<letter><py=" + std::string(c.value) + ">" + gbk(c.content) + "</py></letter>|")
            << c.letters;
    }
    std::string tag = "kept";
    char digits[] = "A1";
    char empty[] = "";
    // One character that is not a letter refuses the whole string, and the tag is not touched.
    EXPECT_EQ(LetterToChinese(digits, tag), 0);
    EXPECT_EQ(LetterToChinese(empty, tag), 0);
    EXPECT_EQ(tag, "kept");
}

// The two splitters differ in how they mark a missing part: the one taking codes gives an empty
// string, the one taking text gives the word "NULL".
TEST(Pinyin, InitialsAndFinals) {
    struct {
        int code;
        int result;
        const char* initial;
        const char* final_part;
    } codes[] = {
        {3994, 2, "zh", "ong"}, {1, 1, "", "a"}, {3055, 2, "sh", "iii"}, {4171, 1, "", "eyl"}, {4432, 2, "kl", "sl"},
    };
    for (const auto& c : codes) {
        // Filled beforehand so that a syllable without an initial must clear the string and not
        // just leave it alone.
        std::string initial = "x", final_part = "x";
        int tone = -1;
        // The result counts the parts found: 3994 has index 399 and tone 4, giving "zh" and "ong"
        // and so 2, while code 1 has only the final "a".
        EXPECT_EQ(Get_SeperatePinyin(c.code, initial, final_part, tone, 0), c.result) << c.code;
        EXPECT_EQ(initial, c.initial) << c.code;
        EXPECT_EQ(final_part, c.final_part) << c.code;
        EXPECT_EQ(tone, c.code % 10);
    }
    std::string initial, final_part;
    int tone = 0;
    EXPECT_EQ(Get_SeperatePinyin(1279, initial, final_part, tone, 0), 0);  // erhua tone
    EXPECT_EQ(Get_SeperatePinyin(65535, initial, final_part, tone, 0), 0);
    EXPECT_EQ(Get_SeperatePinyin(3994, initial, final_part, tone, 1), 0);

    // A leading y or w is a spelling form and not an initial, so "yan" splits into no initial and
    // "ian", and "wang" into "uang". The syllable "m" is the reverse case, with an initial and no
    // final.
    struct {
        const char* pinyin;
        const char* initial;
        const char* final_part;
        int tone;
    } texts[] = {
        {"ai4", "NULL", "ai", 4},    {"E2", "NULL", "E", 2},      {"yue4", "NULL", "ve", 4}, {"yi1", "NULL", "i", 1},
        {"yu2", "NULL", "u", 2},     {"yan2", "NULL", "ian", 2},  {"wu3", "NULL", "u", 3},   {"wang2", "NULL", "uang", 2},
        {"zhong1", "zh", "ong", 1},  {"zi3", "z", "i", 3},        {"lue4", "l", "ve", 4},    {"m2", "m", "NULL", 2},
        {"chuang1", "ch", "uang", 1},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(get_seperate_pinyin(t.pinyin, initial, final_part, tone, 0), 1);
        EXPECT_EQ(initial, t.initial) << t.pinyin;
        EXPECT_EQ(final_part, t.final_part) << t.pinyin;
        EXPECT_EQ(tone, t.tone) << t.pinyin;
    }
}

TEST(Pinyin, VoicelessInitialsAndVowelLetters) {
    struct {
        const char* initial;
        // Anything that is not a voiceless initial gives 0, including finals and the "NULL"
        // placeholder from the text splitter, so its output can be passed on unchecked.
        int voiceless;
    } initials[] = {{"b", 1}, {"sh", 1}, {"zh", 1}, {"m", 0}, {"l", 0}, {"r", 0}, {"NULL", 0}, {"ai", 0}, {"y", 0}};
    for (const auto& i : initials) EXPECT_EQ(is_voiceless_initial(i.initial), i.voiceless) << i.initial;
    EXPECT_EQ(IsVowelEngLetter("ayl"), 1);
    EXPECT_EQ(IsVowelEngLetter("yuwl"), 1);
    EXPECT_EQ(IsVowelEngLetter("bl"), 0);
}

}  // namespace
