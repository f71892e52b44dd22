// Dates, times and years.
#include <cstring>
#include <string>
#include <vector>

#include "g2p/chinese/numbers/digit_rules.h"
#include "g2p/chinese/numbers/number_keywords.h"
#include "g2p/chinese/numbers/window_search.h"
#include "g2p/g2p_message.h"

using namespace digit_rules;
using namespace digit_words;

namespace {

bool all_digits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!is_digit(c)) return false;
    return true;
}

// One digit, or two digits below `limit` (compared as text).
bool below(const std::string& s, const char* limit) {
    if (!all_digits(s)) return false;
    if (s.size() == 1) return true;
    // Texts of equal length sort like their numbers, so the limit is the first value refused: with
    // "13", "09" and "12" pass and "13" fails.
    return s.size() == 2 && s < limit;
}
bool is_month(const std::string& s) { return below(s, "13"); }
bool is_day(const std::string& s) { return below(s, "32"); }
// Days 13 to 31 cannot be months, so a first field in this range shows day-first order. Leaving
// out 1 to 12 keeps 05 and 06 as month 05, day 06.
bool is_late_day(const std::string& s) { return all_digits(s) && s.size() == 2 && s >= "13" && s <= "31"; }

void put_label(std::string& out, const char* label, const std::string& digits) {
    out += label;
    out += digits;
}

// The output order is year, month, day, so callers sort their fields first. A null year or day
// drops that number together with its unit word.
void put_date(std::string& out, const std::string* year, const std::string& month, const std::string* day) {
    if (year != nullptr) {
        put_label(out, kDigLabelTelYear, *year);
        out += kNian;
    }
    put_label(out, kDigLabelDigital, month);
    out += kYue;
    if (day != nullptr) {
        put_label(out, kDigLabelDigital, *day);
        out += kRi;
    }
}

// Time fields: one or two digits, within the clock's range unless it is a quantity.
bool time_field(const std::string& s, const char* limit, bool quantity) {
    if (!all_digits(s) || s.size() > 2) return false;
    // The limit itself is allowed here: hour 24 and minute 59 pass. One digit skips the comparison
    // because "7" <= "24" is false as text. A quantity has no limit, so 30:75 can be a length of
    // time.
    return quantity || s.size() == 1 || s <= limit;
}

// Minutes or seconds that are not zero: 10 and above as they are, 1 to 9 after 零.
void put_sixty(std::string& out, const std::string& s) {
    // The field must hold one or two digits and not be zero; the time methods test for zero before
    // they call. "05" and "5" both come out as kLing and 5.
    if (std::stoi(s) >= 10) {
        put_label(out, kDigLabelDigital, s);
    } else {
        out += kLing;
        put_label(out, kDigLabelDigital, s.substr(s.size() - 1));
    }
}

struct date_fields {
    std::vector<std::string> fields;
    int colon = 0, dash = 0, slash = 0, dot = 0, tilde = 0, blank = 0, quote1 = 0, quote2 = 0;
};

// Splits a run into fields; false when a separator is not followed by a digit.
bool split_fields(const std::string& run, date_fields& f) {
    std::string field;
    bool pending = false;  // a separator waits for its digits
    for (size_t i = 0; i < run.size(); ++i) {
        const char c = run[i];
        const bool quote = c == '\'' || c == '"';
        // A blank separates fields where digits touch it on both sides, as between date and time
        // in "2008-5-1 8:30". Other blanks are dropped further down, so "2008- 5" still gives 2008
        // and 5 with one dash.
        const bool between_digits = c == ' ' && i > 0 && is_digit(run[i - 1]) && i + 1 < run.size() && is_digit(run[i + 1]);
        if (c == ':' || c == '-' || c == '/' || c == '.' || c == '~' || quote || between_digits) {
            switch (c) {
                case ':': ++f.colon; break;
                case '-': ++f.dash; break;
                case '/': ++f.slash; break;
                case '.': ++f.dot; break;
                case '~': ++f.tilde; break;
                case '\'': ++f.quote1; break;
                case '"': ++f.quote2; break;
                default: ++f.blank; break;
            }
            // Two separators in a row, as in "2008--5", refuse the whole run. Quotes do not set
            // pending, so a run may end in one.
            if (pending) return false;
            if (!field.empty()) f.fields.push_back(field);
            field.clear();
            if (quote && i + 1 == run.size()) continue;  // a closing quote opens no field
            if (!quote) pending = true;
            continue;
        }
        if (c == ' ') continue;
        field.push_back(c);
        pending = false;
    }
    if (pending) return false;
    if (!field.empty()) f.fields.push_back(field);
    return true;
}

