/*
 * Turns runs of digit, separator and word sections into spoken English. The Decide functions only
 * look ahead along the next links and append nothing, while the readers append words and return
 * the section where they stopped, from which a caller can go on. Nearly all number words come from
 * one routine for up to three digits, and longer numbers are cut into such groups and joined with
 * scale words. The lookup tables are constant and no other state is kept, so a result depends only
 * on the sections and the output passed in.
 */
#include "g2p/english/trans_number.h"

#include <cstring>
#include <vector>

const NumberWord NumberToChar[29] = {
    {"0", "zero"},      {"1", "one"},        {"2", "two"},       {"3", "three"},    {"4", "four"},
    {"5", "five"},      {"6", "six"},        {"7", "seven"},     {"8", "eight"},    {"9", "nine"},
    {"10", "ten"},      {"11", "eleven"},    {"12", "twelve"},   {"13", "thirteen"}, {"14", "fourteen"},
    {"15", "fifteen"},  {"16", "sixteen"},   {"17", "seventeen"}, {"18", "eighteen"}, {"19", "nineteen"},
    {"20", "twenty"},   {"30", "thirty"},    {"40", "forty"},    {"50", "fifty"},   {"60", "sixty"},
    {"70", "seventy"},  {"80", "eighty"},    {"90", "ninety"},   {"00", " "}};
const NumberWord NumberToTurn[27] = {
    {"1", "first"},        {"2", "second"},      {"3", "third"},        {"4", "fourth"},
    {"5", "fifth"},        {"6", "sixth"},       {"7", "seventh"},      {"8", "eighth"},
    {"9", "ninth"},        {"10", "tenth"},      {"11", "eleventh"},    {"12", "twelfth"},
    {"13", "thirteenth"},  {"14", "fourteenth"}, {"15", "fifteenth"},   {"16", "sixteenth"},
    {"17", "seventeenth"}, {"18", "eighteenth"}, {"19", "nineteenth"},  {"20", "twentieth"},
    {"30", "thirtieth"},   {"40", "fortieth"},   {"50", "fiftieth"},    {"60", "sixtieth"},
    {"70", "seventieth"},  {"80", "eightieth"},  {"90", "ninetieth"}};
const NumberWord NumberToMonth[21] = {
    {"1", "January"}, {"2", "February"}, {"3", "March"},    {"4", "April"},    {"5", "May"},
    {"6", "June"},    {"7", "July"},     {"8", "August"},   {"9", "September"}, {"10", "October"},
    {"11", "November"}, {"12", "December"}, {"01", "January"}, {"02", "February"}, {"03", "March"},
    {"04", "April"},  {"05", "May"},     {"06", "June"},    {"07", "July"},    {"08", "August"},
    {"09", "September"}};
const NumberWord StringToMonth[12] = {
    {"Jan", "January"}, {"Feb", "February"}, {"Mar", "March"},     {"Apr", "April"},
    {"May", "May"},     {"Jun", "June"},     {"Jul", "July"},      {"Aug", "August"},
    {"Sept", "September"}, {"Oct", "October"}, {"Nov", "November"}, {"Dec", "December"}};

