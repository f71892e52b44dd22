/*
 * Turns labelled digits in GBK text into Chinese readings. TextAlternatePron walks the text once,
 * and a label sets a mode that decides how the digits after it are read: one by one, as a number
 * through DigPronunciation, or as a loose digit string through DigStrPronunciation.
 * DigPronunciation separates leading zeros and decimals and leaves the integer part to
 * read_integer, which handles longer numbers in groups of four digits through read_group. Digits
 * met while no mode is active are copied unchanged.
 */
#include "g2p/chinese/digit_pronunciation.h"

#include <cstring>

#include "g2p/chinese/numbers/number_keywords.h"
#include "g2p/chinese/numbers/window_search.h"
#include "g2p/chinese/text_handle_chs.h"
#include "g2p/g2p_message.h"

// 零一二三四五六七八九
const char szNumReading[21] = "\xC1\xE3\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5";

namespace {

constexpr const char* kYao = "\xE7\xDB";    // 幺
constexpr const char* kLiang = "\xC1\xBD";  // 两
constexpr const char* kDian = "\xB5\xE3";   // 点
constexpr const char* kLing = "\xC1\xE3";   // 零
constexpr const char* kWan = "\xCD\xF2";    // 万
constexpr const char* kYi = "\xD2\xDA";     // 亿
constexpr const char* kShi = "\xCA\xAE";    // 十
// Place names of the first three positions of a group of four.
constexpr const char* kPlaces[3] = {"\xC7\xA7", "\xB0\xD9", "\xCA\xAE"};  // 千 百 十

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void put_digit(std::string& out, char d) { out.append(szNumReading + 2 * (d - '0'), 2); }

bool ends_with_ling(const std::string& out) {
    return out.size() >= 2 && out.compare(out.size() - 2, 2, kLing) == 0;
}

// A lone 2 reads 两 before a measure word, unless a keyword around the number asks
// for 二 (第2, 2号 ...).
bool two_reads_liang(const char* whole, const char* digit) {
    // The test digit > whole keeps digit - 1 inside the text when the number starts it.
    if (whole != nullptr && digit > whole &&
        FindWordBackWard(digit - 1, whole, _g_pszEr2LiangPreKeyWords, _g_pszEr2LiangPreKeyWordsCount, 20) >= 0)
        return false;
    if (FindWordForward(digit + 1, _g_pszEr2LiangNextKeyWords, _g_pszEr2LiangNextKeyWordsCount, 20) >= 0)
        return false;
    if (FindWordForward(digit + 1, _g_pszQuantityNextWord, _g_pszQuantityNextWordCount, 0) < 0) return false;
    return FindWordForward(digit + 1, _g_pszQuantityWordExceptTwo, _g_pszQuantityWordExceptTwoCount, 0) < 0;
}

// One group of up to four digits; `leading` for the first group of the number.
void read_group(std::string& out, const char* d, int g, bool leading) {
    for (int i = 0; i < g; ++i) {
        const char c = d[i];
        // Counts positions from the thousands, so a group of 3 starts at place 1, 百, and the last
        // digit is at place 3, which has no place name.
        const int place = 4 - g + i;
        if (c == '0') {
            // A run of zeros yields one 零, at its last zero and only if another digit follows in
            // the group: 1005 reads 一千 零五, while 1500 gets none. The ends_with_ling test stops a
            // second 零 when read_integer has just written one for a skipped group.
            const bool next_nonzero = i + 1 < g && d[i + 1] != '0';
            if (next_nonzero && (leading || !ends_with_ling(out))) out += kLing;
            continue;
        }
        const bool last = i + 1 == g;
        // A 2 in the thousands reads 两. The branch after it drops the 1 of a leading two-digit
        // group, so 120000 reads 十二万 and not 一十二万.
        if (c == '2' && place == 0) {
            out += kLiang;
        } else if (!(leading && c == '1' && g == 2 && i == 0)) {
            put_digit(out, c);
        }
        if (!last) {
            out += kPlaces[place];
            if (i + 2 != g) out += ' ';
        }
    }
}

bool all_zero(const char* d, int n) {
    for (int i = 0; i < n; ++i)
        if (d[i] != '0') return false;
    return true;
}

void read_integer(std::string& out, const char* whole, const char* d, int n, bool has_point) {
    if (n == 1) {
        if (d[0] == '2' && !has_point && two_reads_liang(whole, d)) out += kLiang;
        else put_digit(out, d[0]);
        return;
    }
    if (n == 2) {
        if (d[0] != '1') put_digit(out, d[0]);
        out += kShi;
        if (d[1] != '0') put_digit(out, d[1]);
        return;
    }
    // The leading group takes 1 to 4 digits so that whole groups of four remain: 9 digits split
    // into 1 + 4 + 4.
    const int g = n % 4 == 0 ? 4 : n % 4;
    read_group(out, d, g, true);
    const int after = n - g;
    if (after > 0) {
        if (after % 8 == 0) {
            out += kYi;
        } else {
            out += kWan;
            // The next group would write 亿 itself, but a group of zeros is skipped below, so 亿 is
            // added here: 1 followed by 12 zeros reads 一万亿.
            if (after >= 12 && all_zero(d + g, 4)) out += kYi;
        }
        out += '|';
    }
    for (int start = g; start < n; start += 4) {
        const int r = n - start;
        if (all_zero(d + start, 4)) {
            // In 100000005 the zero group after 一亿 writes 零, and the group 0005 then adds only 五.
            if (r % 8 == 0 && r != 4 && !all_zero(d + start + 4, n - start - 4) && !ends_with_ling(out)) out += kLing;
            continue;
        }
        read_group(out, d + start, 4, false);
        if (r > 8) out += r % 8 == 0 ? "\xCD\xF2|" : "\xD2\xDA|";  // 万| or 亿|
        else if (r == 8) out += "\xCD\xF2|";
    }
}

}  // namespace