std::vector<std::string> slice(const std::vector<std::string>& v, size_t from, size_t to) {
    return {v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(to)};
}

}  // namespace

int ProcessDate_YYYYMMDD(const std::string& f1, const std::string& f2, const std::string& f3, std::string& out) {
    if (!all_digits(f1) || !all_digits(f2) || !all_digits(f3)) return 0;
    // The length of the third field tells where the year is: first in "2008", "5", "12", last in
    // "5", "12", "2008". Nothing is written before the fields have passed, so a return of 0 leaves
    // out as it was.
    if (f3.size() < 4) {
        if (!is_month(f2) || !is_day(f3)) return 0;
        put_date(out, &f1, f2, &f3);
        return 1;
    }
    if (f1.size() > 2) return 0;
    if (is_month(f1) && is_day(f2)) {
        put_date(out, &f3, f1, &f2);
        return 1;
    }
    if (is_late_day(f1) && is_month(f2)) {
        put_date(out, &f3, f2, &f1);
        return 1;
    }
    return 0;
}

int ProcessDate_YYYYMM(const std::string& f1, const std::string& f2, std::string& out) {
    if (!all_digits(f1) || !all_digits(f2)) return 0;
    if (f2.size() < 4) {
        if (!is_month(f2)) return 0;
        put_date(out, &f1, f2, nullptr);
        return 1;
    }
    if (!is_month(f1)) return 0;
    put_date(out, &f2, f1, nullptr);
    return 1;
}

int ProcessDate_MMDD(const std::string& f1, const std::string& f2, std::string& out) {
    if (is_month(f1) && is_day(f2)) {
        put_date(out, nullptr, f1, &f2);
        return 1;
    }
    if (is_late_day(f1) && is_month(f2)) {
        put_date(out, nullptr, f2, &f1);
        return 1;
    }
    return 0;
}

int ProcessDate(const std::vector<std::string>& fields, std::string& out) {
    if (fields.size() == 3) return ProcessDate_YYYYMMDD(fields[0], fields[1], fields[2], out);
    // Month and day get the pairs that the year and month reading refused: 5 and 20 fail there
    // because 20 is no month, then give month 5, day 20. A refused reading writes nothing, so both
    // can share out.
    if (fields.size() == 2)
        return ProcessDate_YYYYMM(fields[0], fields[1], out) || ProcessDate_MMDD(fields[0], fields[1], out);
    return 0;
}

int ProcessTime_HHMM(const std::string& hours, const std::string& minutes, bool quantity, std::string& out) {
    if (!time_field(hours, "24", quantity) || !time_field(minutes, "59", quantity)) return 0;
    put_label(out, kDigLabelDigital, hours);
    // A quantity turns the clock reading into a length of time, so 8:05 has kXiaoShi after the 8
    // in place of kDian. Minutes of zero become kZheng; 05 becomes kLing and 5.
    out += quantity ? kXiaoShi : kDian;
    if (std::stoi(minutes) == 0)
        out += kZheng;
    else
        put_sixty(out, minutes);
    return 1;
}

