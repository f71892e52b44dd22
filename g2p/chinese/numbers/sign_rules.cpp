// The signs "~", "+", "*", "/" and "-" between and around numbers.
#include <cstring>
#include <string>

#include "g2p/chinese/numbers/digit_rules.h"
#include "g2p/chinese/numbers/number_keywords.h"
#include "g2p/chinese/numbers/window_search.h"
#include "g2p/g2p_message.h"
#include "g2p/text_tools.h"

using namespace digit_rules;
using namespace digit_words;

namespace {

// 一 to 十, which a "~" range may run to.
bool is_chinese_numeral(const char* p) {
    // Spelt as two-byte codes, to be compared with the text byte by byte. strncmp stops at NUL, so
    // half a character at the end of the text is not read past.
    static const char* const kNumerals[] = {"\xD2\xBB", "\xB6\xFE", "\xC8\xFD", "\xCB\xC4", "\xCE\xE5",
                                            "\xC1\xF9", "\xC6\xDF", "\xB0\xCB", "\xBE\xC5", "\xCA\xAE"};
    for (const char* n : kNumerals)
        if (std::strncmp(p, n, 2) == 0) return true;
    return false;
}

// A single "~" before a digit or a numeral is a range. Any other "~", or a whole row of them,
// shrinks to one blank, so "~~5" gives a blank and leaves *source at the 5.
int ProcessTildeSymbol(const char** source, DigitWriter* target) {
    const char* p = *source;
    if (p[1] != '~' && (is_digit(p[1]) || is_chinese_numeral(p + 1))) {
        target->put(kZhi);
        target->put(' ');
        *source = p + 1;
        return 1;
    }
    target->put(' ');
    while (*p == '~') ++p;
    *source = p;
    return 1;
}

}  // namespace

// Past the argument checks, only the "/" rule can still return 0; the other signs are consumed in
// every case, even when nothing is written for them.
int OtherSymbolMatch(const char* head, const char** source, DigitWriter* target) {
    if (!rule_args_ok(head, source, target)) return 0;
    switch (**source) {
        case '~': return ProcessTildeSymbol(source, target);
        case '+': return ProcessPlusSymbol(head, source, target);
        case '*': return ProcessMultiplySymbol(head, source, target);
        case '/': return ProcessDivideSymbol(head, source, target);
        case '-': return ProcessMinusSymbol(head, source, target);
        default: return 0;
    }
}

int ProcessPlusSymbol(const char* head, const char** source, DigitWriter* target) {
    if (!rule_args_ok(head, source, target)) return 0;
    const char* p = *source;
    // Spoken only behind a digit, as in "3+2"; elsewhere the sign is passed without output. The
    // test against head keeps p[-1] inside the text.
    if (p > head && is_digit(p[-1])) target->put(kJiaShang);
    *source = p + 1;
    return 1;
}

// The branch order matters: p[1] is tested for NUL before p[2] is read, and "***" is tested before
// the branch that takes a single "*" as the next character. Apart from "***", one sign is consumed
// per call.
int ProcessMultiplySymbol(const char* head, const char** source, DigitWriter* target) {
    if (!rule_args_ok(head, source, target)) return 0;
    const char* p = *source;
    if (p == head) {
        target->put('*');
    } else if (p[1] == '\0') {
        // a trailing sign is dropped
    } else if (p[1] == '*' && p[2] == '*') {
        target->put(std::string(kMou) + kMou + kMou);
        *source = p + 3;
        return 1;
    } else if (is_letter(p[1])) {
        target->put(' ');
    } else if ((is_high(p[1]) && p[2] != '\0') || p[1] == '<' || p[1] == '|' || p[1] == '*') {
        // A high byte counts only with a second byte behind it, so half a character at the end of
        // the text falls through to kChengYi.
        target->put(kMou);
    } else {
        target->put(kChengYi);
    }
    *source = p + 1;
    return 1;
}