int DigStrPronunciation(const char** source, std::string* target) {
    if (source == nullptr || *source == nullptr || target == nullptr) return 0;
    const char* p = *source;
    for (;; ++p) {
        // strchr also finds the NUL that ends its list, so the end of the text has to be tested
        // first.
        const char c = *p;
        if (is_digit(c)) put_digit(*target, c);
        else if (c == '.') *target += kDian;
        else if (c == '\0' || std::strchr(" \"',-/:~", c) == nullptr) break;
    }
    *source = p;
    return 1;
}

int DigPronunciation(const char* whole, const char* digits, std::string* reading) {
    if (digits == nullptr) {
        g2p_print("\nError! Pointer of source digit string is NULL!");
        return 0;
    }
    if (reading == nullptr) {
        g2p_print("\nError! Pointer of digit pronounciation string is NULL!");
        return 0;
    }
    reading->clear();
    int run = 0, points = 0, last_point = -1;
    for (const char* q = digits; is_digit(*q) || *q == '.'; ++q, ++run) {
        if (*q == '.') {
            ++points;
            last_point = run;
        }
    }
    if (points > 1) {
        // Several points: no decimal reading fits, so the run is read as a digit string.
        for (int i = 0; i < run; ++i) {
            if (digits[i] == '.') *reading += kDian;
            else put_digit(*reading, digits[i]);
        }
        return 1;
    }
    // Leading zeros are dropped except one directly before the point: 0.5 keeps its 零, 007 reads
    // as 7, and a run of only zeros leaves nothing and is answered with a single 零.
    const char* p = digits;
    while (*p == '0' && p[1] != '.') ++p;
    if (!is_digit(*p) && *p != '.') {
        *reading = kLing;
        return 1;
    }
    const int skipped = static_cast<int>(p - digits);
    // For 007.25 two zeros are skipped and the point is at index 3, so n is 1. For .5 n is 0 and
    // the reading starts with 点.
    const int n = last_point < 0 ? run - skipped : last_point - skipped;
    if (n > 0) read_integer(*reading, whole, p, n, last_point >= 0);
    if (last_point >= 0) {
        *reading += kDian;
        int k = 0;
        for (const char* q = digits + last_point + 1; is_digit(*q); ++q) {
            put_digit(*reading, *q);
            if (++k % 4 == 0) *reading += '|';
        }
    }
    return 1;
}

int TextAlternatePron(const char* source, std::string* out) {
    if (!text_args_given(source, out != nullptr)) return 0;
    static const struct {
        const char* label;
        int mode;
    } kLabels[] = {{"\\dig=telegram\\", 1}, {"\\dig=telyear\\", 2}, {"\\dig=digital\\", 3}, {"\\dig=digstr\\", 4}};
    out->clear();
    std::string name, value, content, reading;
    int mode = 0;
    const char* p = source;
    while (*p != '\0') {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\\') {
            bool label = false;
            for (const auto& l : kLabels) {
                const size_t len = std::strlen(l.label);
                if (std::strncmp(p, l.label, len) == 0) {
                    mode = l.mode;
                    p += len;
                    label = true;
                    break;
                }
            }
            if (!label) ++p;
        } else if (c == '<') {
            const char* end = ParseTag(p, name, value, content);
            if (end != nullptr) {
                out->append(p, end);
                p = end;
            } else {
                *out += '<';
                ++p;
            }
        } else if (c >= 0x80) {
            // A GBK character is copied as a pair because its second byte can equal a backslash. A
            // lone lead byte at the end is copied alone so that p does not pass the NUL.
            out->append(p, p[1] != '\0' ? 2 : 1);
            p += p[1] != '\0' ? 2 : 1;
        } else if (!is_digit(*p)) {
            *out += *p++;
        } else if (mode == 0) {
            *out += *p++;
        } else if (mode == 1 || mode == 2) {
            if (mode == 1 && *p == '1') *out += kYao;
            else put_digit(*out, *p);
            ++p;
            // Only the byte right after a digit decides whether the mode goes on, so 12 34 is read
            // to its end under one label, while a comma after the 2 would end it.
            if (!(*p == ' ' || *p == '#' || *p == '.' || is_digit(*p) || *p == '|')) mode = 0;
        } else if (mode == 3) {
            DigPronunciation(source, p, &reading);
            *out += reading;
            while (is_digit(*p) || *p == '.') ++p;
            mode = 0;
        } else {
            DigStrPronunciation(&p, out);
            mode = 0;
        }
    }
    return 1;
}

int TextAlternatePron(char* source, char* target, size_t capacity) {
    if (!text_args_given(source, target != nullptr && capacity > 0)) return 0;
    std::string out;
    TextAlternatePron(static_cast<const char*>(source), &out);
    // Equal size is refused too, since the NUL needs a byte: a capacity of 10 holds at most 9
    // bytes of text.
    if (out.size() >= capacity) {
        g2p_print("\nError! Digit readings do not fit the sentence buffer!");
        target[0] = '\0';
        return 0;
    }
    std::memcpy(target, out.c_str(), out.size() + 1);
    source[0] = '\0';
    return 1;
}