int ProcessTime_HHMMSS(const std::string& hours, const std::string& minutes, const std::string& seconds,
                       bool quantity, std::string& out) {
    if (!time_field(hours, "24", quantity) || !time_field(minutes, "59", quantity) ||
        !time_field(seconds, "59", quantity))
        return 0;
    put_label(out, kDigLabelDigital, hours);
    out += quantity ? kXiaoShi : kDian;
    const int m = std::stoi(minutes), s = std::stoi(seconds);
    if (m == 0 && s == 0) {
        out += kZheng;
        return 1;
    }
    // When the minutes are zero here the seconds are not, so the minutes are still spoken: 8:00:05
    // gives 8, kDian, kLing, kFenTag, kLing, 5, kMiao.
    if (m == 0)
        out += kLing;
    else
        put_sixty(out, minutes);
    out += kFenTag;
    if (s == 0)
        out += kZheng;
    else
        put_sixty(out, seconds);
    out += kMiao;
    return 1;
}

int ProcessTime(const std::vector<std::string>& fields, bool quantity, std::string& out) {
    if (fields.size() == 3) return ProcessTime_HHMMSS(fields[0], fields[1], fields[2], quantity, out);
    if (fields.size() == 2) return ProcessTime_HHMM(fields[0], fields[1], quantity, out);
    return 0;
}

// The form is found in steps. Pure colon times and pure dates are tried at once; the rest goes on
// to joined times, date plus time, date ranges and quoted times. A form is built in local strings,
// so a return of 0 leaves out unchanged.
int ProcessDateTime(const std::string& run, const char* after_run, std::string& out) {
    date_fields f;
    if (!split_fields(run, f)) return 0;
    const auto& v = f.fields;
    const int n = static_cast<int>(v.size());
    const bool quantity = after(after_run, YK_KW(_g_pszQuantityNextWord), 5) >= 0;
    // The combined forms take the run only when every part wrote.
    auto two_parts = [&](size_t split, bool time, std::string& o) {
        std::string first, second;
        const int a = time ? ProcessTime(slice(v, 0, split), quantity, first) : ProcessDate(slice(v, 0, split), first);
        const int b = time ? ProcessTime(slice(v, split, v.size()), quantity, second)
                           : ProcessDate(slice(v, split, v.size()), second);
        if (a == 0 || b == 0) return 0;
        o += first + kZhi + " " + second;
        return 1;
    };
    if (n < 2) return 0;
    const int c = f.colon, h = f.dash, s = f.slash, d = f.dot, t = f.tilde, b = f.blank;
    enum { kRange, kSix, kSeven, kTen } step = kSix;
    bool range = false;
    if (n == c + 1 && (c == 1 || c == 2) && h == 0 && d == 0 && s == 0 && t == 0) {
        std::string o;
        if (ProcessTime(v, quantity, o)) {
            out += o;
            return 1;
        }
        step = kSix;
    } else if (n > 3) {
        if (n > 12) return 0;
        range = h == 1 || t == 1;
        step = range ? kRange : kSix;
    } else {
        const int kinds = (c > 0) + (h > 0) + (s > 0) + (d > 0) + (t > 0) + (b > 0) + (f.quote1 > 0) + (f.quote2 > 0);
        if (kinds == 1 && (h > 0 || s > 0 || d > 0)) {
            std::string o;
            if (ProcessDate(v, o)) {
                out += o;
                return 1;
            }
            range = t == 1 || h == 1;
            step = range ? kRange : (c != 0 && b != 0 ? kSeven : kTen);
        } else {
            range = h == 1 || t == 1;
            step = range ? kRange : kSix;
        }
    }
    bool date_range = false;
    if (step == kRange) {
        if (n == c + 2) {
            // One joiner between two colon times gives two fields more than colons: 8:30-9:45 has
            // 4 fields and 2 colons, and 4 / 2 splits it into 8:30 and 9:45.
            if (c > 0) return two_parts(static_cast<size_t>(n / 2), true, out);
            if (n > 6 || d < 2) return 0;
            date_range = true;
        } else {
            step = kSix;
        }
    }
    if (!date_range) {
        if (step == kSix) {
            if (n > 6) return 0;
            step = c != 0 && b != 0 ? kSeven : kTen;
            if (step == kTen && d >= 2 && range) date_range = true;
        }
        if (step == kSeven) {
            // With one blank, blank and colons together equal the number of time fields. In
            // "2008-5-1 8:30" b and c are 1, so tn is 2; with 2 dashes, 2 + 2 + 1 matches the 5
            // fields, of which the first 3 are the date.
            const int tn = b + c;
            const bool fits = (s > 0 && n == tn + s + 1) || (d == 0 && h > 0 && n == tn + h + 1) ||
                              (d > 0 && n == tn + d + 1) || (d > 0 && h > 0 && n == tn + h + 1);
            if (fits) {
                std::string date, time;
                if (ProcessDate(slice(v, 0, static_cast<size_t>(n - tn)), date) &&
                    ProcessTime(slice(v, static_cast<size_t>(n - tn), v.size()), quantity, time)) {
                    out += date + time;
                    return 1;
                }
                return 0;
            }
            if (d >= 2 && range) date_range = true;
        }
    }
    // Dots and joiner must account for the fields: 2008.5.1-2008.6.1 has 4 dots, 1 dash and 6
    // fields, so each half gets 3.
    if (date_range && (n == d + h + 1 || n == d + t + 1)) return two_parts(static_cast<size_t>(n / 2), false, out);
    // Quotes can close minutes and seconds: 1:30'20" has one colon, both quotes and 3 fields,
    // which ProcessTime takes as hours, minutes and seconds.
    if ((n == 2 && c == 1 && f.quote1 == 1) || (n == 3 && c == 1 && f.quote1 == 1 && f.quote2 == 1)) {
        std::string o;
        if (ProcessTime(v, quantity, o) == 0) return 0;
        out += o;
        return 1;
    }
    return 0;
}