namespace {

// N is deduced from the array reference, so the search needs no length argument. Keys match
// exactly, including case, and a miss gives an empty string rather than null, which keeps the
// result usable by word().
template <size_t N>
const char* find(const NumberWord (&table)[N], const std::string& key) {
    for (const NumberWord& row : table)
        if (key == row.key) return row.word;
    return "";
}

// Every word brings its own trailing blank, so readers can append one after another without
// checking how the output ends.
void word(std::string& out, const char* w) {
    out += w;
    out += ' ';
}

// Like exactly() below, this accepts null, so the lookahead tests can pass s->next without
// checking for the end of the queue first.
bool numeric(const TSection* s) { return s != nullptr && NumberDef(s->text) == 1; }
bool exactly(const TSection* s, const char* text) { return s != nullptr && std::strcmp(s->text, text) == 0; }
// True for an empty string as well, which is why read_groups tests for emptiness before calling
// it.
bool all_zero(const char* d) {
    for (; *d != 0; ++d)
        if (*d != '0') return false;
    return true;
}
// 0, 1 or 2 for "two or more", from the digits without overflow.
int small_value(const char* d) {
    while (*d == '0') ++d;
    // Leading zeros are already skipped, so 01 gives 1, 00 gives 0, and 10 gives 2 because a
    // second digit follows the 1.
    if (*d == 0) return 0;
    return (d[1] == 0 && *d == '1') ? 1 : 2;
}
long long value_of(const char* d) {  // callers use it for up to four digits
    long long v = 0;
    for (; *d >= '0' && *d <= '9'; ++d) v = v * 10 + (*d - '0');
    return v;
}

// Cardinal or ordinal group of 1-3 digits.
bool group(const char* digits, std::string& out, bool ordinal) {
    // Builds the words from hundreds, tens and units. In an ordinal only the final word changes:
    // 342 reads "three hundred and forty two" as a cardinal and "three hundred and forty second"
    // as an ordinal.
    size_t n = std::strlen(digits);
    if (n == 0 || n > 3 || NumberDef(digits) != 1) return false;
    // Only a lone 0 is spoken. 00 and 000 pass through the code below, append nothing and still
    // return true, which lets a zero group inside a longer number stay silent.
    if (!ordinal && std::strcmp(digits, "0") == 0) {
        word(out, "zero");
        return true;
    }
    // Right-aligns the digits over zeros so that the positions are fixed: 7 becomes 007 and 42
    // becomes 042. The length check above keeps the copy inside the buffer.
    char d[4] = {'0', '0', '0', 0};
    std::memcpy(d + 3 - n, digits, n);
    const char h = d[0], t = d[1], u = d[2];
    if (h != '0') {
        word(out, find(NumberToChar, std::string(1, h)));
        word(out, "hundred");
    }
    // Ten to nineteen have single words, so both digits are looked up together: 117 gives "one
    // hundred and seventeen".
    if (t == '1') {
        if (h != '0') word(out, "and");
        std::string tu{t, u};
        word(out, ordinal ? find(NumberToTurn, tu) : find(NumberToChar, tu));
    } else if (t == '0') {
        if (u != '0') {
            if (h != '0') word(out, "and");
            word(out, ordinal ? find(NumberToTurn, std::string(1, u)) : find(NumberToChar, std::string(1, u)));
        }
    } else {
        if (h != '0') word(out, "and");
        // Tens are stored in the tables under their round value, so the tens digit of 42 is looked
        // up as 40 and the unit is added separately.
        std::string t0{t, '0'};
        if (u == '0') {
            word(out, ordinal ? find(NumberToTurn, t0) : find(NumberToChar, t0));
        } else {
            word(out, find(NumberToChar, t0));
            word(out, ordinal ? find(NumberToTurn, std::string(1, u)) : find(NumberToChar, std::string(1, u)));
        }
    }
    return true;
}

// Groups read with their scale words; a group of zeros after the first takes no scale
// word, so 1,000,000 reads one million.
void read_groups(const std::vector<std::string>& groups, bool ordinal_last, std::string& out) {
    static const char* const kScale[4] = {"billion", "million", "thousand", ""};
    // There must be at most four groups, since the scale index below is 4 - n + i and would go
    // negative with more. StrNumber stops collecting at four, and NumberToString sends anything
    // over 12 digits elsewhere.
    const size_t n = groups.size();
    for (size_t i = 0; i < n; ++i) {
        const bool last = i + 1 == n;
        if (last && ordinal_last)
            group(groups[i].c_str(), out, true);
        else
            group(groups[i].c_str(), out, false);
        // Aligns the groups to the end of the scale list: with two groups the first gets index 2,
        // "thousand", and the last gets index 3, the empty scale.
        const char* scale = kScale[4 - n + i];
        if (scale[0] != 0 && !(i > 0 && !groups[i].empty() && all_zero(groups[i].c_str()))) word(out, scale);
    }
}

}  // namespace

int NumberDef(const char* text) {
    if (text == nullptr || *text == 0) return 0;
    for (; *text != 0; ++text)
        if (*text < '0' || *text > '9') return 0;
    return 1;
}