// Unlike the other sign rules, this one may rewrite what is already in the target, to put a
// denominator before its numerator. Otherwise the words around the sign choose between kMei, kHuo
// and a blank. At the head it returns 0 and consumes nothing.
int ProcessDivideSymbol(const char* head, const char** source, DigitWriter* target) {
    if (!rule_args_ok(head, source, target)) return 0;
    const char* p = *source;
    if (p == head) return 0;
    // This looks at the output, not the text: the number before the sign has been written by now,
    // perhaps as something other than digits.
    const bool digit_written = is_digit(target->back());
    if (digit_written && is_digit(p[1])) {
        // A fraction: the numerator is already written behind its number label.
        const std::string_view written = target->written();
        // Walks back over the numerator, dots included: behind a label, "12.5" leaves this index
        // at the "1".
        size_t numerator = written.size();
        while (numerator > 0 && (is_digit(written[numerator - 1]) || written[numerator - 1] == '.')) --numerator;
        const std::string_view label = kDigLabelDigital;
        // Only a number behind the digital label is turned round; otherwise the target and *source
        // stay as they are. The size test keeps the subtraction from wrapping below zero.
        if (numerator < label.size() || written.substr(numerator - label.size(), label.size()) != label) return 0;
        // A copy is needed, because written is a view of the target, which is about to be cut and
        // extended.
        const std::string numerator_text(written.substr(numerator));
        const char* q = p + 1;
        while (is_digit(*q) || *q == '.') ++q;
        // The label stays in place and now introduces the denominator: label 3 with "/4" behind it
        // becomes label 4, kFenZhi, label 3.
        target->truncate(numerator);
        target->put(std::string_view(p + 1, static_cast<size_t>(q - p - 1)));
        target->put(kFenZhi);
        target->put(label);
        target->put(numerator_text);
        *source = q;
        return 1;
    }
    const bool measure_before = before(head, p, YK_KW(_g_pszQuantityNextWord), 0) >= 0;
    const bool measure_after = after(p + 1, YK_KW(_g_pszQuantityNextWord), 0) >= 0;
    if (!measure_before && !digit_written) {
        // Used as the margin, the whole distance to the head lets the word stand anywhere before
        // the sign.
        const long anywhere = static_cast<long>(p - head);
        if (after(p + 1, YK_KW(_g_pszSpecialUnit2), 10) == 1) {  // rpm
            target->put(kMei);
        } else if (before(head, p, YK_KW(_g_pszSerialNumPrevWord), static_cast<int>(anywhere)) >= 0) {
            if (p[1] == '/') {
                target->put(' ');
                *source = p + 2;
                return 1;
            }
            target->put(kHuo);
        } else if (before(head, p, YK_KW(_g_pszBusWordBack), static_cast<int>(anywhere)) >= 0) {
            target->put(kHuo);
        } else {
            target->put(measure_after ? kMei : " ");
        }
        *source = p + 1;
        return 1;
    }
    // Reached with a quantity word before the sign or a digit last in the output. kMei then needs
    // a quantity word right behind and no special unit there.
    const bool special_after = after(p + 1, YK_KW(_g_pszSpecialUnit2), 0) >= 0;
    target->put(!measure_after || special_after ? " " : kMei);
    *source = p + 1;
    return 1;
}

namespace {

// The number after a "-" ends in "~" followed, over an optional "-", by a digit.
bool range_follows(const char* n) {
    // In "5~10" the scan passes the 5, finds "~" and then a digit, so the answer is true; "5~-3"
    // passes as well, "5~" does not.
    const char* q = n;
    while (is_digit(*q) || *q == '.') ++q;
    if (*q != '~') return false;
    ++q;
    if (*q == '-') ++q;
    return is_digit(*q);
}

}  // namespace