// Keywords around the run set a rule, and the rule decides which of the parts split at "-" or "~"
// are labelled as years. out is written once at the end, so a refusal leaves it untouched.
int YearMatch(const std::string& run, const char* head, const char* start, std::string& out) {
    if (head == nullptr || start == nullptr || start < head) return 0;
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < run.size(); ++i) {
        if (run[i] == '-' || run[i] == '~') {
            if (i + 1 >= run.size() || !is_digit(run[i + 1])) return 0;
            parts.emplace_back();
        } else {
            parts.back().push_back(run[i]);
        }
    }
    // Keywords are looked for on plain bytes here: one that begins in the span.
    auto begins_in = [](const char* from, const char* to, const char* const* table, int count) {
        for (int k = 0; k < count; ++k) {
            const size_t len = std::strlen(table[k]);
            for (const char* q = from; q < to && *q != '\0'; ++q)
                if (std::strncmp(q, table[k], len) == 0) return true;
        }
        return false;
    };
    const char* window = start - head > 20 ? start - 20 : head;
    const char* run_end = start + run.size();
    const char* end4 = run_end;
    for (int i = 0; i < 4 && *end4 != '\0'; ++i) ++end4;
    int rule = 3;
    if (begins_in(window, start, YK_KW(_g_pszTelYearPrevWord)))
        rule = 1;
    else if (begins_in(window, start, YK_KW(_g_pszDigYearPrevWord)) ||
             begins_in(run_end, end4, YK_KW(_g_pszDigYearNextWord)))
        rule = 2;
    std::string o;
    bool any_four = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        const size_t digits = digits_of(parts[i]).size();
        bool year = false;
        if (rule == 1) year = digits > 3;
        else year = digits == 4;
        any_four = any_four || digits == 4;
        if (i > 0) o += std::string(kZhi) + " ";
        put_label(o, year ? kDigLabelTelYear : kDigLabelDigital, parts[i]);
    }
    // Without a keyword one four-digit part is needed: 1998-12 passes, with 12 under the digital
    // label, and 12-15 is refused. A keyword before or after lets 12-15 through.
    if (rule == 3 && !any_four) return 0;
    out += o;
    return 1;
}

