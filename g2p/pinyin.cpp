/*
 * Converts pinyin text to numeric syllable codes and back, splits syllables into initial, final
 * and tone, and spells runs of English letters as tagged Chinese readings. Text becomes a code by
 * stripping the tone digit and the erhua "r", then looking up the bare syllable's index; the
 * reverse functions take the code apart again by dividing by 10. Splitting works either from a
 * code through a prepared table or from text by spelling rules, and the two can give different
 * finals. The functions share constant tables and keep no state between calls.
 */
#include "g2p/pinyin.h"

#include <cctype>
#include <cstdio>
#include <cstring>

// Order matters: get_seperate_pinyin takes the first entry that is a prefix of the text, so "ch",
// "sh" and "zh" must stand before "c", "s" and "z". Otherwise "zhong" would split into "z" and
// "hong".
const char* const MandarinInitialArray[21] = {"b", "ch", "c", "d", "f", "g", "h", "j", "k", "l", "m",
                                              "n", "p", "q", "r", "sh", "s", "t", "x", "zh", "z"};
const char* const pszEnglishLetterVowel[16] = {"aal", "ael", "ahl", "aol", "awl", "axl", "ayl", "ehl",
                                               "erl", "eyl", "ihl", "iyl", "owl", "oyl", "uhl", "yuwl"};
// The variety is the index here and in the next two tables. Slot 1 is null with a count of 0, so
// callers must test the variety or the count before reading through it.
const char* const* const pszPinYinarray1[2] = {Mandarinpinyinarray1, nullptr};
const char* const* const pszInitialArray[2] = {MandarinInitialArray, nullptr};
const int nInitialNum[2] = {21, 0};

namespace {

// One letter's reading. The syllable is a stem without tone; LetterToChinese appends the digit.
// The syllable count equals the number of two-byte characters in the reading, and the letters with
// more than one character have 5 as their lone tone.
struct letter_reading {
    const char* reading;    // GBK
    const char* syllable;   // letter syllable
    int syllables;          // GetLetterSylCnt
    int single_tone;        // tone when the letter stands alone
};

// Looked up by capital minus 'A', so the rows must stay in alphabetical order with none left out.
const letter_reading kLetters[26] = {
    {"\xDA\xC0", "al", 1, 1},                     // A 诶
    {"\xB1\xC6", "bl", 1, 4},                     // B 逼
    {"\xAD\x69", "cl", 1, 4},                     // C 璱
    {"\xB5\xCC", "dl", 1, 4},                     // D 堤
    {"\xD2\xC2", "el", 1, 4},                     // E 衣
    {"\xB0\xA8\xB8\xBB", "fl", 2, 5},             // F 皑富
    {"\xBC\xC6", "gl", 1, 4},                     // G 计
    {"\xB0\xA8\xC7\xF8", "hl", 2, 5},             // H 皑区
    {"\xB0\xAE", "il", 1, 4},                     // I 爱
    {"\xBD\xD3", "jl", 1, 4},                     // J 接
    {"\x8C\xA1", "kl", 1, 4},                     // K 尅
    {"\xB0\xA8\xB0\xC2", "ll", 2, 5},             // L 皑奥
    {"\xB0\xA8\xC4\xBF", "ml", 2, 5},             // M 皑目
    {"\xB6\xF7", "nl", 1, 1},                     // N 恩
    {"\xC5\xB7", "ol", 1, 1},                     // O 欧
    {"\xC5\xFA", "pl", 1, 4},                     // P 批
    {"\x84\xBC", "ql", 1, 4},                     // Q 劶
    {"\xB0\xA2", "rl", 1, 4},                     // R 阿
    {"\xB0\xA8\xCB\xB9", "sl", 2, 5},             // S 皑斯
    {"\xCC\xDF", "tl", 1, 4},                     // T 踢
    {"\xD3\xC5", "ul", 1, 4},                     // U 优
    {"\xCE\xA2", "vl", 1, 4},                     // V 微
    {"\xB4\xEE\xB2\xBB\xC1\xEF", "wl", 3, 5},     // W 搭不溜
    {"\xB0\xA8\xBF\xCB\xCB\xB9", "xl", 3, 5},     // X 皑克斯
    {"\xCD\xE1", "yl", 1, 4},                     // Y 歪
    {"\xCF\x8C", "zl", 1, 4},                     // Z 蠈
};

// Compares plain ASCII ranges, so the result does not depend on the locale and bytes of 0x80 or
// more are refused.
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The argument must be 'A' to 'Z': there is no range check, so callers test with is_letter and
// convert to capitals first.
const letter_reading& reading_of(char capital) { return kLetters[capital - 'A']; }

}  // namespace

int GetiCode(const char* pinyin, int variety) { return variety == 0 ? GetiCodeMandarin(pinyin) : 0; }

int GetiCodeCantonese(const char*) { return 0; }

