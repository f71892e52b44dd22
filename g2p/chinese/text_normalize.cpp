/*
 * Rewrites one sentence of raw GBK text into a form with symbols spelled as words, number labels
 * and inline "<punc=...>" tags, and tells where the next sentence starts. TextNormalize keeps its
 * state in one `sentence` and feeds it character by character to process_char, which picks a step
 * by the byte or, for double-byte characters, by a fixed order of tables. A step reads ahead from
 * the cursor, appends to the output or rewrites its tail, and moves the cursor past what it used;
 * it may also set the stop flag that ends the sentence. Whether the text is a formula is settled
 * once, from its opening clause, and makes the operator steps write words. The public step
 * functions run one such step on the caller's own strings through `guarded`.
 */
#include "g2p/chinese/text_normalize.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "g2p/chinese/normalize_tables.h"
#include "g2p/chinese/numbers/number_keywords.h"
#include "g2p/chinese/numbers/window_search.h"
#include "g2p/g2p_message.h"
#include "g2p/text_tools.h"

namespace {

using uchar = unsigned char;

// Plain range tests work for GBK bytes, which are negative where char is signed; the <cctype>
// functions are not defined for such values.
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool alnum(char c) { return ascii_digit(c) || ascii_letter(c); }
bool high(char c) { return static_cast<uchar>(c) >= 0x80; }
// A lead byte right before the NUL does not count as double-byte, so steps that move by two cannot
// jump over the end of the text.
bool double_byte(const char* p) { return high(p[0]) && p[1] != '\0'; }
bool fullwidth_digit(const char* p) {
    return static_cast<uchar>(p[0]) == 0xA3 && static_cast<uchar>(p[1]) >= 0xB0 && static_cast<uchar>(p[1]) <= 0xB9;
}
bool any_digit(const char* p) { return ascii_digit(*p) || fullwidth_digit(p); }
// Both bytes go through unsigned char so that no sign bits spill into the code: A3 BD becomes
// 0xA3BD, which is negative as an int16_t.
int16_t code_of(const char* p) {
    return static_cast<int16_t>((static_cast<unsigned>(static_cast<uchar>(p[0])) << 8) | static_cast<uchar>(p[1]));
}
// Callers treat the result as a position counted from 1, with 0 for a character that is not in the
// list, and index their tables with item - 1.
int in_list(const char* p, const char* list) { return TextTools::IsInSBCWordList(code_of(p), list); }
bool same_char(const char* p, const char* ch) { return p[0] == ch[0] && p[1] == ch[1]; }

// The first "\n", "!", ",", ".", "?" within the first 50 bytes, else where the text or the
// 50 bytes end.
const char* clause_end(const char* start) {
    const char* p = start;
    for (; *p != '\0' && p - start < 50; ++p) {
        // The loop tests for NUL first because strchr would also match the terminator of its list.
        if (std::strchr("\n!,.?", *p) != nullptr) return p;
    }
    return p;
}

bool occurs_before(const char* start, const char* end, const char* word) {
    const size_t n = std::strlen(word);
    // A word counts only if it ends at or before `end`, so one cut by the limit is not found.
    for (const char* p = start; p + n <= end; ++p) {
        if (std::strncmp(p, word, n) == 0) return true;
    }
    return false;
}

// The working state of one sentence. The steps share it and change `src`, `out` and `stop`, while
// `start` stays fixed as the origin for clause tests and backward walks.
struct sentence {
    const TTEXTHANDLECHS* handle;
    const char* start;  // of the source
    const char* src;    // current character
    std::string out;
    bool stop = false;
    // Set once before the first step, when "=" or its full-width form stands in the opening
    // clause.
    bool formula = false;
    // Look-aheads into the rest of the text, which may be long: each stretch is read once.
    TagScan tags;
    NextOccurrence key{kWordKey};
    NextOccurrence close_paren{")"};
    ForwardScan window;

