/*
 * Turns written text into speakable words: the text is cut into a linked queue of letter runs,
 * digit runs and single other characters, then the queue is walked and a reading is appended for
 * its numbers, dates, times, amounts, telephone numbers and symbols. The walk chooses a reader by
 * a section's kind and neighbours. A reader returns the last section it used, so the walk resumes
 * behind it, and null ends the walk. Sections live on the heap until the queue is freed from its
 * head.
 */
#include "g2p/english/text_section.h"

#include <cstring>

#include "g2p/english/en_lexicon.h"
#include "g2p/english/en_text_lib.h"

namespace {

// Longest run held by one section: 30 letters in a row become sections of 24 and 6.
constexpr size_t kRun = 24;

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Null counts as no match, so looking ahead past the end of the queue needs no extra test.
bool exactly(const TSection* s, const char* text) { return s != nullptr && std::strcmp(s->text, text) == 0; }
bool digits(const TSection* s) { return s != nullptr && s->kind == 1; }

// Written form, then spoken form. Case matters: "ft." gives "feet" but "Ft." gives "flat".
const char* const kAbbrevi[23][2] = {
    {"Dr.", "doctor"},  {"nr.", "near"},      {"Nr.", "near"},    {"ack.", "acknowledge"}, {"adv.", "advantage"},
    {"afr.", "Africa"}, {"ft.", "feet"},      {"Ft.", "flat"},    {"vs.", "versus"},       {"Jan.", "January"},
    {"Feb.", "February"}, {"Mar.", "March"},  {"Apr.", "April"},  {"May", "May"},          {"Jun.", "June"},
    {"Jul.", "July"},   {"Aug.", "August"},   {"Sept.", "September"}, {"Oct.", "October"}, {"Nov.", "November"},
    {"Dec.", "December"}, {"B.", "B"},        {"e.g.", "for example"}};

}  // namespace

// The first character alone decides the kind (0 letter, 1 digit, 2 other), so callers should pass
// text of one class. Empty text returns the queue unchanged. The struct starts zeroed and the copy
// spares its last byte, so text that is too long is cut but still terminated.
TSection* AddSection(const char* text, TSection* first) {
    if (text == nullptr || text[0] == 0) return first;
    auto* s = new TSection{};
    std::strncpy(s->text, text, sizeof s->text - 1);
    s->kind = is_letter(text[0]) ? 0 : is_digit(text[0]) ? 1 : 2;
    if (first == nullptr) return s;
    TSection* last = first;
    while (last->next != nullptr) last = last->next;
    last->next = s;
    s->prev = last;
    return first;
}

// Expects the head, since sections before `first` are not reached. The link is read before the
// delete because it is gone afterwards.
void FreeSectionQueue(TSection* first) {
    while (first != nullptr) {
        TSection* next = first->next;
        delete first;
        first = next;
    }
}

// "May 3rd" becomes "May", " ", "3", "rd"; blanks get sections too, which the neighbour tests in
// SectionProcess count on. The caller owns the result, which is null for empty text.
TSection* TextToQueue(int, const char* text) {
    if (text == nullptr || text[0] == 0) return nullptr;
    TSection* first = nullptr;
    std::string run;
    for (const char* p = text; *p != 0; ++p) {
        const char c = *p;
        if (is_letter(c) || is_digit(c)) {
            run += c;
            const char n = p[1];
            const bool same = is_letter(c) ? is_letter(n) : is_digit(n);
            // At the end of the text n is the terminator, neither letter nor digit, so the last
            // run is stored here as well and nothing is left over after the loop.
            if (!same || run.size() == kRun) {
                first = AddSection(run.c_str(), first);
                run.clear();
            }
        } else {
            const char single[2] = {c, 0};
            first = AddSection(single, first);
        }
    }
    return first;
}

// Returns 0 and leaves `out` alone unless each character is a capital. A word found in the lexicon
// is written in lower case to be read whole; otherwise its letters are set apart, as "XQZ" to "X Q
// Z ".
int ProcessUpperCase(const EnLexicon* lex, const TSection* s, std::string& out) {
    if (s == nullptr || s->text[0] == 0) return 0;
    for (const char* p = s->text; *p != 0; ++p)
        if (*p < 'A' || *p > 'Z') return 0;
    std::string lower(s->text);
    for (char& c : lower) c = static_cast<char>(c + 32);
    EnLexEntry entry;
    if (EnLexLookup(lex, lower.c_str(), &entry) == 1) {
        out += lower + " ";
    } else {
        for (const char* p = s->text; *p != 0; ++p) {
            out += *p;
            out += ' ';
        }
    }
    return 1;
}

