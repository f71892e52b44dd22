// Digit runs that no keyword matcher took: plain runs and runs with separators.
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

// The order must match the string kSeps in collect_default, because a separator's place in that
// string is used as its index here.
enum Sep { kDash, kColon, kSlash, kDot, kTilde, kSepKinds };

// Positions are offsets into text, and since text copies the source byte for byte they are also
// offsets from the start in the source. The rules use this to hand back a place inside the run.
struct default_run {
    std::string text;
    int count[kSepKinds] = {};
    int pos[kSepKinds][5] = {};
    bool other = false;  // ",", "'" or a double quote
    int n(Sep s) const { return count[s]; }
    int p(Sep s, int k = 0) const { return pos[s][k]; }
    int size() const { return static_cast<int>(text.size()); }
    bool plain() const {
        for (int c : count)
            if (c != 0) return false;
        return !other;
    }
};

default_run collect_default(const char* start) {
    static const char kSeps[] = "-:/.~";
    default_run r;
    for (const char* q = start; *q != '\0'; ++q) {
        const char c = *q;
        // The loop ends at the terminating NUL before this search, which matters: strchr would
        // find a NUL at the end of kSeps and not return null.
        const char* sep = std::strchr(kSeps, c);
        if (is_digit(c)) {
            r.text.push_back(c);
            continue;
        }
        if (c == ',' || c == '\'' || c == '"') {
            r.other = true;
            r.text.push_back(c);
            continue;
        }
        if (sep == nullptr) break;
        const int kind = static_cast<int>(sep - kSeps);
        r.pos[kind][r.count[kind]] = static_cast<int>(r.text.size());
        r.text.push_back(c);
        // pos has 5 places for a kind, so collecting stops once one kind is full. The fifth
        // separator is kept: 1-2-3-4-5-6 gives the run 1-2-3-4-5- and leaves the 6 for later.
        if (++r.count[kind] == 5) break;
    }
    return r;
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!is_digit(c)) return false;
    return true;
}

bool in_table(const std::string& s, const char* const* table, int count) {
    for (int i = 0; i < count; ++i)
        if (s == table[i]) return true;
    return false;
}

std::string label(const char* kind, std::string_view digits) { return std::string(kind) + std::string(digits); }
std::string digital(std::string_view digits) { return label(kDigLabelDigital, digits); }
std::string telegram(std::string_view digits) { return label(kDigLabelTelegram, digits); }
std::string telyear(std::string_view digits) { return label(kDigLabelTelYear, digits); }
// The denominator comes first, as Chinese says it: 1/2 becomes 2, kFenZhi, 1.
std::string fraction(const std::string& a, const std::string& b) { return digital(b) + kFenZhi + digital(a); }

// Splits at every `c`.
std::vector<std::string> split(const std::string& s, char c) {
    // A separator starts a new part even when nothing follows, so n separators give n + 1 parts
    // and some may be empty. The rules index the parts on the strength of their separator counts.
    std::vector<std::string> parts(1);
    for (char x : s) {
        if (x == c)
            parts.emplace_back();
        else
            parts.back().push_back(x);
    }
    return parts;
}

// "h:mm" read as a clock time for the range forms: minutes "00" give 整.
std::string range_time(const std::string& t) {
    const size_t colon = t.find(':');
    const std::string h = t.substr(0, colon), m = colon == std::string::npos ? "" : t.substr(colon + 1);
    std::string o = digital(h) + kDian;
    if (m == "00")
        o += kZheng;
    else if (!m.empty())
        o += digital(m);
    return o;
}

// One clock field of the h:mm-h:mm form: one or two digits.
bool short_field(const std::string& s) { return all_digits(s) && s.size() <= 2; }

}  // namespace

