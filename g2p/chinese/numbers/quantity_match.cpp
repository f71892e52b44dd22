// Quantities: numbers before measurement units, measure words, percent signs and money.
#include <cstring>
#include <string>
#include <vector>

#include "g2p/chinese/numbers/digit_rules.h"
#include "g2p/chinese/numbers/number_keywords.h"
#include "g2p/chinese/numbers/window_search.h"
#include "g2p/chinese/regex_normalize.h"
#include "g2p/g2p_message.h"
#include "g2p/text_tools.h"

using namespace digit_rules;
using namespace digit_words;

namespace {

// First measurement unit, in table order, that begins at `p` and is not followed by an
// ASCII letter; -1 when none.
int unit_at(const char* p) {
    for (int u = 0; u < _g_pszMeasureUnitCount; ++u) {
        const size_t len = std::strlen(_g_pszMeasureUnit[u]);
        // The letter test keeps a short unit from matching the start of a longer word: an entry
        // "m" is refused at "mm".
        if (std::strncmp(p, _g_pszMeasureUnit[u], len) == 0 && !is_letter(p[len])) return u;
    }
    return -1;
}

// Drops grouping commas and other separators: "1,200.5" becomes "1200.5".
std::string number_part(const std::string& part) {
    std::string out;
    for (char c : part)
        if (is_digit(c) || c == '.') out.push_back(c);
    return out;
}

// Moves past blanks, "#", "|", "&", tags and labels.
const char* skip_marks(const char* p) {
    while (*p != '\0') {
        if (*p == ' ' || *p == '#' || *p == '|' || *p == '&') {
            ++p;
        } else if (*p == '<' || *p == '\\') {
            const char* q = std::strchr(p + 1, *p == '<' ? '>' : '\\');
            // An unclosed tag or label stops the skipping and `p` stays on its opening character.
            if (q == nullptr) break;
            p = q + 1;
        } else {
            break;
        }
    }
    return p;
}

}  // namespace

int ProcessQuantiyDigitDefault(const std::string& run, std::string& out) {
    // A run that fails the number test is written unchanged behind the digit-string label.
    if (emorna_normalize_is_valid_digital(run.c_str(), 10) == 0) {
        out += kDigLabelDigStr;
        out += run;
        return 1;
    }
    std::string number = run;
    if (!number.empty() && number[0] == '-') {
        out += kFu;
        number.erase(0, 1);
    }
    // Zeros are trimmed only behind a decimal point, so "100" stays whole. "-3.50" gives 负 and
    // "3.5"; "2.00" shrinks to "2." and then to "2". The point itself ends the trimming loop.
    if (number.find('.') != std::string::npos) {
        while (number.back() == '0') number.pop_back();
        if (number.back() == '.') number.pop_back();
    }
    out += kDigLabelDigital;
    out += number;
    return 1;
}

