// Telephone, bus, serial and version numbers, and sports line-ups, scores and seasons.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "g2p/chinese/numbers/digit_rules.h"
#include "g2p/chinese/numbers/number_keywords.h"
#include "g2p/chinese/numbers/window_search.h"
#include "g2p/g2p_message.h"
#include "g2p/text_tools.h"

using namespace digit_rules;
using namespace digit_words;

namespace {

// Each matcher below calls this before anything else and returns 0 on false, before it has moved
// *source or written anything itself. The argument check has to come first, since the next test
// reads through *source.
bool at_digit(const char* head, const char** source, DigitWriter* target) {
    if (!rule_args_ok(head, source, target)) return false;
    if (!is_digit(**source)) {
        g2p_print("\nError! The first character of current text is not a digital!");
        return false;
    }
    return true;
}

bool all_digits(const std::string& s) {
    // The empty string fails, which is how two_parts turns down "3-" or "-3", where one side of
    // the sign has nothing.
    if (s.empty()) return false;
    for (char c : s)
        if (!is_digit(c)) return false;
    return true;
}

// Gives each field its own telegram label, with one blank between fields and none at either end:
// 010 and 1234 become label 010, blank, label 1234.
void put_fields(std::string& out, const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ' ';
        out += kDigLabelTelegram;
        out += fields[i];
    }
}

// Digits joined by exactly one of `seps`: the two parts, or false.
bool two_parts(const std::string& run, const char* seps, std::string& a, std::string& b) {
    const size_t p = run.find_first_of(seps);
    // A second sign of either kind is refused, so with "-:" the run "3-2:1" fails just as "3-2-1"
    // does.
    if (p == std::string::npos || run.find_first_of(seps, p + 1) != std::string::npos) return false;
    a = run.substr(0, p);
    b = run.substr(p + 1);
    return all_digits(a) && all_digits(b);
}

}  // namespace

// Splits the run at blanks and commas and labels each piece by its length: "12 5" becomes telegram
// label 12, blank, digital label 5. A "/" is no separator here; it stays in its piece and counts
// towards the length.
int ProcessSerialNumber(const std::string& run, std::string& out) {
    std::string o, piece;
    bool first = true;
    auto flush = [&] {
        // Empty pieces are skipped, so two separators in a row leave neither a bare label nor a
        // second blank.
        if (piece.empty()) return;
        if (!first) o += ' ';
        o += piece.size() >= 2 ? kDigLabelTelegram : kDigLabelDigital;
        o += piece;
        piece.clear();
        first = false;
    };
    for (char c : run) {
        if (c == ' ' || c == ',')
            flush();
        else
            piece.push_back(c);
    }
    flush();
    // No piece was flushed: the run was empty or held only separators, and out stays as it was.
    if (first) return 0;
    out += o;
    return 1;
}

// Cuts the run into fields at "-", "/" and blank, then picks a layout by how many of each occur.
// The text is built in o and appended only on success, so a caller's string is unchanged on 0.
int ProcessPhoneNumber(const std::string& run, std::string& out) {
    std::vector<std::string> fields;
    std::vector<char> seps;
    std::string field;
    for (size_t i = 0; i < run.size(); ++i) {
        const char c = run[i];
        if (c == '-' || c == '/' || c == ' ') {
            // A sign at the start or two in a row leave an empty field and end the attempt; the
            // test after the loop does the same for a sign at the end. From there on, seps[i]
            // stands between fields[i] and fields[i + 1].
            if (field.empty()) return 0;
            fields.push_back(field);
            field.clear();
            seps.push_back(c);
        } else {
            field.push_back(c);
        }
    }
    if (field.empty()) return 0;
    fields.push_back(field);
    int dashes = 0, slashes = 0, blanks = 0;
    for (char c : seps) (c == '-' ? dashes : c == '/' ? slashes : blanks)++;
    std::string o;
    if (dashes == 0) {
        // The length counts separators: "12/34" has five characters and passes, "1 23" has four
        // and fails.
        if ((slashes > 0 && blanks > 0) || run.size() < 5) return 0;
        put_fields(o, fields);
    } else if (dashes == 1 && slashes == 0) {
        // The field after the "-" is taken as the last one.
        const size_t dash = static_cast<size_t>(std::find(seps.begin(), seps.end(), '-') - seps.begin());
        // The dash follows fields[dash], hence the + 1. In "010 6552-8321" dash is 1, so 010 and
        // 6552 are written here and 8321 is left for last.
        put_fields(o, std::vector<std::string>(fields.begin(), fields.begin() + static_cast<long>(dash) + 1));
        std::string last;
        // Blanks behind the dash are dropped before the length is tested: "8888-12 3" gives "123"
        // and is set off by a blank, while "8888-12" gives two digits and gets kZhuan.
        for (size_t i = dash + 1; i < fields.size(); ++i) last += fields[i];
        if (last.size() > 2) {
            o += ' ';
        } else {
            o += kZhuan;
        }
        o += kDigLabelTelegram;
        o += last;
    } else if (dashes == 2 && slashes == 0 && blanks == 0 && fields.size() == 3) {
        put_fields(o, fields);
    } else {
        // Ends here: three or more dashes, two dashes along with a blank, or a dash along with a
        // slash.
        return 0;
    }
    out += o;
    return 1;
}