// A cascade in which the first test that fits returns through done, so moving one changes the
// reading of texts that fit several. The result is kFu, kLingXia, kDao, kZhi or a blank.
int ProcessMinusSymbol(const char* head, const char** source, DigitWriter* target) {
    if (!rule_args_ok(head, source, target)) return 0;
    const char* p = *source;
    // n looks past one blank to what follows, but done counts from p, so that blank stays in the
    // text.
    const char* n = p[1] == ' ' ? p + 2 : p + 1;
    const bool digit_after = is_digit(*n);
    auto done = [&](const char* word, int passed = 1) {
        target->put(word);
        const char* q = p;
        // Stops at NUL, so *source cannot run past the end of the text.
        for (int i = 0; i < passed && *q != '\0'; ++i) ++q;
        *source = q;
        return 1;
    };
    // With nothing before it the sign cannot join two things, so a digit behind makes it a
    // negative number, or kLingXia when a weather word is near.
    if (p == head) {
        if (!digit_after) return done(" ");
        return done(after(n, YK_KW(_g_pszWeatherWord), 20) >= 0 ? kLingXia : kFu);
    }
    // The characters before the sign, NUL when two-byte: the second byte of one may equal
    // a letter or "|" (門 E9 54, 東 96 7C).
    const char b1 = TextTools::CharBefore(head, p);
    const char b2 = b1 != '\0' ? TextTools::CharBefore(head, p - 1) : '\0';
    const bool chinese_before = p - head >= 2 && is_high(p[-2]);
    auto measure_before = [&](int margin) { return before(head, p, YK_KW(_g_pszQuantityNextWord), margin) >= 0; };
    auto measure_after = [&](int margin) { return after(n, YK_KW(_g_pszQuantityNextWord), margin) >= 0; };
    const int special_before = before(head, p, YK_KW(_g_pszSpecialUnit2), 0);
    const bool weather_after = after(n, YK_KW(_g_pszWeatherWord), 20) >= 0;

    const char* d = p - 1;  // digits before are counted across "|"
    while (d > head && *d == '|') --d;
    // Skipped for "5|-3", where d reaches the 5. Such a pair is settled further down, as kDao
    // unless a phone word is near.
    if (digit_after && !is_digit(*d)) {
        if ((weather_after || before(head, n, YK_KW(_g_pszWeatherWord), 20) >= 0) && special_before < 0)
            return done(kLingXia);
        bool to_d = false;
        if (chinese_before && measure_before(0) && special_before < 0) return done(kDao);
        if (b1 != '|') to_d = true;
        if (!to_d && before(head, p - 1, YK_KW(_g_pszQuantityNextWord), 0) >= 0 && measure_after(10))
            return done(kDao);
        if (chinese_before && measure_before(10) && measure_after(5)) return done(" ");
        if (special_before >= 13 && special_before <= 18) return done(" ");  // 学生 .. 送货
        // The first test in this block has already answered for weather words without a special
        // unit before the sign; with one, they give kDao.
        if (weather_after && special_before >= 0) return done(kDao);
        if (chinese_before && !measure_before(0)) return done(kFu);
    }
    if (before(head, p, YK_KW(_g_pszProvince), 0) >= 0 && after(n, YK_KW(_g_pszProvince), 0) >= 0) return done(kZhi);
    if (chinese_before) {
        if (measure_before(0) && measure_after(0)) return done(kDao);
        if (is_high(*n) && n[1] != '\0') return done(" ");
    }
    // Every path in this block returns, so only a sign with a letter before it reaches the unit
    // comparison at the end.
    if (!is_letter(b1)) {
        const int date_before = before(head, p, YK_KW(_g_pszDateKeyWord), 20);
        if (b1 == '|') {
            if (is_letter(b2)) return done(" ");
            if (is_digit(b2) && digit_after && before(head, p, YK_KW(_g_pszPhoneKeyWord), 20) < 0 &&
                after(n, YK_KW(_g_pszPhoneKeyWord), 20) < 0)
                return done(kDao);
        } else if (is_upper(b2)) {
            return done(" ");
        }
        if (p[1] == '-') {
            const char* m = p + 2;
            const int word_before = before(head, p, YK_KW(_g_pszQuantityNextWord), 0);
            const bool digit_after2 = is_digit(*m);
            // The indexes are compared, so both searches must find the same entry, as with one
            // unit on both sides of "5元--8元". The margin leaves room for the second number.
            if ((word_before >= 0 && word_before == after(m, YK_KW(_g_pszQuantityNextWord), 10)) ||
                (digit_after2 && before(head, p, YK_KW(_g_pszQuantityPrevWord), 20) >= 0))
                return done(kDao, 2);
            if (digit_after2 && (special_before == 11 || date_before >= 0)) return done(kDao, 2);  // 月初
            return done(" ", 2);
        }
        bool to_f = false;
        if (is_high(*n) && n[1] != '\0') {
            if (is_high(p[-1]) && static_cast<unsigned char>(p[-1]) != 0xFF) {
                to_f = true;
            } else if (after(n, YK_KW(_g_pszEr2LiangPreKeyWords), 0) < 0) {
                return done(" ");
            }
        }
        if (!to_f && b1 == '|' && date_before < 0) return done(" ");
        if (date_before >= 0 && p[1] == '|') {
            // The byte after "|" goes with the signs only when it is a sign or blank itself:
            // a digit, a letter, half of a character or the start of a tag or label would be
            // lost or cut.
            const char c = p[2];
            const bool content =
                c == '\0' || is_digit(c) || is_letter(c) || is_high(c) || c == '<' || c == '\\';
            // Both "-|5" and "-|-5" leave *source at the 5: two bytes are passed in the first,
            // three in the second.
            return done(kDao, content ? 2 : 3);
        }
        // In "3-5" the sign is kDao. With "5~10" behind it, the "~" already makes the range, so
        // the sign belongs to the number and gives kFu.
        if (b1 != '|') return done(digit_after && range_follows(n) ? kFu : kDao);
        return done(" ");
    }
    const int unit_before = before(head, p, YK_KW(_g_pszMeasureUnit), 0);
    // The same unit entry on both sides makes a range; different units, or none, give a blank.
    if (unit_before >= 0 && unit_before == after(n, YK_KW(_g_pszMeasureUnit), 10)) return done(kDao);
    return done(" ");
}