// Rewrites the section after the quote in place and returns the quote itself, so the walk meets
// the full word next: "it's" is queued as "it", "'", "s" and comes out as "it is".
const TSection* ProcessSingleQuote(const TSection* s, std::string&) {
    if (s == nullptr || s->next == nullptr) return s;
    TSection* next = s->next;
    const char* to = nullptr;
    if (std::strcmp(next->text, "s") == 0) to = "is";
    if (std::strcmp(next->text, "ll") == 0) to = "will";
    if (std::strcmp(next->text, "re") == 0) to = "are";
    if (std::strcmp(next->text, "t") == 0) to = "not";
    if (to != nullptr) std::strcpy(next->text, to);
    return s;
}

namespace {

// "country code" digits then the telephone number after them; the last section read,
// or null when the pattern does not hold.
const TSection* country_code(const TSection* digits_section, std::string& out) {
    // Reading resumes at the section right after the code, so a closing bracket or other separator
    // is handed to the telephone reader too.
    const TSection* after = digits_section->next;
    out += "country code ";
    NumberRead(digits_section->text, out);
    out += ' ';
    const TSection* last = PhoneNumberRead(after, out);
    out += ' ';
    return last;
}

}  // namespace

// Digits count as a country code only when one symbol and then a telephone number follow. In other
// cases just the bracket is used up, and the walk reads what is inside as ordinary sections.
const TSection* ProcessBracket(const TSection* s, std::string& out) {
    const TSection* d = s->next;
    if (!digits(d)) {
        out += ' ';
        return s;
    }
    if (d->next != nullptr && d->next->kind == 2 && PhoneNumberDecide(d->next->next) == 1)
        return country_code(d, out);
    return s;
}

// Digits before the sign are tested first, so "3+4" is an addition whatever follows the sign.
const TSection* ProcessPlus(const TSection* s, std::string& out) {
    if (digits(s->prev)) {
        out += "add ";
        return s;
    }
    const TSection* d = s->next;
    if (digits(d) && PhoneNumberDecide(d->next) == 1) return country_code(d, out);
    return s;
}

// Replaces `out` instead of appending to it; a word not in the table comes back as it was.
std::string& RuleSearch(const char* word, std::string& out) {
    for (const auto& row : kAbbrevi)
        if (std::strcmp(row[0], word) == 0) return out = row[1];
    return out = word;
}