int PhoneNumberMatch(const char* head, const char** source, DigitWriter* target) {
    if (!at_digit(head, source, target)) return 0;
    const char* start = *source;
    const std::string run = collect(start, " -/", kMatcherRunLimit, nullptr);
    const char* end = start + run.size();
    // The last argument is a margin on top of each keyword's own length. A phone word may thus
    // stand some way before the run, but behind it has to follow at once.
    if (before(head, start, YK_KW(_g_pszPhoneKeyWord), 20) < 0 && after(end, YK_KW(_g_pszPhoneKeyWord), 0) < 0)
        return 0;
    if (after(end, YK_KW(_g_pszQuantityNextWord), 0) >= 0) return 0;
    std::string o;
    if (ProcessPhoneNumber(run, o) == 0) return 0;
    target->put(o);
    *source = end;
    return 1;
}

// A word from _g_pszBusWordFor right behind the run is required. Three routes can then accept it:
// entry 2 directly before, a back word within the margin and no quantity word behind, or a "/"
// linking it to what stands earlier.
int BusNumberMatch(const char* head, const char** source, DigitWriter* target) {
    if (!at_digit(head, source, target)) return 0;
    const char* start = *source;
    const std::string run = collect(start, " ,/", kMatcherRunLimit, nullptr);
    const char* end = start + run.size();
    if (after(end, YK_KW(_g_pszBusWordFor), 0) < 0) return 0;
    const char before1 = TextTools::CharBefore(head, start);
    const int transfer = before(head, start, YK_KW(_g_pszBusWordBack), 0);
    bool taken = transfer == 2 && before1 != '/';  // 运通
    if (!taken)
        taken = before(head, start, YK_KW(_g_pszBusWordBack), 20) >= 0 &&
                after(end, YK_KW(_g_pszQuantityNextWord), 0) < 0;
    // For the second number of a pair the search starts before the slash. start - 1 is still
    // inside the text, because the "/" was found there.
    if (!taken && before1 == '/') {
        taken = before(head, start - 1, YK_KW(_g_pszBusWordFor), 0) >= 0 || TextTools::CharBefore(head, start - 1) == ']' ||
                transfer == 2;
    }
    if (!taken) return 0;
    target->put(run.size() < 3 ? kDigLabelDigital : kDigLabelTelegram);
    target->put(run);
    *source = end;
    return 1;
}

// Collects evidence in flag, where later tests overrule earlier ones, so their order decides the
// outcome. The two tests for "x" return 0 whatever flag says.
int SerialNumberMatch(const char* head, const char** source, DigitWriter* target) {
    if (!at_digit(head, source, target)) return 0;
    const char* start = *source;
    bool cut = false;
    const std::string run = collect(start, " ,/", kMatcherRunLimit, &cut);
    const char* end = start + run.size();
    const char a = *end;
    const bool is_long = run.size() > 4 || cut;
    const char before1 = TextTools::CharBefore(head, start);
    const int next_direct = after(end, YK_KW(_g_pszSerialNumNextWord), 0);
    const bool address_before = before(head, start, YK_KW(_g_pszAddressNumPreWord), 0) >= 0;
    const bool address_after = after(end, YK_KW(_g_pszAddressNumPreWord), 0) >= 0;
    bool flag = false;
    const int prev_direct = before(head, start, YK_KW(_g_pszSerialNumPrevWord), 0);
    const int prev_near = before(head, start, YK_KW(_g_pszSerialNumPrevWord), 2);
    // The reach differs by entry: 26 may stand up to 10 bytes off, 14 only directly before, the
    // rest within 2. A search returns the first match in table order, not the nearest. With ":"
    // behind the run, only the word after it can set flag here.
    if (before(head, start, YK_KW(_g_pszSerialNumPrevWord), 10) == 26 && a != ':')  // 型号
        flag = true;
    else if (prev_direct == 14 && a != ':')  // 乘
        flag = true;
    else if (prev_near >= 0 && a != ':' && prev_near != 14)
        flag = true;
    else
        flag = next_direct >= 0;
    if (is_letter(before1)) flag = true;
    if (after(end, YK_KW(_g_pszSerialNumNextWord), 10) == 8 && address_before) flag = true;  // 室
    if (address_before && !address_after && a != '-' && before(head, start, YK_KW(_g_pszTeamName), 0) != 2 &&  // 广厦
        after(end, YK_KW(_g_pszQuantityNextWord), 0) < 0)
        flag = true;
    // Cleared for now, and set again below for a long run: "12345号" has five digits and is
    // accepted, "1234号" needs a car name before it.
    if (next_direct == 0 || address_after) flag = false;  // 号
    if (before(head, start, YK_KW(_g_pszCarName), 0) >= 0) flag = true;
    const int special_before = before(head, start, YK_KW(_g_pszSpecialUnit2), 10);
    if (after(end, YK_KW(_g_pszSpecialUnit2), 0) == 6 || special_before == 8 || special_before == 9) flag = false;
    if (next_direct == 0 && is_long) flag = true;
    // A number behind "x" that follows a unit or a digit, like the 4 in "3x4", belongs to a size
    // and is not a serial number.
    if (before1 == 'x' && before(head, start - 1, YK_KW(_g_pszMeasureUnit), 0) >= 0) return 0;
    if (start - head >= 2 && is_digit(start[-2]) && start[-1] == 'x') return 0;
    if (!flag) return 0;
    std::string o;
    if (ProcessSerialNumber(run, o) == 0) return 0;
    target->put(o);
    *source = end;
    return 1;
}