    // The raw last byte is enough for digit tests, since GBK trail bytes start at 0x40, above "9".
    // Letter tests need ascii_before instead.
    char last() const { return out.empty() ? '\0' : out.back(); }
    // The byte before out[pos] when it is a one-byte character, else NUL: the second
    // byte of a double-byte character may be a letter or "|".
    char ascii_before(size_t pos) const { return TextTools::CharBefore(out.c_str(), out.c_str() + pos); }
    bool one_byte_before(size_t pos) const { return ascii_before(pos) != '\0'; }
    bool last_double() const { return !out.empty() && !one_byte_before(out.size()); }
    // The character before the cursor, found by walking the sentence from its start: the
    // second byte of a double-byte character may be an ASCII letter, so the byte before the
    // cursor alone cannot tell.
    char prev_source() const {
        const char* prev = nullptr;
        for (const char* p = start; p < src; p = TextTools::NextChar(p)) prev = p;
        // NUL stands both for the start of the sentence and for a double-byte character before the
        // cursor.
        return prev == nullptr || double_byte(prev) ? '\0' : *prev;
    }
    bool read_punc() const { return handle->read_punctuation != 0; }
};

// ---- steps ----

void ProcessEndSymCHN(sentence& s, int item) {
    // Positions follow the items of the end-symbol list. The first four end the sentence; item 5,
    // the colon, is handled apart and has a null here so that item 6 keeps its index.
    static const char* const kTags[] = {"<punc=ju>", "<punc=fen>", "<punc=tan>", "<punc=wen>", nullptr, "#<punc=dun>"};
    const char* next = s.src + 2;
    s.src += 2;
    if (item <= 4) {
        s.out += kTags[item - 1];
        s.stop = true;
    } else if (item == 5) {
        const char* q = next;
        while (*q == ' ') ++q;
        // "8：30" becomes "8:30" and returns before the tag and the spoken name are added. Blanks
        // after the colon are looked over but left for the main loop.
        if (ascii_digit(s.last()) && ascii_digit(*q)) {
            s.out += ':';
            return;
        }
        s.out += "#<punc=mao>";
    } else {
        s.out += kTags[5];
    }
    if (s.read_punc()) {
        s.out += ' ';
        s.out += _g_pszEndSymbolMeaning[item - 1];
    }
}

// Three ASCII or full-width digits from p on.
bool three_digits(const char* p, bool fullwidth_too) {
    // Checks the next three digits and does not look at a fourth. NUL fails both tests, so the
    // scan stays inside the text.
    for (int k = 0; k < 3; ++k) {
        if (ascii_digit(*p)) {
            ++p;
        } else if (fullwidth_too && fullwidth_digit(p)) {
            p += 2;
        } else {
            return false;
        }
    }
    return true;
}

void ProcessCommaCHN(sentence& s) {
    const char* next = s.src + 2;
    s.src = next;
    // A full-width comma between a digit and three digits is a thousands separator: "1，000"
    // becomes "1,000". With fewer digits behind it, it turns into a pause tag.
    if (*next != '\0' && ascii_digit(s.last()) && three_digits(next, true)) {
        s.out += ',';
        return;
    }
    s.out += "#<punc=dou>";
    if (s.read_punc()) s.out += kWordComma;
}

void ProcssCommaENG(sentence& s) {
    const char* next = s.src + 1;
    s.src = next;
    // The ASCII separator vanishes, so "12,000" becomes "12000". Any other ASCII comma ends the
    // sentence and writes no tag.
    if (*next != '\0' && !s.out.empty() && ascii_digit(s.last()) && three_digits(next, false)) return;
    s.stop = true;
}

void ProcessPointENG(sentence& s) {
    const char* next = s.src + 1;
    s.src = next;
    if (*next == '\0') {
        s.stop = true;
        return;
    }
    const char* end = clause_end(s.start);
    if (occurs_before(s.start, end, "http") || occurs_before(s.start, end, "www")) {
        if (ascii_digit(s.last())) {
            s.out += '.';
        } else {
            s.out += kWordPoint;
        }
        return;
    }
    // The order of these tests matters: a point stays after a letter or between digits ("3.14"),
    // becomes "#" between double-byte characters, stays before "HK" ("0005.HK"), and otherwise
    // ends the sentence.
    if (s.out.empty()) {
        s.stop = true;
    } else if (ascii_letter(s.ascii_before(s.out.size()))) {
        s.out += '.';
    } else if (ascii_digit(s.last()) && any_digit(next)) {
        s.out += '.';
    } else if (s.last_double() && high(*next)) {
        s.out += '#';
    } else if (next[0] == 'H' && next[1] == 'K') {
        s.out += '.';
    } else {
        s.stop = true;
    }
}

void ProcessColonENG(sentence& s) {
    const char* next = s.src + 1;
    s.src = next;
    if (*next == '\0') {
        s.stop = true;
    } else if (ascii_digit(s.last()) && any_digit(next)) {
        s.out += ':';
    } else {
        s.out += '#';
    }
}

void ProcessMark(sentence& s, int item) {
    const char* next = s.src + 2;
    s.src = next;
    // When punctuation is read aloud, the name of the mark set off by "|" replaces the tag, and
    // none of the choices below apply.
    if (s.read_punc()) {
        if (!s.out.empty()) s.out += '|';
        s.out += _g_pszMarkMeaning[item - 1];
        s.out += '|';
        return;
    }
    if (item == 1) {
        // Before a digit, item 1 serves as a decimal point; elsewhere it just separates.
        s.out += any_digit(next) ? '.' : ' ';
        return;
    }
    s.out += '|';
    switch (item) {
        case 2: s.out += ascii_digit(*next) ? "-" : "<punc=pozhe>"; break;
        case 3: s.out += "<punc=shenglue>"; break;
        case 4: break;
        case 5: case 7: case 9: case 11: s.out += "<punc=zuoyin>"; break;
        case 6: case 8: case 10: case 12: s.out += "<punc=youyin>"; break;
        case 27: s.out += "<punc=zuoshu>"; break;
        case 28: s.out += "<punc=youshu>"; break;
        // The remaining items rely on the list holding brackets in pairs, the opening one at an
        // odd position and the closing one at an even position.
        default: s.out += item % 2 == 1 ? "<punc=zuokuo>" : "<punc=youkuo>"; break;
    }
}

void ProcessOtherSymCHN(sentence& s, int item) {
    const char* next = s.src + 2;
    s.src = next;
    // At the start of the output there is nothing to join or separate, so the symbol is dropped.
    if (s.out.empty()) return;
    if (ascii_digit(*next)) {
        s.out += '-';
    } else if (item != 2) {
        s.out += ' ';
    } else if (ascii_digit(s.last())) {
        // Item 2 is spoken according to its surroundings: one word after a digit, another if
        // kWordKey occurs somewhere later in the text. If neither holds, it leaves no output.
        s.out += kWordNumberSign;
    } else if (s.key.find(next) != nullptr) {
        s.out += kWordHash;
    }
}

void ProcessMinus(sentence& s, int width);

void ProcessOperatorCHN(sentence& s, int item) {
    // Handed over before the cursor moves, because ProcessMinus starts from the sign itself and
    // skips it by the given width.
    if (item == 2) {
        ProcessMinus(s, 2);
        return;
    }
    s.src += 2;
    switch (item) {
        // Plus, times and divide turn into words just in a formula; elsewhere their ASCII sign is
        // written.
        case 1: s.out += s.formula ? kWordPlus : "+"; break;
        case 3: s.out += kWordEqual; break;
        case 4: s.out += s.formula ? kWordTimes : "*"; break;
        case 5: s.out += s.formula ? kWordDivide + 1 : "/"; break;  // "除以" without the blank
        case 6: s.out += '<'; break;
        case 7: s.out += '>'; break;
        case 8: s.out += ':'; break;
        default: s.out += _g_pszFormulaMeaning[item - 1]; break;
    }
}

void ProcessUncollectedWord(sentence& s, int item) {
    s.src += 2;
    s.out += _g_szReplaceWord[item - 1];
}

void ProcessMoneySynCHN(sentence& s, int item) {
    s.src += 2;
    if (ascii_digit(*s.src)) {
        // The amount is copied at once with its commas and points, so the main loop does not treat
        // those as sentence ends. The currency name follows the number, not the other way round as
        // in the source.
        s.out += kDigLabelDigital;
        while (ascii_digit(*s.src) || *s.src == ',' || *s.src == '.') s.out += *s.src++;
    }
    // If the text already names the currency behind the amount, adding the name of the symbol
    // would say it twice.
    if (FindWordForward(s.src, _g_pszMoneySymbolMeaning, _g_pszMoneySymbolMeaningCount, 0, s.window) < 0)
        s.out += _g_pszMoneySymMeaning[item - 1];
}

void ProcessLessThanENG(sentence& s) {
    // Tested before the tag reader, since no tag name can begin with "<".
    if (s.src[1] == '<') {
        s.src += 2;
        s.out += "<punc=zuoshu>";
        return;
    }
    std::string name, value, content;
    const char* end = ParseTag(s.src, name, value, content, s.tags);
    if (end == nullptr) {
        // Just the sign is consumed, so whatever follows an unknown or incomplete tag is
        // normalised as ordinary text.
        s.src += 1;
        s.out += kWordLess;
        return;
    }
    if (name == "token") {
        // The value replaces the whole tag and its content is discarded.
        s.out += value;
    } else if (name == "num") {
        // The content is kept with a label in front that tells how to read its digits; another
        // value gives the content without a label.
        if (value == "dig") s.out += kDigLabelDigital;
        if (value == "tel") s.out += kDigLabelTelegram;
        s.out += content;
    } else {
        // Other tags are copied byte for byte, so their content passes through without being
        // normalised.
        s.out.append(s.src, end);
    }
    s.src = end;
}

void ProcessPresentage(sentence& s) {
    // The run of digits, "|", blanks, "-" and "." that ends the target.
    size_t run_start = s.out.size();
    // Looking back stops at 64 bytes, which bounds the work when a long number contains many
    // percent signs.
    while (run_start > 0 && s.out.size() - run_start < 64) {
        const char c = s.out[run_start - 1];
        if (!(ascii_digit(c) || c == '|' || c == ' ' || c == '-' || c == '.')) break;
        // "|" can be the second byte of a GBK character; such a byte belongs to a word and ends
        // the run.
        if (c == '|' && !s.one_byte_before(run_start)) break;
        --run_start;
    }
    const char before_run = s.ascii_before(run_start);
    // The run is overlong if it would have gone on past the limit. The NUL test is needed because
    // strchr would find NUL in the list.
    const bool overlong = s.out.size() - run_start >= 64 && before_run != '\0' &&
                          std::strchr("0123456789| -.", before_run) != nullptr;
    // Only whether exactly one "%" lies ahead matters: counting stops at the second, so a
    // long run of signs is not read again for every "%" in it.
    int percents = 0;
    for (const char* q = s.src; ascii_digit(*q) || std::strchr("| %-.", *q) != nullptr; ++q) {
        // strchr matches the terminator of its list too, so the loop condition is true at the end
        // of the text and this test has to stop it.
        if (*q == '\0') break;
        if (*q == '%' && ++percents > 1) break;
    }
    s.src += 1;
    const std::string run = s.out.substr(run_start);
    const size_t dash = run.find('-');
    const bool one_dash = dash != std::string::npos && run.find('-', dash + 1) == std::string::npos;
    if (overlong) {
        s.out += '%';
    } else if (ascii_digit(s.last()) && dash == std::string::npos && percents == 1) {
        // Chinese says the percent word before the number, so it is inserted in front of the
        // digits already written: "3.5%" becomes kWordPercent and then "3.5".
        size_t number = s.out.size();
        while (number > 0 && (ascii_digit(s.out[number - 1]) || s.out[number - 1] == '.')) --number;
        s.out.insert(number, kWordPercent);
    } else if (!run.empty() && ascii_digit(run[0]) && one_dash) {
        // A range gets the percent word on both ends: "5-10%" becomes kWordPercent, "5", kWordTo,
        // kWordPercent, "10".
        std::string first = run.substr(0, dash);
        const std::string second = run.substr(dash + 1);
        // A lone separator just before the dash would otherwise part the first number from
        // kWordTo.
        if (std::count(run.begin(), run.end(), '|') == 1 && !first.empty() && first.back() == '|') first.pop_back();
        s.out.erase(run_start);
        s.out += kWordPercent;
        s.out += first;
        s.out += kWordTo;
        s.out += kWordPercent;
        s.out += second;
    } else {
        s.out += '%';
    }
}

// Counted characters of the window around a minus: blanks and marks are free, tags skipped.
const char* game_window_back(const char* start, const char* p, int characters) {
    const char* q = p;
    while (q > start && characters > 0) {
        const char* prev = TextTools::PrevChar(start, q);
        // Going backwards, ">" is taken as the end of a tag and the walk jumps to its "<", so
        // markup does not use up the window. Without an earlier "<" it counts as a character.
        if (*prev == '>') {
            const char* open = prev;
            while (open > start && *open != '<') --open;
            if (*open == '<') {
                q = open;
                continue;
            }
        }
        if (!(*prev == ' ' || *prev == '#' || *prev == '&' || *prev == '|')) --characters;
        q = prev;
    }
    return q;
}

const char* game_window_forward(sentence& s, const char* p, int characters) {
    const char* q = p;
    while (*q != '\0' && characters > 0) {
        if (*q == '<') {
            // Uses the remembered search, so many minus signs in a long text do not each read
            // ahead to the same ">". A "<" that is not closed counts as a character.
            const char* close = s.tags.greater.find(q);
            if (close != nullptr) {
                q = close + 1;
                continue;
            }
        }
        if (!(*q == ' ' || *q == '#' || *q == '&' || *q == '|')) --characters;
        q = TextTools::NextChar(q);
    }
    return q;
}

void ProcessMinus(sentence& s, int width) {
    const char* minus = s.src;
    const char* next = minus + width;
    if (s.formula) {
        // A sign at the very start of the sentence has no left operand and is read as negative,
        // otherwise as subtraction.
        s.out += minus == s.start ? kWordNegative : kWordMinus;
        s.src = next;
        return;
    }
    bool final_test = true;
    if (s.out.empty() || alnum(s.ascii_before(s.out.size()))) {
        size_t d = s.out.size();
        while (d > 0 && ascii_digit(s.out[d - 1])) --d;
        // A letter followed by digits before the sign marks a model name: "F16-A" becomes "F16 A".
        // The blank keeps the parts separate without a spoken minus.
        if (d < s.out.size() && ascii_letter(s.ascii_before(d)) && alnum(*next)) {
            s.out += ' ';
            s.src = next;
            return;
        }
    } else {
        // After something other than an ASCII letter or digit, the sign may stand between two
        // opponents. It is read as versus if a game keyword lies within 20 counted characters on
        // either side and text other than a digit follows.
        const char* from = game_window_back(s.start, minus, 20);
        const char* to = game_window_forward(s, next, 20);
        for (const char* word : _g_szKeywordGame) {
            if (occurs_before(from, to, word) && *next != '\0' && !any_digit(next)) {
                s.out += kWordVersus;
                s.src = next;
                return;
            }
        }
    }
    if (final_test && *next == '-') {
        const char* before = minus;
        while (before > s.start && (before[-1] == ' ' || before[-1] == '|')) --before;
        // A doubled minus between digits is a separator: "10--20" becomes "10 20", with both signs
        // consumed. Blanks and "|" before the first sign are ignored when looking for the digit.
        if (before > s.start && ascii_digit(before[-1]) && ascii_digit(next[1])) {
            s.out += ' ';
            s.src = next + 1;
            return;
        }
    }
    s.out += '-';
    s.src = next;
}

void ProcessPlusENG(sentence& s) {
    const char* next = s.src + 1;
    int letters = 0, digits = 0;
    // Counts the letters and digits that end the output, across blanks and points. The one-byte
    // test keeps the second byte of a GBK character from passing as a letter.
    for (size_t i = s.out.size(); i > 0; --i) {
        const char c = s.out[i - 1];
        if (ascii_letter(c) && s.one_byte_before(i)) {
            ++letters;
        } else if (ascii_digit(c)) {
            ++digits;
        } else if (c != ' ' && c != '.') {
            break;
        }
    }
    s.src = next;
    if (s.formula) {
        s.out += kWordPlus;
        return;
    }
    if (letters + digits > 0) {
        const char* q = next;
        while (*q == ' ') ++q;
        const char n = *q;
        // "3+5" and a sign before Chinese or lower-case text are read as addition.
        if (ascii_digit(n) || high(n) || (n >= 'a' && n <= 'z')) {
            s.out += kWordAdd;
        } else if (static_cast<uchar>(n) < 'A') {
            // With digits before it, a sign at the end of the text stays "+", as in "5+"; after
            // letters alone, as in "A+", it is spoken.
            s.out += (n == ')' || (digits == 0 && n == '\0')) ? kWordAdd : "+";
        } else {
            // Before a capital letter the byte in front decides: a capital, digit or blank sorts
            // below "[" and gives the word, a lower-case letter gives "+".
            s.out += static_cast<uchar>(s.last()) < '[' ? kWordAdd : "+";
        }
        return;
    }
    if (!s.last_double()) {
        // A plus with no operand before it is a plain sign, unless digits follow without a measure
        // unit nearby.
        if (!ascii_digit(*next) ||
            FindWordForward(next, _g_pszMeasureUnit, _g_pszMeasureUnitCount, 3, s.window) >= 0) {
            s.out += '+';
            return;
        }
        // An international telephone number.
        s.out += kDigLabelTelegram;
        // The cursor already stands on the first digit here. "+86-10" becomes the telephone label
        // and "86 10", hyphens turning into blanks.
        while (ascii_digit(*s.src) || *s.src == '-') {
            s.out += *s.src == '-' ? ' ' : *s.src;
            ++s.src;
        }
        return;
    }
    s.out += double_byte(next) ? kWordAdd : "+";
}

void ProcessSlash(sentence& s) {
    const char* slash = s.src;
    const char* next = slash + 1;
    if (s.formula) {
        s.out += kWordDivide;
        s.src = next;
        return;
    }
    // Without something on both sides there is nothing to interpret, and the tests below may
    // assume output and a following byte.
    if (s.out.empty() || *next == '\0') {
        s.out += '/';
        s.src = next;
        return;
    }
    // The digit run that ends the target and the one after the slash.
    size_t b_start = s.out.size();
    while (b_start > 0 && ascii_digit(s.out[b_start - 1])) --b_start;
    const size_t b = s.out.size() - b_start;
    const bool letter_before = ascii_letter(s.ascii_before(b_start));
    // Counting is capped at four on both sides; after the slash that also keeps the index inside
    // `offsets`.
    int dashes_before = 0;
    for (size_t i = s.out.size(); i > 0 && dashes_before < 4; --i) {
        const char c = s.out[i - 1];
        if (c == '-') {
            ++dashes_before;
        } else if (!ascii_digit(c)) {
            break;
        }
    }
    size_t a = 0;
    while (ascii_digit(next[a])) ++a;
    const bool letter_after = ascii_letter(next[a]);
    int offsets[4];
    int dashes_after = 0;
    for (const char* q = next; (ascii_digit(*q) || *q == '-') && dashes_after < 4; ++q) {
        if (*q == '-') offsets[dashes_after++] = static_cast<int>(q - next);
    }

    if (ascii_digit(s.last()) && ascii_digit(*next)) {
        if (next[a] == '/') {
            // For three parts such as "2008/5/1" the middle "/5/" is copied at once, so the second
            // slash is not judged separately as a fraction.
            s.out.append(slash, next + a + 1);
            s.src = next + a + 1;
            return;
        }
        // More than three digits on a side, more digits before than after, or an adjoining letter
        // rule out a fraction; the branches below look for telephone numbers, codes and
        // alternatives instead.
        if (b > 3 || a > 3 || b > a || letter_before || letter_after) {
            s.src = next;
            // Offsets 4 apart mean three digits between two hyphens. In "5551234/555-123-4567" the
            // hyphens lie at 3 and 7, so the slash separates two telephone numbers and becomes
            // "#".
            if (dashes_after >= 2 && offsets[1] - offsets[0] == 4 &&
                (static_cast<int>(b) - offsets[1] == 4 || offsets[0] == 3)) {
                s.out += '#';
            } else if (letter_before) {
                s.out += ' ';
            } else if (b > 5 || a > 5) {
                s.out += kWordOr;
            } else if (dashes_before > 0) {
                // "010-1234/5678" gets the telephone label before both "1234" and "5678". The
                // slash disappears, and the digits after it are consumed here.
                s.out.insert(b_start, kDigLabelTelegram);
                s.out += kDigLabelTelegram;
                s.out.append(next, next + a);
                s.src = next + a;
            } else {
                s.out += '/';
            }
            return;
        }
        if (b == 1 && a == 1 && std::strcmp(next, s.out.c_str() + b_start) > 0) {
            // A Chinese fraction names the denominator first, so the numerator is cut from the
            // output and written back last: "1/2" becomes label, "2", kWordFraction, label, "1".
            const std::string numerator = s.out.substr(b_start);
            s.out.erase(b_start);
            s.out += kDigLabelDigital;
            s.out.append(next, next + a);
            s.out += kWordFraction;
            s.out += kDigLabelDigital;
            s.out += numerator;
            s.src = next + a;
            return;
        }
        s.src = next;
        // At most three digits on each side get this far, so neither conversion can overflow.
        const long before_value = std::strtol(s.out.c_str() + b_start, nullptr, 10);
        const long after_value = std::strtol(std::string(next, a).c_str(), nullptr, 10);
        if (after_value < before_value) {
            // A colon in the first 20 bytes hints at a time of day, and so at a date beside it.
            // "25/12 8:30" keeps its slash because 12 and 25 fit a month and a day; without the
            // colon it becomes "#".
            const bool colon = std::memchr(s.start, ':', strnlen(s.start, 20)) != nullptr;
            s.out += colon && after_value < 13 && before_value < 32 ? '/' : '#';
            return;
        }
        s.out += '/';
        return;
    }
    if (ascii_digit(s.last()) && *next >= 'A' && *next <= 'Z') {
        // Between a digit and a capital letter the slash is silent: "5/F" becomes "5F".
        s.out += *next;
        s.src = next + 1;
        return;
    }
    if (static_cast<uchar>(s.last()) == 0xE6 && ascii_digit(*next)) {
        s.out += kWordTill;
        s.out += *next;
        s.src = next + 1;
        return;
    }
    if (*next == '/' && !(high(s.last()) && high(*next))) {
        // Both slashes are taken together, so the second one does not come back to this step.
        s.out += "//";
        s.src = next + 1;
        return;
    }
    s.out += '/';
    s.src = next;
}

void ProcessLeftParenthesisENG(sentence& s) {
    const char* next = s.src + 1;
    // A bracket before something other than a digit is just a separator; the main loop turns a ")"
    // into the same "|".
    if (!ascii_digit(*next)) {
        s.out += '|';
        s.src = next;
        return;
    }
    size_t n = 0;
    while (ascii_digit(next[n])) ++n;
    const char* after = next + n;
    size_t close = 0;
    if (*after == ')') close = 1;
    else if (double_byte(after) && (in_list(after, "\xA3\xA9") || in_list(after, "\xA1\xB3"))) close = 2;  // ） 〕
    if (close != 0) {
        // Three or more bracketed digits look like an area code, fewer like a plain number. The
        // brackets themselves are dropped.
        s.out += n >= 3 ? kDigLabelTelegram : kDigLabelDigital;
        s.out.append(next, after);
        const char* q = after + close;
        while (*q == ' ') ++q;
        if (ascii_digit(*q)) {
            const char* number = q;
            s.out += kDigLabelTelegram;
            while (ascii_digit(*q) || (*q == '-' && ascii_digit(q[1]))) {
                if (*q == '-') {
                    // In "(010)62345678-801" the hyphen comes after 8 characters, more than 6, so
                    // kWordExtension is spoken before "801". In "(010)6234-5678" it comes after 4
                    // and just starts a new labelled group.
                    if (q - number > 6) s.out += kWordExtension;
                    s.out += kDigLabelTelegram;
                } else {
                    s.out += *q;
                }
                ++q;
            }
        }
        s.src = q;
        return;
    }
    // Six digits with no closing bracket directly behind them are read as a telephone number.
    if (n == 6) {
        s.out += kDigLabelTelegram;
        s.out.append(next, after);
        s.src = after;
        return;
    }
    if ((n == 4 && (s.close_paren.find(after) != nullptr || *after == 'x')) || *after == 'x') {
        // The bracket is kept and the digits are left to the main loop when "x" follows them, or
        // when there are four and a ")" comes later.
        s.out += '(';
        s.src = next;
        return;
    }
    // In the remaining cases the bracket is dropped without a separator and the digits are copied
    // unchanged.
    s.out.append(next, after);
    s.src = after;
}

void process_tilde(sentence& s) {
    // A run of the sign is consumed as a whole, so its later characters are not processed again.
    int run = 1;
    while (same_char(s.src + 2 * run, kCharFullTilde)) ++run;
    const char* after = s.src + 2 * run;
    if (run >= 2) {
        s.out += '%';
    } else if (ascii_digit(s.last())) {
        s.out += '~';
    } else if (FindWordForward(after, _g_pszTeamName, _g_pszTeamNameCount, 5, s.window) >= 0) {
        // A single sign that follows no digit is read as versus if a team name is found ahead;
        // otherwise it leaves no output.
        s.out += kWordVersus;
    }
    s.src = after;
}

void process_double_byte(sentence& s) {
    const char* p = s.src;
    int item;
    // The order of the tests is the priority: a character that occurs in two tables is handled by
    // the earlier one.
    if ((item = in_list(p, _g_szEndSymbolCHN)) != 0) return ProcessEndSymCHN(s, item);
    if ((item = in_list(p, _g_szNumberCHN)) != 0) {
        // Item 1 gives "0" and item 11 gives ".", so the list must hold the ten digits in order
        // and then the point.
        s.out += "0123456789."[item - 1];
        s.src += 2;
        return;
    }
    if (same_char(p, kCharFullComma)) return ProcessCommaCHN(s);
    if (same_char(p, kCharFullPercent)) {
        s.out += '%';
        s.src += 2;
        return;
    }
    if (same_char(p, kCharFullTilde)) return process_tilde(s);
    if ((item = in_list(p, _g_szFormulaCHN)) != 0) return ProcessOperatorCHN(s, item);
    if ((item = in_list(p, _g_szMark)) != 0) return ProcessMark(s, item);
    s.src += 2;
    if (same_char(p, kCharFullX)) {
        s.out += s.formula ? kWordTimes : "*";
        return;
    }
    const auto lead = static_cast<uchar>(p[0]), trail = static_cast<uchar>(p[1]);
    if (lead == 0xA3 && ((trail >= 0xC1 && trail <= 0xDA) || (trail >= 0xE1 && trail <= 0xFA))) {
        // A full-width letter lies 128 above its ASCII code in the second byte: A3 C1 becomes
        // 0x41, "A".
        s.out += static_cast<char>(trail - 128);
        return;
    }
    if (same_char(p, kCharCircle)) {
        s.out += kWordZero;
        return;
    }
    // Moved back because ProcessOtherSymCHN skips the character itself; left advanced, the step
    // would lose the next one.
    s.src = p;
    if ((item = in_list(p, _g_szOtherSymbolCHN)) != 0) return ProcessOtherSymCHN(s, item);
    s.src = p + 2;
    if ((item = in_list(p, _g_szListSymbolCHN)) != 0) {
        // The list holds numbering signs in rows of ten, so the remainder gives the number
        // whatever the style: item 13 selects the third word, item 20 the tenth.
        s.out += _g_szNumberCh[(item % 10 == 0 ? 10 : item % 10) - 1];
        s.out += '|';
        return;
    }
    if ((item = in_list(p, _g_szListSymbolTwentiesCHN)) != 0) {
        s.out += _g_szNumberTwentiesCh[(item % 10 == 0 ? 10 : item % 10) - 1];
        s.out += '|';
        return;
    }
    // Moved back again for the last two steps, which advance on their own.
    s.src = p;
    if ((item = in_list(p, _g_pszMoneySymCHN)) != 0) return ProcessMoneySynCHN(s, item);
    if ((item = in_list(p, _g_szUncollectedWord)) != 0) return ProcessUncollectedWord(s, item);
    // Ordinary Chinese characters end up here and are copied unchanged.
    s.out.append(p, 2);
    s.src = p + 2;
}

// One character of the main loop.
void process_char(sentence& s) {
    const char c = *s.src;
    if (ascii_letter(c)) {
        // Two letters in a row start an English word. The cursor stays on the first, so the caller
        // gets the position where that word begins; a single letter is copied further down.
        if (s.handle->text_kind == 2 && ascii_letter(s.src[1])) {
            s.stop = true;  // English words of a mixed text go to the English pipeline
            return;
        }
    } else if (double_byte(s.src)) {
        process_double_byte(s);
        return;
    } else if (c >= '\t' && c <= '|') {
        switch (c) {
            case '\t':
                ++s.src;
                // A tab becomes a word separator, except at the start or after a blank, where it
                // would add nothing.
                if (!s.out.empty() && s.last() != ' ') s.out += '|';
                return;
            case '\n':
                ++s.src;
                // If line breaks do not end the sentence, they vanish without leaving a blank.
                if (s.handle->return_is_end != 0) s.stop = true;
                return;
            case '\r':
                ++s.src;
                // "\r" ends the sentence just when "\n" follows; alone it is dropped.
                if (s.handle->return_is_end != 0 && *s.src == '\n') {
                    ++s.src;
                    s.stop = true;
                }
                return;
            case ' ':
                ++s.src;
                // Runs of blanks shrink to one, and leading blanks are left out.
                if (!s.out.empty() && s.last() != ' ') s.out += ' ';
                return;
            case '"':
            case '\'':
                // After a digit, as in 5'20", the sign belongs to the number and is kept;
                // elsewhere it is a separator.
                s.out += ascii_digit(s.prev_source()) ? c : '|';
                ++s.src;
                return;
            case '$':
            case '|':
                s.out += c;
                ++s.src;
                return;
            case '%': return ProcessPresentage(s);
            case '(': return ProcessLeftParenthesisENG(s);
            case ')':
                s.out += '|';
                ++s.src;
                return;
            case '+': return ProcessPlusENG(s);
            case ',': return ProcssCommaENG(s);
            case '-': return ProcessMinus(s, 1);
            case '.': return ProcessPointENG(s);
            case '/': return ProcessSlash(s);
            case ':': return ProcessColonENG(s);
            case '<': return ProcessLessThanENG(s);
            case '=':
                s.out += kWordEqual;
                ++s.src;
                return;
            case '>':
                if (s.src[1] == '>') {
                    s.out += "<punc=youshu>";
                    s.src += 2;
                } else {
                    s.out += kWordGreater;
                    ++s.src;
                }
                return;
            case '@':
                // After a letter, as in a mail address, the sign is kept; otherwise it is spoken.
                s.out += ascii_letter(s.prev_source()) ? "@" : kWordAt;
                ++s.src;
                return;
            default:
                break;
        }
    }
    ++s.src;
    // These ASCII marks end the sentence without leaving a tag, unlike their full-width
    // counterparts in ProcessEndSymCHN.
    if (c == '!' || c == ';' || c == '?') {
        s.stop = true;
        return;
    }
    s.out += c;
}

// Runs one step as TextNormalize would, after checking every pointer.
template <typename Step>
int guarded(const TTEXTHANDLECHS* handle, const char* source, const char** current, std::string* target,
            uint8_t* stop, Step step) {
    // The pointers are tested before the state is built, so a failed call changes none of the
    // caller's values.
    if (source == nullptr) {
        g2p_print("\nError! Pointer of source text is NULL!");
        return 0;
    }
    if (target == nullptr) {
        g2p_print("\nError! Pointer of target string is NULL!");
        return 0;
    }
    if (stop == nullptr) {
        g2p_print("\nError! Pointer of stop-flag is NULL!");
        return 0;
    }
    if (current == nullptr || *current == nullptr) {
        g2p_print("\nError! pointer of pointer of current character to be processed is NULL!");
        return 0;
    }
    if (!text_handle_given(handle)) return 0;
    sentence s;
    s.handle = handle;
    s.start = source;
    s.src = *current;
    // The step works on a copy; the caller's cursor and target are replaced only after it has
    // finished.
    s.out = *target;
    const char* end = clause_end(source);
    s.formula = occurs_before(source, end, "=") || occurs_before(source, end, "\xA3\xBD");
    step(s);
    *current = s.src;
    *target = std::move(s.out);
    // The flag is raised but not lowered here, so the caller has to clear it before the first
    // step.
    if (s.stop) *stop = 1;
    return 1;
}

}  // namespace