// The patterns are anchored at both ends, so the whole run must have the shape. plain_rules passes
// digits alone, so from there just the 11-digit pattern and the five-digit one starting with 95 or
// 96 can match.
int isTelePhoneNumber(const std::string& run) {
    static const char* const kPatterns[] = {
        R"(^(0\d{2,3})(-)([1-9]\d{4,7})$)",
        R"(^(00\d{2,4})(-)([1-9]\d{4,7})$)",
        R"(^([1-9]\d{10})$)",
        R"(^(0\d{2,3})(-)([1-9]\d{4,7})(-|/)([1-9]\d{1,7})$)",
        R"(^(9[56][0-9]{3})$)",
        R"(^(400)-([0-9]{3})-([0-9]{4})$)",
        R"(^(400)-([0-9]{4})-([0-9]{3})$)",
    };
    for (const char* pattern : kPatterns)
        if (emorna_regex_normalize_match(pattern, run.c_str()) == 1) return 1;
    return 0;
}

int DigitStandardNameMatch(const std::string& run, std::string& out) {
    if (run != "802.11") return 0;
    out += "\xB0\xCB\xC1\xE3\xB6\xFE\xB5\xE3|\xE7\xDB\xE7\xDB";  // 八零二点|幺幺
    return 1;
}

namespace {

// Rules for a run of digits only; returns the source position after what was read.
const char* plain_rules(const char* head, const char* start, const default_run& r, const DigitWriter& target,
                        std::string& o) {
    // The rules are ordered and the first that fits returns, so moving one changes what later ones
    // see. The position handed back lies beyond a when a sign or unit behind the digits was spoken
    // too.
    const std::string& run = r.text;
    const int L = r.size();
    const char* a = start + L;
    // The characters before the number, NUL when two-byte: the second byte of one may
    // equal a letter or "|" (門 E9 54, 東 96 7C).
    const char prev = TextTools::CharBefore(head, start);
    const char prev2 = prev != '\0' ? TextTools::CharBefore(head, start - 1) : '\0';
    const bool operator_before = before(head, start, YK_KW(_g_pszOperator), 0) >= 0;
    // 1-2. Special dates and service numbers.
    if (in_table(run, YK_KW(_g_pszSpecialDate))) return o = telegram(run), a;
    // A service number must stand outside a formula: an operator, "*" or "=" on either side blocks
    // the rule, and so does a number at the very start of the text.
    if (after(a, YK_KW(_g_pszOperator), 0) < 0 && *a != '*' && start != head && prev != '=' && prev != '*' &&
        *a != '=' && !operator_before && in_table(run, YK_KW(_g_pszSpecialPhone)))
        return o = telegram(run), a;
    // 3. Right after a letter. The last written character is read whole: a two-byte one
    // may end in the byte of a letter (門 is E9 54).
    const std::string_view written = target.written();
    // This looks at the text already written, not at the source. After a letter the length
    // decides: A380 has three digits and takes the telegram label, A1000 has four and takes the
    // digital one.
    if (is_letter(TextTools::CharBefore(written.data(), written.data() + written.size())))
        return o = L < 4 ? telegram(run) : digital(run), a;
    // 4. Telephone shapes.
    if (isTelePhoneNumber(run)) return o = telegram(run), a;
    // 5. After "|-".
    if (prev2 == '|' && prev == '-') {
        if (a[0] == '|' && a[1] == '-') return o = telegram(run), a;
        if (before(head, start, YK_KW(_g_pszPhoneKeyWord), 15) == 0) return o = kZhuan + telegram(run), a;  // 热线
    }
    // 6. Years.
    if (L == 4 && run > "1800" && run <= "2050" && *a != '*' && *a != '=' && prev != '*' && prev != '=' &&
        !operator_before && after(a, YK_KW(_g_pszSpecialUnit2), 0) < 0)
        return o = telyear(run), a;
    // 7. Before a year word or 折.
    if (after(a, YK_KW(_g_pszDigYearPrevWord), 0) >= 0 || after(a, YK_KW(_g_pszPrice), 0) == 0)
        return o = telegram(run), a;
    // 8. 3x4.
    if (*a == 'x' || *a == 'X') return o = digital(run) + kChengYi, a + 1;
    // 9. Stock codes and eight digits.
    if ((L == 6 && (run.compare(0, 3, "600") == 0 || run.compare(0, 3, "000") == 0)) || L == 8)
        return o = telegram(run), a;
    // 10. After a letter and "-", or after "//".
    if (start - head >= 2 && ((prev == '-' && is_letter(prev2)) || (prev == '/' && prev2 == '/')))
        return o = telegram(run), a;
    // 11. 5+3; the sign is read here, so it is passed over.
    if (a[0] == '+' && is_digit(a[1])) return o = digital(run) + kJia, a + 1;
    if (a[0] == '.' && a[1] == 'H') return o = telegram(run) + kJia, a;
    // 12. Leading zero.
    if (L >= 2 && run[0] == '0') return o = telegram(run), a;
    // 13. 3cmx4.
    for (int u = 0; u < _g_pszMeasureUnitCount; ++u) {
        const size_t len = std::strlen(_g_pszMeasureUnit[u]);
        // The first unit that is a prefix of what follows ends the search, with or without an x
        // behind it, so a short entry hides a longer one placed after it. In 3cmx4 reading goes on
        // at the 4.
        if (std::strncmp(a, _g_pszMeasureUnit[u], len) == 0) {
            if (a[len] == 'x') return o = digital(run) + _g_pszMeasureUnitMeaning[u] + kChengYi, a + len + 1;
            break;
        }
    }
    // 14. Right after a telephone word.
    if (before(head, start, YK_KW(_g_pszPhoneKeyWord), 1) >= 0) return o = telegram(run), a;
    // 15. Looking on over blanks, "*" and ":".
    std::string look;
    // look drops blanks while q keeps its place in the source, so q is the position to return. A
    // colon touching the digits would have made this a separator run; here it comes later, as in
    // "10 :30".
    int colons = 0, stars = 0;
    const char* q = start;
    for (; *q != '\0'; ++q) {
        if (is_digit(*q)) {
            look.push_back(*q);
        } else if (*q == ' ') {
        } else if (*q == ':' && colons < 4) {
            ++colons;
            look.push_back(*q);
        } else if (*q == '*' && stars < 4) {
            ++stars;
            look.push_back(*q);
        } else {
            break;
        }
    }
    if ((look[0] == '0' || look[0] == '1') && colons == 1 && start != head && prev != '#') {
        const size_t colon = look.find(':');
        const std::string rest = look.substr(colon + 1);
        if (rest == "0") return o = digital(look.substr(0, colon)) + kBi + digital("0"), q;
        if (!(rest.empty() || rest[0] > '5')) {
            std::string t;
            if (ProcessDateTime(look, q, t)) return o = t, q;
        }
    } else if (stars == 2 && colons == 0) {
        const size_t s1 = look.find('*'), s2 = look.find('*', s1 + 1);
        const std::string year = look.substr(0, 4);
        // In 2008*5*12 the stars are at 4 and 6, so the month is the 1 character from offset 5 and
        // the day follows offset 6. A second star at 7 leaves room for a two-digit month.
        if (s1 == 4 && (s2 == 6 || s2 == 7) && look.size() - s2 - 1 <= 3 && year >= "1900" && year <= "2050") {
            std::string t;
            if (ProcessDate_YYYYMMDD(look.substr(0, 4), look.substr(5, s2 - 5), look.substr(s2 + 1), t))
                return o = t, q;
        }
    }
    // 16. Fallback.
    ProcessQuantiyDigitDefault(run, o);
    return a;
}

// Rules for a run with separators; returns the source position after what was read.
const char* separator_rules(const char* head, const char* start, const default_run& r, std::string& o) {
    const std::string& run = r.text;
    const int L = r.size();
    const char* a = start + L;
    // A rule that reads part of the run returns at(i), so the next call can start inside the run
    // and tag the rest; a covers the whole run.
    auto at = [&](int i) { return start + i; };
    const int D = r.n(kDash), C = r.n(kColon), S = r.n(kSlash), P = r.n(kDot), T = r.n(kTilde);
    // 1-2.
    if (P >= 1 && in_table(run, YK_KW(_g_pszSpecialDate))) {
        std::string t = run;
        t.erase(static_cast<size_t>(r.p(kDot)), 1);
        return o = telegram(t), a;
    }
    if (DigitStandardNameMatch(run, o)) return a;
    // 3. A number ending in a point before a mark or a character.
    if (P == 1 && r.p(kDot) > 0 && is_digit(run[r.p(kDot) - 1]) && !is_digit(a[r.p(kDot) + 1 - L])) {
        const char* q = a;
        while (*q == ' ') ++q;
        // Only the number and its point are read here: what follows the point inside the
        // run ("-2" in 12.-2, a closing quote) is tagged again rather than dropped.
        if (*q == '*' || *q == '<' || *q == '|' || (is_high(*q) && q[1] != '\0'))
            return o = digital(digits_of(run.substr(0, static_cast<size_t>(r.p(kDot))))),
                   at(r.p(kDot) + 1);
    }
    // 4. Telephone numbers with "-".
    if (D >= 1 && C == 0 && S == 0 && P == 0 && T == 0 && !r.other) {
        const int p1 = r.p(kDash);
        const std::string first = run.substr(0, static_cast<size_t>(p1));
        // With 8 digits in front, L below 14 leaves at most 4 characters after the dash, and so
        // does L below 13 with 7 digits. That part is an extension, spoken after kZhuan.
        if (all_digits(first) && ((p1 == 8 && L < 14) || (p1 == 7 && L < 13)))
            return o = telegram(first) + kZhuan + telegram(run.substr(static_cast<size_t>(p1) + 1)), a;
        if (D == 2) {
            // m is the distance between the dashes, one more than the digits between them, so 8 or
            // 9 means 7 or 8 digits. A date such as 2008-10-12 has m = 3, fits neither test and
            // reaches rule 7.
            const int p2 = r.p(kDash, 1), m = p2 - p1;
            if ((p1 <= 4 && (m == 8 || m == 9)) || (p1 >= 3 && m >= 4)) {
                o = telegram(first) + telegram(run.substr(static_cast<size_t>(p1) + 1, static_cast<size_t>(m)));
                // The middle part was taken with its closing dash, so the last group can follow
                // without a label: 400-123-4567 goes out as 400 and 123-4567. For an extension,
                // kZhuan and a new label come between.
                const bool no_extension = (first[0] == '0' && p2 <= 9) || first.compare(0, 3, "400") == 0 ||
                                          first.compare(0, 3, "800") == 0;
                const std::string last = run.substr(static_cast<size_t>(p2) + 1);
                o += no_extension ? last : kZhuan + telegram(last);
                return a;
            }
        }
        if (D == 1 && p1 <= 4 && (L - p1 - 1 == 7 || L - p1 - 1 == 8) &&
            all_digits(run.substr(static_cast<size_t>(p1) + 1)))
            return o = telegram(first) + telegram(run.substr(static_cast<size_t>(p1) + 1)), a;
    }
    // 5. Scores and small ranges.
    if (D == 1 && r.p(kDash) <= 4 && !r.other && C == 0 && T == 0 && S == 0 && P == 0) {
        const int p1 = r.p(kDash);
        const std::string x = run.substr(0, static_cast<size_t>(p1)), y = run.substr(static_cast<size_t>(p1) + 1);
        // Two single digits are joined with kBi whatever follows, as in 3-2. With up to three
        // digits the words after decide: a quantity word or 方 makes 10-20 a range with kDao.
        if (x.size() == 1 && y.size() == 1) return o = digital(x) + kBi + digital(y), a;
        if (x.size() >= 1 && x.size() <= 3 && y.size() >= 1 && y.size() <= 3) {
            const bool to = after(a, YK_KW(_g_pszQuantityNextWord), 0) >= 0 ||
                            after(a, YK_KW(_g_pszSpecialUnit2), 2) == 12;  // 方
            return o = digital(x) + (to ? kDao : kBi) + digital(y), a;
        }
    }
    // 6. Before 方.
    if (after(a, YK_KW(_g_pszSpecialUnit2), 2) == 12) {
        // A closing "/" is spoken last as kMei, so it is removed before the split. With D above 0
        // the find below cannot fail; 10-20 gives 10, kDao, 20.
        std::string body = run;
        const bool per = !body.empty() && body.back() == '/';
        if (per) body.pop_back();
        if (D == 0) {
            o = digital(body);
        } else {
            const size_t d = body.find('-');
            o = digital(body.substr(0, d)) + kDao + digital(body.substr(d + 1));
        }
        if (per) o += kMei;
        return a;
    }
    // 7. YYYY-MM-DD.
    if (D == 2 && C == 0 && S == 0 && T == 0 && !r.other && r.p(kDash) == 4 && r.p(kDash, 1) <= 7 &&
        L - r.p(kDash, 1) - 1 <= 3) {
        std::string t;
        if (ProcessDateTime(run, a, t)) return o = t, a;
    }
    // 8. 2008-2012.
    if (L == 9 && D == 1 && r.p(kDash) == 4 && T == 0 && C == 0 && S == 0 && P == 0 && !r.other) {
        const std::string x = run.substr(0, 4), y = run.substr(5);
        if (x > "1000" && x < "2050" && y > "1000" && y < "2050") return o = telyear(x) + kZhi + telyear(y), a;
    }
    // 9. Points.
    if (P >= 2 && D + T <= 1 && !r.other) {
        const auto parts = split(run, '.');
        // a. Addresses.
        if (P == 3 && D == 0 && T == 0 && parts[0].size() <= 3 && parts[1].size() <= 3 &&
            (C == 0 || (C == 1 && S > 0))) {
            std::string fourth = parts[3];
            const char* end = a;
            if (S > 0) {
                const size_t slash = fourth.find('/');
                if (slash != std::string::npos) {
                    // The fourth part stops at a slash, and reading goes on from the slash itself.
                    // With the third point at offset 5 and 4/5 as fourth part, slash is 1 and the
                    // place is 5 + 1 + 1 = 7.
                    end = at(r.p(kDot, 2) + 1 + static_cast<int>(slash));
                    fourth = fourth.substr(0, slash);
                }
            }
            o = telegram(parts[0]) + kDian + telegram(parts[1]) + kDian + telegram(parts[2]) + kDian + telegram(fourth);
            return end;
        }
        if (C == 0 && D == 0 && T == 0) {
            // b.
            if (P == 2 && S == 0 && parts[0].size() <= 3 && parts[1].size() == 3)
                return o = std::string(kDian) + telegram(parts[0]) + kDian + telegram(parts[1]) + kDian +
                           telegram(parts[2]),
                       a;
            // c.
            if (P == 2 && S == 0 && parts[0].size() <= 2 && parts[1].size() <= 2 &&
                (parts[2].size() == 2 || parts[2].size() == 4)) {
                // A two-digit last part makes the first part the year, so 08.5.12 is year 08,
                // month 5, day 12; with four digits the last part is the year, as in 5.12.2008.
                std::string t;
                if (ProcessDate_YYYYMMDD(parts[0], parts[1], parts[2], t)) return o = t, a;
            }
        }
        // d. YYYY.MM.DD, and two of them joined by "-" or "~".
        if (C == 0 && S == 0) {
            const bool one_date = P == 2 && D == 0 && T == 0 && r.p(kDot) == 4 && r.p(kDot, 1) < 8 &&
                                  L - r.p(kDot, 1) - 1 <= 3;
            bool two_dates = false;
            if (P == 4 && D + T == 1) {
                // The third point at j + 5 leaves four digits for the second year, and the fourth
                // before j + 9 at most two for its month. In 2008.5.1-2008.6.1, j is 8 and these
                // points are at 13 and 15.
                const int j = D == 1 ? r.p(kDash) : r.p(kTilde);
                two_dates = r.p(kDot) == 4 && r.p(kDot, 1) < 8 && r.p(kDot, 1) < j && j < r.p(kDot, 2) &&
                            r.p(kDot, 2) == j + 5 && r.p(kDot, 3) < j + 9;
            }
            if (one_date || two_dates) {
                std::string t;
                if (ProcessDateTime(run, a, t)) return o = t, a;
            }
        }
        // c, last part: read up to the first point; the rest is tagged again.
        if (C == 0 && D == 0 && T == 0) {
            const int dot = r.p(kDot);
            return o = digital(digits_of(run.substr(0, static_cast<size_t>(dot)))) + kDian, at(dot + 1);
        }
    }
    // 10. Colons.
    if (C >= 1 && !r.other && S == 0) {
        const bool price_before = before(head, start, YK_KW(_g_pszPrice), 20) >= 0;
        const int c1 = r.p(kColon);
        const std::string x = run.substr(0, static_cast<size_t>(c1));
        if (C == 1 && T == 0 && D == 0 && P == 0) {
            const std::string y = run.substr(static_cast<size_t>(c1) + 1);
            if (all_digits(x) && all_digits(y) && x.size() <= 3 && y.size() <= 3) {
                // This is a rough filter; ProcessDateTime checks the exact hours. 3:2 fails here
                // for its one-digit second part, 25:30 passes but is refused there unless a
                // quantity word follows. What is refused is read with kBi.
                const bool clock = y.size() == 2 && y[0] <= '5' && (x.size() == 1 || (x.size() == 2 && x[0] <= '2'));
                std::string t;
                if (clock && !price_before && ProcessDateTime(run, a, t)) return o = t, a;
                return o = digital(x) + kBi + digital(y), a;
            }
        }
        if (C == 2 && D == 1 && T == 0 && P == 0) {
            const int d = r.p(kDash);
            const std::string t1 = run.substr(0, static_cast<size_t>(d)), t2 = run.substr(static_cast<size_t>(d) + 1);
            const size_t k1 = t1.find(':'), k2 = t2.find(':');
            if (k1 != std::string::npos && k2 != std::string::npos) {
                const std::string h1 = t1.substr(0, k1), m1 = t1.substr(k1 + 1), h2 = t2.substr(0, k2),
                                  m2 = t2.substr(k2 + 1);
                if (short_field(h1) && short_field(m1) && short_field(h2) && short_field(m2) && h1[0] <= '2' &&
                    h2[0] <= '2' && m1[0] <= '5' && m2[0] <= '5') {
                    // Minutes "00" are not read at all: no digits and no label.
                    o = digital(h1) + kDian + (m1 == "00" ? "" : digital(m1)) + kDao + digital(h2) + kDian +
                        (m2 == "00" ? "" : digital(m2));
                    return a;
                }
            }
        }
        if (C == 2 && D == 0 && T == 0 && P == 0 && !price_before) {
            const int c2 = r.p(kColon, 1);
            const std::string h = x, m = run.substr(static_cast<size_t>(c1) + 1, static_cast<size_t>(c2 - c1 - 1)),
                              s = run.substr(static_cast<size_t>(c2) + 1);
            std::string t;
            if (!h.empty() && m.size() <= 2 && s.size() <= 3 && ProcessTime_HHMMSS(h, m, s, false, t))
                return o = t, a;
        }
        // What no time form took is read up to the first colon and the rest is left for the next
        // call: 1:100:3 gives 1 and kBi, and 100:3 comes again as a run of its own.
        if (D == 0 && (T == 0 || price_before)) return o = digital(digits_of(x)) + kBi, at(c1 + 1);
        if (C == 1 && T == 1 && D == 0 && P == 0 && c1 < r.p(kTilde)) {
            const int t = r.p(kTilde);
            return o = range_time(run.substr(0, static_cast<size_t>(t))) + kZhi, at(t + 1);
        }
        if (C == 2 && P == 0 && ((T == 1 && D == 0) || (D == 2 && T == 0))) {
            // With a tilde both halves meet at j. With two dashes, as in 10:30--11:45, first_end
            // is 5 and j is 6, so both dashes fall out between the times, and kDao joins them in
            // place of kZhi.
            const int j = T == 1 ? r.p(kTilde) : r.p(kDash, 1);
            const int first_end = T == 1 ? j : r.p(kDash);
            const std::string t1 = run.substr(0, static_cast<size_t>(first_end)),
                              t2 = run.substr(static_cast<size_t>(j) + 1);
            if (t1.find(':') != std::string::npos && t2.find(':') != std::string::npos && t1.find('-') == std::string::npos)
                return o = range_time(t1) + (T == 1 ? kZhi : kDao) + range_time(t2), a;
        }
    }
    // 11. Tilde ranges.
    if (T == 1 && C == 0 && S == 0 && !r.other) {
        const int t = r.p(kTilde);
        const std::string x = run.substr(0, static_cast<size_t>(t));
        std::string y = run.substr(static_cast<size_t>(t) + 1);
        const bool minus = !y.empty() && y[0] == '-';
        if (minus) y.erase(0, 1);
        auto second = [&](const std::string& s) { return s.empty() ? std::string() : digital(s); };
        const int sign = after(a, YK_KW(_g_pszSpecialUnit), 0);
        if (sign >= 0) {
            // The sign stands once after the range but its reading comes before both numbers: with
            // a reading R, 5~10 gives R, 5, kZhi, R, 10. The sign itself is then passed over so
            // that it is not spoken again.
            const std::string reading = _g_pszSpecailUnitMeaning[sign];
            const char* s = word_at(a, _g_pszSpecialUnit[sign]);
            o = reading + digital(x) + kZhi + reading + second(y);
            return s != nullptr ? s + std::strlen(_g_pszSpecialUnit[sign]) : a;
        }
        const int percent = after(a, YK_KW(_g_pszSpecailUnitMeaning), 0);
        if (percent >= 0 && before(head, start, YK_KW(_g_pszSpecailUnitMeaning), 0) < 0)
            return o = _g_pszSpecailUnitMeaning[percent] + digital(x) + kZhi, at(t + 1);
        if (const int w = after(a, YK_KW(_g_pszWeatherWord), 0); w >= 0) {
            o = digital(x) + kDao + (minus ? kLingXia : "") + second(y) + kSheShiDu;
            // The search looks past blanks, marks and tags, so the word is passed over where
            // it stands: two bytes from the run could cut it in two. A byte between the run
            // and the word is kept and tagged on its own.
            const char* word = word_at(a, _g_pszWeatherWord[w]);
            return word != nullptr ? word + 2 : a;
        }
        if (after(a, YK_KW(_g_pszMeasureUnitMeaning), 0) >= 0) return o = digital(x) + kZhi + second(y), a;
        // Before a unit sign the second number is left to the next call, which finds number and
        // unit together. A minus after the tilde stays with it, since reading goes on at t + 1.
        if (after(a, YK_KW(_g_pszMeasureUnit), 0) >= 0) return o = digital(x) + kZhi, at(t + 1);
        if (after(a, YK_KW(_g_pszEr2LiangPreKeyWords), 0) >= 0) return o = digital(x) + kDao, at(t + 1);
        return o = digital(x) + kDao + (minus ? kFu : "") + second(y), a;
    }
    // 12. One "/".
    if (S == 1 && D == 0 && T == 0 && !r.other) {
        const int s = r.p(kSlash);
        const std::string x = run.substr(0, static_cast<size_t>(s)), y = run.substr(static_cast<size_t>(s) + 1);
        if (!x.empty() && is_digit(x.back()) && !y.empty() && is_digit(y[0])) {
            const bool word_after = after(a, YK_KW(_g_pszQuantityNextWord), 0) >= 0 ||
                                    after(a, YK_KW(_g_pszMeasureUnit), 0) >= 0 ||
                                    after(a, YK_KW(_g_pszSpecialUnit2), 0) >= 0;
            // With a counting word or unit behind the run, 24/36 is read as two numbers, the
            // second on the next call, while a single first digit still makes a fraction: 1/12
            // gives 12, kFenZhi, 1.
            if (word_after && y.size() >= 2) {
                if (x.size() >= 2) return o = digital(x), at(s + 1);
                return o = fraction(x, y), a;
            }
            // Two digits on both sides may be day and month: for 25/12, ProcessDate_MMDD gets 12
            // and 25 and gives month 12, day 25. In 10/25 the 25 is no month, so it becomes a
            // fraction.
            if (x.size() == 2 && x <= "31" && L == 5) {
                if (y > "12") return o = fraction(x, y), a;
                std::string t;
                if (ProcessDate_MMDD(y, x, t)) return o = t, a;
            }
            // 3/4 is a fraction, but a smaller second digit is not taken as one: 5/2 gives 5 and 2
            // with no word between.
            if (x.size() == 1 && y.size() == 1) return o = y < x ? digital(x) + digital(y) : fraction(x, y), a;
            if (x.size() <= y.size() && !(x.size() == 2 && L == 4)) return o = fraction(x, y), a;
        }
        if (C == 0 && after(a, YK_KW(_g_pszQuantityNextWord), 0) >= 0 && after(a, YK_KW(_g_pszSpecialUnit2), 0) < 0)
            return o = digital(x) + kMei, at(s + 1);
    }
    // 13. Two "/".
    if (S == 2 && C == 0 && D == 0 && !r.other) {
        const int s1 = r.p(kSlash), s2 = r.p(kSlash, 1);
        if (s1 == 4 && s2 - s1 <= 4 && L - s2 - 1 <= 3 && T == 0) {
            // A closing slash leaves year and month alone: in 2008/5/ s2 is 6, so the month is 6 -
            // 5 = 1 character from offset 5.
            if (s2 == L - 1) return o = telyear(run.substr(0, 4)) + digital(run.substr(5, static_cast<size_t>(s2 - 5))), a;
            std::string t;
            if (ProcessDateTime(run, a, t)) return o = t, a;
        }
        const auto parts = split(run, '/');
        if (s1 <= 2 && P == 0 && parts[1].size() <= 2 && (parts[2].size() == 2 || parts[2].size() == 4)) {
            std::string t;
            if (ProcessDate_YYYYMMDD(parts[0], parts[1], parts[2], t)) return o = t, a;
        }
    }
    // 14. 0700.HK.
    // The byte left out is the point of the code; a digit there is part of the number.
    if (a[0] == 'H' && a[1] == 'K')
        return o = telegram(is_digit(run.back()) ? run : run.substr(0, run.size() - 1)), a;
    // 15. Leading zero.
    if (run[0] == '0' && C == 0 && T == 0 && !r.other && P <= 1) {
        if (P == 0) return o = telegram(run), a;
        // With a point at offset 3 or later the run is read like a code: 0755.12 gives 0755,
        // kDian, 12. An earlier point, as in 0.5, leaves the run to the fallback.
        if (r.p(kDot) >= 3) {
            // The digits after the point get a label of their own so they are read too.
            const std::string rest = run.substr(static_cast<size_t>(r.p(kDot)) + 1);
            o = telegram(run.substr(0, static_cast<size_t>(r.p(kDot)))) + kDian;
            if (!rest.empty()) o += telegram(rest);
            return a;
        }
    }
    // 16. 1990-95.
    if (D == 1 && r.p(kDash) == 4 && T == 0 && C == 0 && S == 0 && P == 0 && !r.other) {
        // The second part keeps its short form: 1990-95 gives 1990 and 95, both under the year
        // label. Pairs of full years within the bounds of rule 8 were taken there.
        const std::string x = run.substr(0, 4);
        if (x > "1900" && x < "2050") return o = telyear(x) + kZhi + telyear(run.substr(5)), a;
    }
    // 17. Fallback.
    ProcessQuantiyDigitDefault(run, o);
    return a;
}

}  // namespace

int DefaultDigitProcess(const char* head, const char** source, DigitWriter* target) {
    // Returns 0 for refused arguments or a first character that is no digit, and 1 otherwise. The
    // source moves to where the rules stopped, which may be inside the run or past it.
    if (!rule_args_ok(head, source, target)) return 0;
    const char* start = *source;
    if (!is_digit(*start)) return 0;
    const default_run r = collect_default(start);
    // o has to start empty, because some of the rules append to it.
    std::string o;
    const char* next = r.plain() ? plain_rules(head, start, r, *target, o) : separator_rules(head, start, r, o);
    target->put(o);
    *source = next;
    return 1;
}