int ProcessSpecialDate(const std::string& run, std::string& out) {
    // Exactly one point with digits on both sides is needed. No word is written for the point, so
    // 9.11 gives 9 and 11, each under its own telegram label.
    const size_t dot = run.find('.');
    if (dot == std::string::npos || run.find('.', dot + 1) != std::string::npos) return 0;
    const std::string a = run.substr(0, dot), b = run.substr(dot + 1);
    if (!all_digits(a) || !all_digits(b)) return 0;
    put_label(out, kDigLabelTelegram, a);
    put_label(out, kDigLabelTelegram, b);
    return 1;
}

// Tries the year rules, then dates after a date keyword, then special dates. A hit goes through
// take, which writes the text and moves *source past the run; a return of 0 changes neither.
int DateTimeMatch(const char* head, const char** source, DigitWriter* target) {
    if (head == nullptr || source == nullptr || *source == nullptr || target == nullptr) return 0;
    const char* start = *source;
    if (!is_digit(*start)) {
        g2p_print("\nError! The first character of current text is not a digital!");
        return 0;
    }
    const std::string run = collect(start, " ~-./:", kMatcherRunLimit, nullptr);
    const char* end = start + run.size();
    auto take = [&](const std::string& o) {
        target->put(o);
        *source = end;
        return 1;
    };
    const int measure_after = after(end, YK_KW(_g_pszQuantityNextWord), 0);
    if (after(end, YK_KW(_g_pszYearKeyWord), 20) >= 0 && after(end, YK_KW(_g_pszMeasureUnitMeaning), 0) < 0 &&
        (measure_after < 0 || std::strcmp(_g_pszQuantityNextWord[measure_after], "\xCD\xF2") != 0)) {  // 万
        std::string o;
        if (after(end, YK_KW(_g_pszDigYearNextWord), 2) < 0) {
            // This compares the first four bytes as text: 1998 passes, 2100 and 300 do not. If
            // YearMatch then refuses, control goes on to the date rules below, while the last
            // branch gives up at once.
            if (run.size() > 2 && run[0] != '0' && run.compare(0, 4, "2050") <= 0) {
                if (YearMatch(run, head, start, o)) return take(o);
            } else if (run.size() == 2 && std::strncmp(end, kNian, 2) == 0 && (run > "50" || run[0] == '0')) {
                // Two digits directly before kNian get here from 51 to 99 or with a leading zero,
                // such as 98 or 08; 20 is refused.
                ProcessSerialNumber(run, o);
                return take(o);
            } else {
                return 0;
            }
        } else {
            ProcessQuantiyDigitDefault(run, o);
            return take(o);
        }
    }
    if (before(head, start, YK_KW(_g_pszDateKeyWord), 20) >= 0 && measure_after < 0 &&
        after(end, YK_KW(_g_pszMeasureUnitMeaning), 0) < 0 &&
        before(head, start, YK_KW(_g_pszEr2LiangPreKeyWords), 0) < 0 && after(end, YK_KW(_g_pszPrice), 20) < 0 &&
        after(end, YK_KW(_g_pszWeatherWord), 20) < 0 && before(head, start, YK_KW(_g_pszPhoneKeyWord), 20) != 1 &&
        after(end, YK_KW(_g_pszSportsScoreWord), 0) < 0) {
        const int unit = before(head, start, YK_KW(_g_pszSpecialUnit2), 20);
        if (unit != 16 && unit != 17 && before(head, start, YK_KW(_g_pszQuantityPrevWord), 0) < 0 &&  // 日本, 日元
            after(end, YK_KW(_g_pszMoneySymbolMeaning), 0) < 0 && *end != 'L' &&
            after(start, YK_KW(_g_pszSpecialDate), 20) < 0) {
            std::string o;
            if (ProcessDateTime(run, end, o)) return take(o);
        }
    }
    if (after(end, YK_KW(_g_pszSpecialDateWord), 20) >= 0 && after(end, YK_KW(_g_pszVersionKeyWord), 20) < 0) {
        std::string o;
        if (ProcessSpecialDate(run, o)) return take(o);
    }
    return 0;
}