int ProcessPointENG(const TTEXTHANDLECHS* handle, const char* source, const char** current, std::string* target,
                    uint8_t* stop) {
    return guarded(handle, source, current, target, stop, [](sentence& s) { ProcessPointENG(s); });
}

int ProcessMinus(const TTEXTHANDLECHS* handle, const char* source, const char** current, std::string* target,
                 uint8_t* stop) {
    // This entry accepts either form of the sign, so the number of bytes to skip is taken from the
    // text.
    return guarded(handle, source, current, target, stop,
                   [](sentence& s) { ProcessMinus(s, double_byte(s.src) ? 2 : 1); });
}

int ProcessOperatorCHN(const TTEXTHANDLECHS* handle, const char* source, const char** current, std::string* target,
                       uint8_t* stop) {
    return guarded(handle, source, current, target, stop, [](sentence& s) {
        const int item = double_byte(s.src) ? in_list(s.src, _g_szFormulaCHN) : 0;
        if (item != 0) {
            ProcessOperatorCHN(s, item);
        } else {
            // Not an operator: copied whole.
            const char* next = TextTools::NextChar(s.src);
            s.out.append(s.src, next);
            s.src = next;
        }
    });
}

int ProcessPresentage(const TTEXTHANDLECHS* handle, const char* source, const char** current, std::string* target,
                      uint8_t* stop) {
    return guarded(handle, source, current, target, stop, [](sentence& s) { ProcessPresentage(s); });
}