// Accepts exactly three single digits joined by dashes, such as "4-3-3"; "10-3-3" fails on its
// length. Each digit gets its own label and nothing is written for the dashes.
int ProcessSportsLine(const std::string& run, std::string& out) {
    if (run.size() != 5 || !is_digit(run[0]) || run[1] != '-' || !is_digit(run[2]) || run[3] != '-' ||
        !is_digit(run[4]))
        return 0;
    for (size_t i = 0; i < run.size(); i += 2) {
        out += kDigLabelTelegram;
        out += run[i];
    }
    return 1;
}

int ProcessSportsScore(const std::string& run, std::string& out) {
    std::string a, b;
    if (!two_parts(run, "-:", a, b)) return 0;
    out += std::string(kDigLabelDigital) + a + kBi + kDigLabelDigital + b;
    return 1;
}

int ProcessSportsSeason(const std::string& run, std::string& out) {
    std::string a, b;
    if (run.find(':') != std::string::npos || !two_parts(run, "-/", a, b)) return 0;
    out += std::string(kDigLabelTelYear) + a + kZhi + kDigLabelTelYear + b;
    return 1;
}

// Tries line-up, score and season in this order, because "4-3" would pass as a score and as a
// season alike. o can be shared by the tries, since each helper appends only when it succeeds.
int SprotsMatch(const char* head, const char** source, DigitWriter* target) {
    if (!at_digit(head, source, target)) return 0;
    const char* start = *source;
    const std::string run = collect(start, "-/:", kMatcherRunLimit, nullptr);
    const char* end = start + run.size();
    // A quantity word behind the run cancels keywords found before it, but not those found after
    // it.
    const bool measure_after = after(end, YK_KW(_g_pszQuantityNextWord), 0) >= 0;
    std::string o;
    bool try_score = false;
    if ((before(head, start, YK_KW(_g_pszSportsLineUpWord), 20) >= 0 && !measure_after) ||
        after(end, YK_KW(_g_pszSportsLineUpWord), 20) >= 0) {
        if (ProcessSportsLine(run, o)) {
            target->put(o);
            *source = end;
            return 1;
        }
        // A line-up word beside a run of another shape, such as "3-2", lets it be tried as a score
        // without a score word.
        try_score = true;
    }
    if (try_score || (before(head, start, YK_KW(_g_pszSportsScoreWord), 20) >= 0 && !measure_after) ||
        after(end, YK_KW(_g_pszSportsScoreWord), 20) >= 0) {
        if (ProcessSportsScore(run, o)) {
            target->put(o);
            *source = end;
            return 1;
        }
    }
    // Also reached when a score was tried and refused: "98/99" fails there on its "/" but fits a
    // season.
    if (after(end, YK_KW(_g_pszSportsSeasonWord), 20) >= 0 && ProcessSportsSeason(run, o)) {
        target->put(o);
        *source = end;
        return 1;
    }
    return 0;
}

int VersionMatch(const char* head, const char** source, DigitWriter* target) {
    if (!at_digit(head, source, target)) return 0;
    const char* start = *source;
    bool cut = false;
    const std::string run = collect(start, " ~-./:", kMatcherRunLimit, &cut);
    const char* end = start + run.size();
    if (after(end, YK_KW(_g_pszVersionKeyWord), 20) < 0 ||
        before(head, start, YK_KW(_g_pszEr2LiangPreKeyWords), 0) >= 0 ||
        after(end, YK_KW(_g_pszSpecialUnit2), 0) >= 0)
        return 0;
    std::string o;
    const std::string lead = run.substr(0, 5);
    // The comparison is of text and excludes both bounds, so "1901" and "2049" count as years and
    // "1900" and "2050" do not. A dot anywhere rules a year out.
    if (run.size() >= 4 && run.find('.') == std::string::npos && lead > "1900" && lead < "2050") {
        o = std::string(kDigLabelTelYear) + run;
    } else {
        for (size_t i = 0; i < run.size();) {
            if (run[i] == '.') {
                o += kDian;
                ++i;
                continue;
            }
            o += kDigLabelTelegram;
            // The first character is taken untested, so the loop moves on even at a sign. "2.10"
            // gives label 2, kDian, label 10.
            o += run[i++];
            while (i < run.size() && is_digit(run[i])) o += run[i++];
        }
    }
    // A cut run is still written and consumed; the overflow is only reported, and only for a run
    // that was accepted.
    if (cut) print_run_overflow();
    target->put(o);
    *source = end;
    return 1;
}