int GetiCodeMandarin(const char* pinyin) {
    if (pinyin == nullptr) return -1;
    std::string text(pinyin);
    // The shortest valid text is one letter and a digit, such as "a1".
    if (text.size() < 2 || text.size() > 15 || !std::isdigit(static_cast<unsigned char>(text.back()))) return -1;
    // Measured with the tone digit still on, so that "er4" (3 bytes) keeps its "r" as part of the
    // syllable and yields 844, while "huar4" loses it and is looked up as "hua".
    const bool long_text = text.size() > 3;
    const int digit = text.back() - '0';
    text.pop_back();
    const bool erhua = long_text && text.back() == 'r';
    if (erhua) text.pop_back();
    int tone;
    // Digits 0 and 5 both mean neutral, stored as 5 for a plain syllable and 0 for erhua. Other
    // digits are taken modulo 5 and erhua adds 5: "huar4" gives 4 + 5 = 9, and "ma7" is read as
    // tone 2.
    if (digit == 0 || digit == 5) tone = erhua ? 0 : 5;
    else tone = digit % 5 + (erhua ? 5 : 0);
    const int index = GetMandarinPinyinIndex(text.c_str());
    // "hua" has index 127, so "huar4" becomes 1279. The -1 must be kept apart from the packing, or
    // it would turn into a different negative number.
    return index < 0 ? -1 : index * 10 + tone;
}

int GetPinyin(int code, char* output, int variety) {
    return variety == 0 ? GetPinyinMandarin(code, output) : 0;
}

int GetPinyinCantonese(int, char*) { return 0; }

int GetPinyinMandarin(int code, char* output) {
    if (output == nullptr || code < 0 || code >= kMaxSyllableCode) return 0;
    // The range test above keeps code / 10 within 0 to 459.
    const char* syllable = Mandarinpinyinarray[code / 10];
    const int t = code % 10;
    if (t >= 1 && t <= 5) {
        // Eight bytes are just enough: the longest syllables, such as "zhuang", have six letters,
        // followed by the digit and the NUL.
        std::snprintf(output, 8, "%s%d", syllable, t);
        return 1;
    }
    // Erhua digits 6 to 9 go back to 1 to 4, and 0 goes back to 5: code 1279 writes "hua4" and
    // 1270 writes "hua5". The return value 2 is what tells the caller about the erhua.
    std::snprintf(output, 8, "%s%d", syllable, t % 5 == 0 ? 5 : t % 5);
    return 2;
}

int GetPinyinIndex(const char* syllable, int variety) {
    return variety == 0 ? GetMandarinPinyinIndex(syllable) : 0;
}

int GetMandarinPinyinIndex(const char* syllable) {
    if (syllable == nullptr) return -1;
    // A linear, case-sensitive search for the whole syllable: "e" (79) and "E" (80) are separate
    // entries.
    for (int i = 0; i < kPinyinCount; ++i)
        if (std::strcmp(Mandarinpinyinarray[i], syllable) == 0) return i;
    return -1;
}

int get_tone(const char* pinyin) {
    if (pinyin == nullptr || pinyin[0] == '\0') return -1;
    const char last = pinyin[std::strlen(pinyin) - 1];
    return last >= '0' && last <= '9' ? last - '0' : -1;
}

int isInArray(const char* s, const char* const* array, int count) {
    // A null string or array ends the loop before its first pass, and null entries are skipped, so
    // these cases give 0.
    for (int i = 0; s != nullptr && array != nullptr && i < count; ++i)
        if (array[i] != nullptr && std::strcmp(array[i], s) == 0) return 1;
    return 0;
}

int GetLetterSylCnt(char letter) {
    if (!is_letter(letter)) return 0;
    return reading_of(static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))).syllables;
}