std::string& SectionProcess(const EnTextHandle* handle, const TSection* first, std::string& out) {
    const EnLexicon* lex = handle != nullptr && handle->lib != nullptr ? &handle->lib->lexicon : nullptr;
    std::string scratch;
    // Readers append to scratch, so it must be emptied after each one or its text would be
    // repeated with the next.
    auto flush = [&] {
        out += scratch;
        out += ' ';
        scratch.clear();
    };
    const TSection* s = first;
    while (s != nullptr) {
        const TSection* next = s->next;
        if (s->kind == 0) {
            if (MonthDef(s) == 1) {
                MonthRead(s->text, scratch);
                flush();
            } else if (std::strcmp(s->text, "Tel") == 0) {
                if (exactly(next, ".") && PhoneNumberDecide(next->next) == 1) {
                    scratch += " telephone number ";
                    const TSection* last = PhoneNumberRead(next->next, scratch);
                    flush();
                    if (last == nullptr) break;
                    s = last->next;
                    continue;
                }
                out += "telephone ";
                if (exactly(next, ".")) {
                    s = next->next;
                    continue;
                }
            } else if (ProcessUpperCase(lex, s, scratch) == 1) {
                flush();
            } else {
                out += s->text;
                out += ' ';
            }
            s = next;
            continue;
        }
        if (s->kind == 1) {
            const TSection* last = s;
            bool skip = false;
            if (exactly(next, ",")) {
                last = StrNumber(s, scratch);
            } else if (exactly(next, "rd") || exactly(next, "st") || exactly(next, "th")) {
                last = Turn(s, scratch);
            } else if (exactly(next, "/")) {
                // The date test goes first, so text that would pass both tests is read as a date
                // and not as a fraction.
                if (DataDecide(s) == 1)
                    last = DataNumber(s, scratch);
                else if (FractionDecide(s) == 1)
                    last = FractionNumber(s, scratch);
                else
                    skip = true;
            } else if (CurrencyDecide(s) == 1) {
                last = CurrrencyRead(s, scratch);
            } else if (exactly(next, ".")) {
                if (DecimalDecide(s) == 1)
                    last = DecimalNumber(s, scratch);
                else
                    skip = true;
            } else if (exactly(next, ":")) {
                int kind = TimeDecide(s);
                if (kind != 0) {
                    // The copy keeps the links, so the reader can still move on from it, while the
                    // queued section keeps kind 1, which digits() tests when a later section looks
                    // back.
                    TSection timed = *s;  // the reader branches on the kind field
                    timed.kind = static_cast<uint32_t>(kind);
                    last = TimeNumber(&timed, scratch);
                } else {
                    skip = true;
                }
            } else if (exactly(next, "-")) {
                if (DataDecide(s) == 1)
                    last = DataNumber(s, scratch);
                else
                    skip = true;
            } else {
                const size_t n = std::strlen(s->text);
                // Numbers of more than 4 digits get the value 0 and so miss the year range below.
                long value = n <= 4 ? std::strtol(s->text, nullptr, 10) : 0;
                // A blank is a section of its own, so the month is two sections ahead in "3 May"
                // and two behind in "May 3". Near the ends of the queue these are null, which
                // MonthDef has to accept.
                const TSection* two_after = next != nullptr ? next->next : nullptr;
                const TSection* two_before = s->prev != nullptr ? s->prev->prev : nullptr;
                // The year range is tested before the months, so "May 1998" gives a year and "May
                // 3" an ordinal; 1050 with no month near is a plain number.
                if (value >= 1100 && value <= 9999) {
                    YearRead(s->text, scratch);
                } else if (MonthDef(two_after) == 1 || MonthDef(s->prev) == 1 || MonthDef(two_before) == 1) {
                    StrTurn(s->text, scratch);
                } else {
                    std::string read;
                    NumberToString(s->text, read);
                    scratch += read;
                }
            }
            if (skip) {
                s = next;
                continue;
            }
            flush();
            if (last == nullptr) break;
            s = last->next;
            continue;
        }
        // Other characters.
        const char c = s->text[0];
        // Only the section directly before counts, so "2*" gives "multiply " but "2 *" gives
        // "asterisk ".
        const bool after_digits = digits(s->prev);
        const TSection* last = s;
        switch (c) {
            case '$':
                // Reading starts at the digits, not at the sign; a sign without digits right after
                // it stays silent.
                if (digits(next)) {
                    last = CurrrencyRead(next, scratch);
                    flush();
                }
                break;
            case '%':
                if (after_digits) out += "percent ";
                break;
            case '\'':
                last = ProcessSingleQuote(s, scratch);
                break;
            case '(':
                last = ProcessBracket(s, scratch);
                flush();
                break;
            case '*': out += after_digits ? "multiply " : "asterisk "; break;
            case '+':
                last = ProcessPlus(s, scratch);
                flush();
                break;
            case ',': out += "comma "; break;
            case '-':
                // The sign is a subtraction right after digits and a minus right before them; a
                // hyphen between two words adds nothing.
                if (after_digits) {
                    out += "subtract ";
                } else if (digits(next)) {
                    out += "minus ";
                }
                break;
            case '/':
                if (after_digits) out += "divide ";
                break;
            case '<':
            case '>': {
                // If the opposite sign occurs anywhere later, this one is replaced by a blank;
                // "a<b" has none and gives "smaller ".
                const char other = c == '<' ? '>' : '<';
                bool later = false;
                for (const TSection* x = next; x != nullptr; x = x->next)
                    if (x->text[0] == other) later = true;
                out += later ? " " : (c == '<' ? "smaller " : "larger ");
                break;
            }
            case '=': out += "equal "; break;
            case '~': out += "arrive "; break;
            // Blanks and unlisted characters add nothing, as each word already brings its own
            // trailing blank.
            default: break;
        }
        if (last == nullptr) break;
        s = last->next;
    }
    return out;
}