// Splits the run at each '-' and '/', so `parts` has one entry more than there are separators,
// some possibly empty. The counts of both signs then choose the wording.
int ProcessQuantityDigit(const std::string& run, std::string& out) {
    std::vector<std::string> parts(1);
    int dashes = 0, slashes = 0;
    for (char c : run) {
        if (c == '-' || c == '/') {
            (c == '-' ? dashes : slashes)++;
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    std::string o;
    if (dashes == 0 && slashes == 0) {
        o = kDigLabelDigital + number_part(run);
    } else if (dashes == 1 && slashes == 0) {
        // A single dash is a range: "3-5" becomes 3到5, each number with its own label.
        o = kDigLabelDigital + number_part(parts[0]) + kDao + kDigLabelDigital + number_part(parts[1]);
    } else if (slashes == 1 && dashes == 0) {
        o = kDigLabelDigital + number_part(parts[0]);
        const std::string second = number_part(parts[1]);
        // With nothing after the slash, as in "5/", the slash is read 每 and the unit that the
        // caller appends completes the phrase.
        if (second.empty())
            o += kMei;
        else
            o += std::string(" ") + kDigLabelDigital + second;
    } else if (slashes > 1 && dashes == 0) {
        for (const auto& part : parts) o += std::string(kDigLabelDigital) + number_part(part) + " ";
    } else {
        // Several dashes, or dashes mixed with slashes, give the labelled numbers one after
        // another with no word between.
        for (const auto& part : parts) o += kDigLabelDigital + number_part(part);
    }
    out += o;
    return 1;
}

int ProcessUnit(const std::string& run, const char** source, std::string& out, int unit) {
    if (source == nullptr || *source == nullptr) return 0;
    if (unit < 0 || unit >= _g_pszMeasureUnitCount) {
        g2p_print("\nError! The index of unit is out of range");
        return 0;
    }
    const char* p = *source;
    // The cursor must stand exactly on the unit; unlike ProcessQuantity, no marks are skipped
    // here.
    if (std::strncmp(p, _g_pszMeasureUnit[unit], std::strlen(_g_pszMeasureUnit[unit])) != 0) return 0;
    std::string o;
    ProcessQuantityDigit(run, o);
    o += _g_pszMeasureUnitMeaning[unit];
    p += std::strlen(_g_pszMeasureUnit[unit]);
    // A slash before a digit is left in the text. Otherwise it turns into 每, and a unit right
    // behind it is read too, so "km/h" is taken whole if both parts are in the table. Letters that
    // form no known unit stay for the next pass.
    if (*p == '/' && !is_digit(p[1])) {
        o += kMei;
        ++p;
        if (is_letter(*p)) {
            const int next = unit_at(p);
            if (next >= 0) {
                o += _g_pszMeasureUnitMeaning[next];
                p += std::strlen(_g_pszMeasureUnit[next]);
            }
        }
    }
    // `out` and the cursor change only at this point, so the refusals above leave the caller's
    // state untouched.
    out += o;
    *source = p;
    return 1;
}

int ProcessQuantity(const std::string& run, const char** source, std::string& out, int word) {
    if (source == nullptr || *source == nullptr) return 0;
    if (word < 0 || word >= _g_pszQuantityNextWordCount) {
        g2p_print("\nError! The index of unit is out of range");
        return 0;
    }
    // Marks between number and measure word are passed over and don't reach `out`.
    const char* p = skip_marks(*source);
    const size_t len = std::strlen(_g_pszQuantityNextWord[word]);
    if (std::strncmp(p, _g_pszQuantityNextWord[word], len) != 0) return 0;
    std::string o;
    ProcessQuantityDigit(run, o);
    o += _g_pszQuantityNextWord[word];
    p += len;
    if (*p == '/') {
        // The slash means "per" only when a measure word or unit is found in the window behind it;
        // otherwise it becomes a blank.
        const bool measure = after(p + 1, YK_KW(_g_pszQuantityNextWord), 10) >= 0 ||
                             after(p + 1, YK_KW(_g_pszMeasureUnit), 10) >= 0;
        o += measure ? kMei : " ";
        ++p;
    }
    // Only the plus sign is consumed; the digits after it are tagged when the main loop reaches
    // them.
    if (*p == '+' && is_digit(p[1])) {
        o += kJia;
        ++p;
    }
    out += o;
    *source = p;
    return 1;
}

// Tries six contexts from the most specific to the loosest and stops at the first that fits. Each
// one builds its reading in the local `o` and moves the cursor only after writing, so the final 0
// leaves source and target as they were.
int QuantityMatch(const char* head, const char** source, DigitWriter* target) {
    if (!rule_args_ok(head, source, target)) return 0;
    const char* start = *source;
    if (!is_digit(*start)) {
        g2p_print("\nError! The first character of current text is not a digital!");
        return 0;
    }
    // A run beyond the limit is handled by its first 49 bytes, and `end` then lies inside the
    // longer run.
    const std::string run = collect(start, " ,-./:", kMatcherRunLimit, nullptr);
    const char* end = start + run.size();
    int dashes = 0, dots = 0;
    // Counting starts at 1 because the first byte is known to be a digit.
    for (size_t i = 1; i < run.size(); ++i) {
        dashes += run[i] == '-';
        dots += run[i] == '.';
    }
    std::string o;
    // 1. A measurement unit right after the run.
    const int unit = unit_at(end);
    if (unit >= 0) {
        const char* p = end;
        ProcessUnit(run, &p, o, unit);
        // Handles a range that repeats the unit: in "5kg-8kg" the dash after the first unit
        // becomes 至, and "8kg" is left for the next pass. A double dash is taken as one.
        if (*p == '-' && after(p + 1, YK_KW(_g_pszMeasureUnit), 10) == unit) {
            o += kZhi;
            p += p[1] == '-' ? 2 : 1;
        }
        target->put(o);
        *source = p;
        return 1;
    }
    // 2. A measure word.
    const int word = after(end, YK_KW(_g_pszQuantityNextWord), 0);
    if (word >= 0) {
        // The distance checks come first so that neither look-back reads before `head`.
        const bool slash_before = (start - head >= 1 && start[-1] == '/') || (start - head >= 2 && start[-2] == '/');
        const bool place_ok = start == head || (!slash_before && start != head + 1);
        // Allows one decimal point per number: "1.5-2.5" has one dash and two points, while a
        // single number may have one point.
        const bool shape_ok = (dashes == 1 && dots <= 2) || (dashes == 0 && dots <= 1);
        const bool ends_point = !run.empty() && run.back() == '.';
        const char* next = skip_marks(end);
        if (after(end, YK_KW(_g_pszSpecialUnit2), 0) < 0 && place_ok && *end != '/' &&
            before(head, start, YK_KW(_g_pszPhoneKeyWord), 0) < 0 &&
            after(end, YK_KW(_g_pszSportsScoreWord), 0) < 0 && shape_ok && !ends_point && is_high(*next) &&
            next[1] != '\0') {
            const char* p = end;
            // ProcessQuantity may still refuse when the word isn't directly behind the marks; `o`
            // is then still empty and the later cases get their turn.
            if (ProcessQuantity(run, &p, o, word)) {
                target->put(o);
                *source = p;
                return 1;
            }
        }
    }
    // 3. Per mille and per cent signs.
    if (after(end, YK_KW(_g_pszSpecialUnit), 0) >= 0) {
        const int sign = after(end, YK_KW(_g_pszSpecialUnit), 0);
        const char* at = word_at(end, _g_pszSpecialUnit[sign]);
        // The sign's reading goes ahead of the number, as Chinese puts 百分之 before the figure.
        o += _g_pszSpecailUnitMeaning[sign];
        ProcessQuantityDigit(run, o);
        target->put(o);
        *source = at != nullptr ? at + std::strlen(_g_pszSpecialUnit[sign]) : end;
        return 1;
    }
    // 4. A money sign just before the number, already copied to the target.
    for (int m = 0; m < _g_pszMoneySymbolCount; ++m) {
        const long len = static_cast<long>(std::strlen(_g_pszMoneySymbol[m]));
        if (start - head <= len) continue;
        // The sign begins a character: bytes across two characters are none (啊绮 is
        // B0 A1 E7 B2, and ＄ is A1 E7).
        const char* q = head;
        while (q < start - len - 1 && *q != '\0') q = TextTools::NextChar(q);
        const char* sign = nullptr;
        // Steps by whole characters from a boundary, since a bytewise search could match halves of
        // two neighbours.
        for (; q < end && *q != '\0'; q = TextTools::NextChar(q)) {
            if (std::strncmp(q, _g_pszMoneySymbol[m], static_cast<size_t>(len)) == 0) {
                sign = q;
                break;
            }
        }
        // The sign has to begin before the number; a match inside the run doesn't count.
        if (sign == nullptr || sign >= start) continue;
        // Take the sign back only when the target ends with exactly those source bytes.
        const size_t back = static_cast<size_t>(start - sign);
        const std::string_view written = target->written();
        // An earlier rule may have rewritten this stretch, and cutting by length alone would then
        // remove unrelated output. For ＄5 inside a sentence `back` is 2, and the bytes A1 E7 must
        // close the target before they are dropped and the reading is put after the number.
        if (written.size() < back || written.substr(written.size() - back) != std::string_view(sign, back)) continue;
        target->truncate(written.size() - back);
        ProcessQuantityDigit(run, o);
        o += _g_pszMoneySymbolMeaning[m];
        target->put(o);
        *source = end;
        return 1;
    }
    // 5. Quantity context.
    if (before(head, start, YK_KW(_g_pszQuantityPrevWord), 20) >= 0 && after(end, YK_KW(_g_pszPrice), 0) < 0 &&
        before(head, start, YK_KW(_g_pszPrice), 20) < 0 && *end != ']' &&
        before(head, start, YK_KW(_g_pszSpecialUnit2), 20) != 18 &&  // 送货
        after(end, YK_KW(_g_pszSpecailUnitMeaning), 1) < 0) {
        ProcessQuantityDigit(run, o);
        target->put(o);
        *source = end;
        return 1;
    }
    // 6. A money reading right after.
    if (after(end, YK_KW(_g_pszMoneySymbolMeaning), 0) >= 0) {
        // Only the number is written; the money word stays at the cursor and is copied by the main
        // loop, so it isn't doubled.
        ProcessQuantityDigit(run, o);
        target->put(o);
        *source = end;
        return 1;
    }
    return 0;
}