int LetterToChinese(char* letters, std::string& output) {
    if (letters == nullptr || letters[0] == '\0') return 0;
    // The whole run is tested before the capitals are written, so a refused run is left unchanged.
    for (const char* p = letters; *p != '\0'; ++p)
        if (!is_letter(*p)) return 0;
    for (char* p = letters; *p != '\0'; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    const size_t n = std::strlen(letters);
    std::string value, content;
    // A lone letter takes its own tone from the table: "B" gives "bl4", "N" gives "nl1".
    if (n == 1) {
        const letter_reading& r = reading_of(letters[0]);
        value = std::string(r.syllable) + std::to_string(r.single_tone);
        content = r.reading;
    } else if (n == 2) {
        const letter_reading& a = reading_of(letters[0]);
        const letter_reading& b = reading_of(letters[1]);
        const std::string both = std::string(a.reading) + " " + b.reading;
        // Two letters normally take tones 1 and 4, so "AB" gives "al1/bl4". The doubles AA and QQ
        // keep tone 1 on both, while WW and XX are written out as fixed sequences of six and four
        // syllables.
        if (letters[0] == letters[1] && (letters[0] == 'A' || letters[0] == 'Q'))
            value = std::string(a.syllable) + "1/" + a.syllable + "1";
        else if (letters[0] == 'W' && letters[1] == 'W')
            value = "wla1/wlb5/liu1/wla1/wlb5/liu5";
        else if (letters[0] == 'X' && letters[1] == 'X')
            value = "xla2/xlb5/xla4/xlb5";
        else
            value = std::string(a.syllable) + "1/" + b.syllable + "4";
        content = both;
    } else {
        // Letters before the last take tone 1, or 5 for X; the last takes tone 4, with X and W
        // written out in parts. "CBD" gives "cl1/bl1/dl4".
        for (size_t i = 0; i + 1 < n; ++i)
            value += std::string(reading_of(letters[i]).syllable) + (letters[i] == 'X' ? "5/" : "1/");
        const char last = letters[n - 1];
        if (last == 'X') value += "xla4/xlb5";
        else if (last == 'W') value += "wla1/wlb5/liu5";
        else value += std::string(reading_of(last).syllable) + "4";
        for (size_t i = 0; i < n; ++i) {
            content += reading_of(letters[i]).reading;
            // Runs of more than four letters get "#" after each third reading in place of a blank:
            // "ABCDE" has it between C and D. Nothing follows the last reading.
            if (i + 1 < n) content += (n > 4 && (i + 1) % 3 == 0) ? "#" : " ";
        }
    }
    output = "|<letter><py=" + value + ">" + content + "</py></letter>|";
    return 1;
}

int Get_SeperatePinyin(int code, std::string& initial, std::string& final_part, int& tone, int variety) {
    // Must come before the table access below, because the other variety's table pointer is null.
    if (variety != 0 || code < 0 || code >= kMaxSyllableCode) return 0;
    const int t = code % 10;
    // Erhua codes are refused here with the three outputs untouched; a caller has to turn them
    // into a plain tone first.
    if (t < 1 || t > 5) return 0;
    tone = t;
    const std::string entry = pszPinYinarray1[variety][code / 10];
    // The first blank divides the entry: code 3994 reads "zh ong" and gives "zh", "ong" and 4.
    // Code 844 reads "er", which has no blank, so the initial is left empty, not set to "NULL" as
    // get_seperate_pinyin does.
    const size_t blank = entry.find(' ');
    if (blank == std::string::npos) {
        initial.clear();
        final_part = entry;
        return 1;
    }
    initial = entry.substr(0, blank);
    final_part = entry.substr(blank + 1);
    return 2;
}

// Works from spelling alone and does not check that the syllable exists. Its finals may differ
// from the split table's: "zhi4" gives "i" here, but "iii" through Get_SeperatePinyin.
int get_seperate_pinyin(const char* pinyin, std::string& initial, std::string& final_part, int& tone,
                        int variety) {
    std::string text = pinyin != nullptr ? pinyin : "";
    tone = get_tone(text.c_str());
    // The last byte is dropped whether or not it is a digit, so the text must carry its tone.
    // Empty or null text ends with tone -1, an empty initial and the final "NULL".
    if (!text.empty()) text.pop_back();
    const char first = text.empty() ? '\0' : text[0];
    if (first == 'a' || first == 'e' || first == 'E' || first == 'o') {
        initial = "NULL";
        final_part = text;
    } else if (first == 'y') {
        initial = "NULL";
        // Before "i" or "u" the "y" is mere spelling and is dropped: "ying" gives "ing". Elsewhere
        // it stands for "i": "yang" gives "iang" and "you" gives "iou".
        if (text.rfind("yi", 0) == 0 || text.rfind("yu", 0) == 0) final_part = text.substr(1);
        else final_part = "i" + text.substr(1);
        if (final_part == "ue") final_part = "ve";
    } else if (first == 'w') {
        initial = "NULL";
        // "wu" is just "u"; in other syllables "w" stands for "u", so "wang" gives "uang".
        final_part = text == "wu" ? "u" : "u" + text.substr(1);
    } else {
        initial.clear();
        // An unknown variety gets a count of 0, which skips the loop and leaves the initial empty.
        const int count = variety >= 0 && variety < 2 ? nInitialNum[variety] : 0;
        for (int i = 0; i < count; ++i)
            if (text.rfind(pszInitialArray[variety][i], 0) == 0) {
                initial = pszInitialArray[variety][i];
                break;
            }
        // Text that is all initial, such as "m", gets the final "NULL". The next step then
        // rewrites "ue", so "xue" gives "x" and "ve".
        final_part = text.size() > initial.size() ? text.substr(initial.size()) : "NULL";
        if (final_part == "ue") final_part = "ve";
    }
    return 1;
}

int is_voiceless_initial(const char* initial) {
    if (initial == nullptr || std::strcmp(initial, "NULL") == 0) return 0;
    // strchr also finds the terminating NUL, so an empty string needs the second test; with it, an
    // empty initial gives 1.
    return std::strchr("aeilmnoruvwy", initial[0]) != nullptr && initial[0] != '\0' ? 0 : 1;
}

int IsVowelEngLetter(const char* phone) { return isInArray(phone, pszEnglishLetterVowel, 16); }