int EnIsDigit(const char* text) {
    if (text == nullptr) return 0;
    // The bytes are compared as unsigned because plain char may be signed, and values such as 0xA3
    // would then never match. The second byte is read only after a matching first one, so a
    // one-character text is not overrun.
    auto b = [&](int i) { return static_cast<unsigned char>(text[i]); };
    if (b(0) >= '0' && b(0) <= '9') return 1;
    return b(0) == 0xA3 && b(1) >= 0xB0 && b(1) <= 0xB9 ? 1 : 0;
}

bool NumberRead(const char* digits, std::string& out) { return digits != nullptr && group(digits, out, false); }
bool StrTurn(const char* digits, std::string& out) { return digits != nullptr && group(digits, out, true); }

const TSection* StrNumber(const TSection* s, std::string& out) {
    if (s == nullptr) return nullptr;
    std::vector<std::string> groups{s->text};
    const TSection* cur = s;
    // Each round steps over a comma and the section after it, so 1,234,567 gives three groups and
    // leaves cur on 567. A comma that ends the queue returns null before anything has been
    // appended.
    while (groups.size() < 4 && exactly(cur->next, ",")) {
        if (cur->next->next == nullptr) return nullptr;
        cur = cur->next->next;
        groups.push_back(cur->text);
        if (groups.size() < 4 && !numeric(cur)) break;
    }
    bool ordinal = false;
    // The suffix is its own section, so it is consumed here and becomes the returned section, and
    // the last group is then read as an ordinal.
    if ((groups.size() == 2 || groups.size() == 3) &&
        (exactly(cur->next, "st") || exactly(cur->next, "rd") || exactly(cur->next, "th"))) {
        ordinal = true;
        cur = cur->next;
    }
    read_groups(groups, ordinal, out);
    return cur;
}

void NumberToString(const char* digits, std::string& out) {
    // The output is replaced, not extended. Callers that are building a sentence therefore read
    // into a local string and append that, as passing their own output would erase the words
    // already there.
    out.clear();
    if (digits == nullptr) return;
    size_t n = std::strlen(digits);
    if (n > 12) {  // beyond billions: digit by digit rather than dropping groups
        NumberToNormal(digits, out);
        return;
    }
    // Leading zeros would give a leading group of zeros its scale word (0007 would read
    // zero thousand seven); a last group of up to three digits reads as before.
    while (n > 3 && *digits == '0') {
        ++digits;
        --n;
    }
    std::vector<std::string> groups;
    // The first group takes the one or two digits left over, or three when the length divides
    // evenly. 12345 splits into 12 and 345 and reads "twelve thousand three hundred and forty
    // five".
    size_t lead = n % 3 == 0 ? 3 : n % 3;
    if (n > 0) groups.emplace_back(digits, lead);
    for (size_t i = lead; i < n; i += 3) groups.emplace_back(digits + i, 3);
    if (groups.empty()) return;
    read_groups(groups, false, out);
}

const TSection* Turn(const TSection* s, std::string& out) {
    if (s == nullptr) return nullptr;
    const size_t n = std::strlen(s->text);
    if (n <= 3) {
        StrTurn(s->text, out);
    } else {
        std::string head(s->text);
        // Blanking the last three digits lets the upper part be read as a cardinal while those
        // digits are read separately as an ordinal. 1234 is read as 1000, "one thousand", followed
        // by "two hundred and thirty fourth".
        head.replace(n - 3, 3, "000");
        std::string read;
        NumberToString(head.c_str(), read);
        out += read;
        StrTurn(s->text + n - 3, out);
    }
    return s->next != nullptr ? s->next : s;
}

void NumberToNormal(const char* digits, std::string& out) {
    for (const char* p = digits; p != nullptr && *p != 0; ++p) {
        if (*p >= '0' && *p <= '9')
            word(out, find(NumberToChar, std::string(1, *p)));
        else
            out += ' ';
    }
}

const TSection* DecimalNumber(const TSection* s, std::string& out) {
    std::string read;
    NumberToString(s->text, read);
    out += read;
    word(out, "point");
    const TSection* fraction = s->next != nullptr ? s->next->next : nullptr;
    if (fraction == nullptr) return s->next;
    // Decimals are read digit by digit, so zeros after the point are kept: 3.05 gives "three point
    // zero five".
    NumberToNormal(fraction->text, out);
    return fraction;
}