int ProcessChahaoCHN(const TTEXTHANDLECHS* handle, const char* source, const char** current, std::string* target,
                     uint8_t* stop) {
    return guarded(handle, source, current, target, stop, [](sentence& s) {
        // The character itself is not tested; the caller must already stand on the multiplication
        // sign.
        s.out += s.formula ? kWordTimes : "*";
        s.src += double_byte(s.src) ? 2 : 1;
    });
}

bool IsDigitBack(const char* p) {
    if (p == nullptr || p[0] == '\0') return false;
    // `p` points at a one-byte mark, and the three digits are looked for just behind it.
    return three_digits(p + 1, true);
}

const char* TextNormalize(const TTEXTHANDLECHS* handle, const char* source, char* target, size_t capacity) {
    if (!text_handle_given(handle)) return nullptr;
    if (!text_args_given(source, target != nullptr && capacity > 0)) return nullptr;
    sentence s;
    s.handle = handle;
    s.start = source;
    s.src = source;
    const char* end = clause_end(source);
    s.formula = occurs_before(source, end, "=") || occurs_before(source, end, "\xA3\xBD");  // "＝"
    bool out_of_room = false;
    // The limit is tested between characters, so the last step may still read and consume text
    // beyond it.
    while (!s.stop && *s.src != '\0' && s.src - source < kNormalizeSourceMax) {
        const char* before = s.src;
        // Some steps rewrite what is already written ("%", fractions), so cutting back to
        // the old length would not undo them.
        const std::string written = s.out;
        process_char(s);
        // The extra byte is for the NUL, which keeps the copy after the loop within the capacity.
        if (s.out.size() + 1 > capacity) {
            // No room for this character's output: the sentence ends before it.
            s.out = written;
            // Going back to the start of the character lets the next call process it again in
            // full. If the very first one does not fit, the target is empty and `source` itself is
            // returned.
            s.src = before;
            out_of_room = true;
            break;
        }
    }
    std::memcpy(target, s.out.c_str(), s.out.size() + 1);
    // Returned before the skipping below, since the text here was cut in the middle of a sentence
    // and what follows is still to be processed.
    if (out_of_room) return s.src;
    // Blanks and quotes, then line breaks, then characters of the mark list are passed over, so a
    // closing quote after a full stop does not open the next sentence. Line breaks are skipped
    // here whatever the handle says about them.
    const char* p = s.src;
    while (*p == ' ' || *p == '\t' || *p == '"' || *p == '\'') ++p;
    if (*p == '\r' || *p == '\n') {
        while (*p == '\r' || *p == '\n') ++p;
    }
    while (double_byte(p) && in_list(p, _g_szMark) != 0) p += 2;
    return p;
}