const TSection* FractionNumber(const TSection* s, std::string& out) {
    std::string read;
    NumberToString(s->text, read);
    out += read;
    word(out, "over");
    const TSection* den = s->next != nullptr ? s->next->next : nullptr;
    if (den == nullptr) return s->next;
    // The same string can be used again because NumberToString clears it first.
    NumberToString(den->text, read);
    out += read;
    return den;
}

const TSection* TimeNumber(const TSection* s, std::string& out) {
    if (s == nullptr || s->next == nullptr || s->next->next == nullptr) return nullptr;
    const TSection* minutes = s->next->next;
    std::string read;
    // Kind 1 reads just the two numbers, so 5:30 gives "five thirty". Kind 2 adds unit words and
    // may continue to seconds, so 2:15:01 gives "two hours fifteen minutes one second".
    if (s->kind == 1) {
        NumberToString(s->text, read);
        out += read;
        NumberToString(minutes->text, read);
        out += read;
        return minutes;
    }
    if (s->kind != 2) return nullptr;
    auto unit = [&](const TSection* part, const char* one, const char* many) {
        NumberToString(part->text, read);
        out += read;
        int v = small_value(part->text);
        if (v == 1)
            word(out, one);
        else if (v == 2)
            word(out, many);
        else
            out += std::string("zero ") + one + " ";
    };
    unit(s, "hour", "hours");
    unit(minutes, "minute", "minutes");
    // A time that stops after its second separator has no seconds to read.
    const TSection* seconds = minutes->next != nullptr ? minutes->next->next : nullptr;
    if (seconds == nullptr) return minutes->next;
    unit(seconds, "second", "seconds");
    return seconds;
}

void YearRead(const char* digits, std::string& out) {
    // A date's year part may be a month word ("June"): only digits make a year.
    if (NumberDef(digits) != 1) return;
    const size_t n = std::strlen(digits);
    if (n == 4) {
        // Four digits are read as two pairs: 1999 gives "nineteen ninety nine", 1905 gives
        // "nineteen zero five" and 2005 gives "two thousand zero five". Two digits are placed
        // after two thousand, and other lengths append nothing.
        const std::string first(digits, 2), second(digits + 2, 2);
        if (first == "20")
            out += "two thousand ";
        else
            group(first.c_str(), out, false);
        long long v = value_of(second.c_str());
        if (v >= 1 && v <= 9) word(out, "zero");
        // The pair 00 reads as nothing, so 1900 would read nineteen.
        if (v == 0 && first != "20") word(out, "hundred");
        group(second.c_str(), out, false);
    } else if (n == 2) {
        out += "two thousand ";
        group(digits, out, false);
    }
}

void MonthRead(const char* w, std::string& out) {
    // Tries short names, then full names, then numbers with or without a leading zero. The match
    // is case-sensitive, and text found in none of them appends nothing. MonthDef accepts the same
    // set.
    const std::string key(w);
    for (const NumberWord& row : StringToMonth)
        if (key == row.key) return word(out, row.word);
    for (const NumberWord& row : StringToMonth)
        if (key == row.word) return word(out, row.word);
    for (const NumberWord& row : NumberToMonth)
        if (key == row.key) return word(out, row.word);
}

int MonthDef(const TSection* s) {
    if (s == nullptr) return 0;
    const std::string key(s->text);
    for (const NumberWord& row : NumberToMonth)
        if (key == row.key) return 1;
    for (const NumberWord& row : StringToMonth)
        if (key == row.key || key == row.word) return 1;
    return 0;
}

int DataDecide(const TSection* s) {
    // Either separator is accepted in both places, and the month and year parts may each be digits
    // or a month word. The tests run left to right, so every pointer is known to be non-null
    // before it is followed.
    auto sep = [](const TSection* x) { return exactly(x, "/") || exactly(x, "-"); };
    auto part = [](const TSection* x) { return numeric(x) || MonthDef(x) == 1; };
    if (s == nullptr || !sep(s->next)) return 0;
    const TSection* month = s->next->next;
    if (!part(month) || !sep(month->next)) return 0;
    return part(month->next->next) ? 1 : 0;
}

const TSection* DataNumber(const TSection* s, std::string& out) {
    // Repeating the test guarantees that the month and year sections exist before they are used.
    // 5/6/1999 puts the day first and reads "the fifth of June nineteen ninety nine".
    if (DataDecide(s) != 1) return nullptr;
    const TSection* month = s->next->next;
    const TSection* year = month->next->next;
    word(out, "the");
    StrTurn(s->text, out);
    word(out, "of");
    MonthRead(month->text, out);
    YearRead(year->text, out);
    return year;
}

int PhoneNumberDecide(const TSection* s) {
    if (s == nullptr) return 0;
    return exactly(s, "(") || exactly(s, "-") || exactly(s, " ") || numeric(s) ? 1 : 0;
}

const TSection* PhoneNumberRead(const TSection* s, std::string& out) {
    if (s == nullptr) return nullptr;
    out += "area code ";
    if (numeric(s)) {
        if (std::strcmp(s->text, "800") == 0)
            out += "eight hundred ";
        else if (std::strcmp(s->text, "900") == 0)
            out += "nine hundred ";
        else
            NumberToNormal(s->text, out);
    }
    const TSection* cur = s;
    // Takes at most eight sections after the first, separators included. Brackets, hyphens and
    // blanks are consumed silently, so 555-1234 gives its seven digits one by one.
    for (int count = 1; count < 9 && cur->next != nullptr; ++count) {
        const TSection* next = cur->next;
        // A word ends the number, so the walk reads it.
        if (next->kind == 0) break;
        cur = next;
        if (numeric(cur)) NumberToNormal(cur->text, out);
    }
    return cur;
}

int CurrencyDecide(const TSection* s) {
    for (; s != nullptr; s = s->next) {
        // Skips the amount itself, so the first section that is not a number, comma or period
        // decides. In 12.50$ that is the dollar sign.
        if (numeric(s) || s->text[0] == ',' || s->text[0] == '.') continue;
        return s->text[0] == '$' ? 1 : 0;
    }
    return 0;
}

const TSection* CurrrencyRead(const TSection* s, std::string& out) {
    if (s == nullptr) return nullptr;
    const TSection* last = s;
    if (s->next != nullptr && s->next->text[0] == '.') {
        std::string read;
        NumberToString(s->text, read);
        out += read;
        int v = small_value(s->text);
        if (v == 1) word(out, "dollar");
        if (v == 2) word(out, "dollars");
    } else {
        last = StrNumber(s, out);
        if (last == nullptr) return nullptr;
        // The singular needs a single group equal to one. In 1,000 the first section is also 1,
        // but last has moved past it, so the plural is used.
        word(out, last == s && small_value(s->text) == 1 ? "dollar" : "dollars");
    }
    if (exactly(last->next, ".")) {
        const TSection* cents = last->next->next;
        // The dollar words are already in the output here. Null only tells the caller that the
        // queue ended at the period.
        if (cents == nullptr) return nullptr;
        // No cents (.0, .00) says nothing rather than a lone "cent".
        const int v = small_value(cents->text);
        if (v != 0) {
            NumberRead(cents->text, out);
            word(out, v == 2 ? "cents" : "cent");
        }
        return cents;
    }
    return last;
}

int TimeDecide(const TSection* s) {
    if (s == nullptr || !exactly(s->next, ":")) return 0;
    const TSection* minutes = s->next->next;
    // A second separator after the minutes selects the reading with unit words. Anything else
    // after the first colon gives 1, even when no section follows, and TimeNumber then returns
    // null.
    if (numeric(minutes) && (exactly(minutes->next, ":") || exactly(minutes->next, "'"))) return 2;
    return 1;
}

int DecimalDecide(const TSection* s) {
    // Requiring digits after the period keeps a full stop at the end of a sentence from counting
    // as a decimal point.
    return s != nullptr && exactly(s->next, ".") && numeric(s->next->next) ? 1 : 0;
}

int FractionDecide(const TSection* s) {
    // A date such as 5/6/1999 passes this test as well, so a caller that wants it read as a date
    // has to ask DataDecide first.
    return s != nullptr && exactly(s->next, "/") && numeric(s->next->next) ? 1 : 0;
}
