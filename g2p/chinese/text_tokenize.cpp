/*
 * Builds the tokenised form of one GBK sentence by running passes that each read the previous
 * one's output. Number tagging puts "\dig=...\" labels in the text, DigitalPhrasePostProcess sets
 * pauses by those labels, TextAlternatePron reads the result, and ReplaceLetterWord then discards
 * whatever backslash spans remain, so the order is fixed. The phrase helpers share one cursor,
 * passed by reference and left behind the text they consumed, and append to one output string. The
 * std::string forms do the work; the char buffer forms wrap them and check the capacity before
 * copying out.
 */
#include "g2p/chinese/text_tokenize.h"

#include <algorithm>
#include <cstring>

#include "g2p/chinese/numbers/digit_process.h"
#include "g2p/g2p_message.h"
#include "g2p/pinyin.h"

namespace {

constexpr const char* kSilence = "<silratio=130>";
constexpr const char* kMarkPrefix = "\\dig=";
constexpr const char* kDigStr = "\\dig=digstr\\";
constexpr const char* kTelegram = "\\dig=telegram\\";
constexpr const char* kTelYear = "\\dig=telyear\\";
constexpr const char* kDigital = "\\dig=digital\\";
constexpr const char* kNian = "\xC4\xEA";  // 年
constexpr const char* kLing = "\xC1\xE3";  // 零
constexpr const char* kLessThan = "\xD0\xA1\xD3\xDA";  // 小于

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool starts(const char* p, const char* word) { return std::strncmp(p, word, std::strlen(word)) == 0; }
// strchr also finds the terminator of its list, so '\0' is ruled out first; without that the
// copying loop in DigitalPhrasePostProcess would run past the end of the text.
bool is_dig_str_symbol(char c) { return c != '\0' && (is_digit(c) || std::strchr("/'\",-.:~", c) != nullptr); }

// Next backslash character at or after p, or null: the second byte of a two-byte
// character may be 0x5C and is not one.
const char* find_backslash(const char* p) {
    while (*p != '\0' && *p != '\\') p += static_cast<unsigned char>(*p) >= 0x80 && p[1] != '\0' ? 2 : 1;
    return *p == '\\' ? p : nullptr;
}

void too_long() { g2p_print("\nError! The tokenised sentence does not fit its buffer!"); }

// Copies the digits at p and returns how many there were.
int take_digits(const char*& p, std::string& digits) {
    digits.clear();
    while (is_digit(*p)) digits += *p++;
    return static_cast<int>(digits.size());
}

// Expects p just behind the telegram label and leaves it behind the digits. The label and an
// opening pause are written even when no digit follows.
void telegram(const char*& p, std::string& out) {
    out += "#";
    out += kTelegram;
    out += kSilence;
    std::string d;
    const int n = take_digits(p, d);
    if (n == 18) {
        // The sizes add up to the 18 digits taken. Each group already ends in "#", so with the one
        // after the loop the number closes with "##".
        const int groups[] = {3, 3, 4, 4, 4};
        size_t at = 0;
        for (int g : groups) {
            out.append(d, at, g);
            out += '#';
            at += g;
        }
        out += "#";
    } else if (n == 11) {
        out.append(d, 0, 3);
        out += '|';
        out.append(d, 3, 4);
        out += '|';
        out.append(d, 7, 4);
        out += "#";
    } else if (n == 0) {
        out += "|";
    } else {
        // The blank follows each fourth digit, even the last: 12345678 gives "1234 5678 |", while
        // 13 digits give "1234 5678 9012 3#".
        for (int i = 0; i < n; ++i) {
            out += d[i];
            if ((i + 1) % 4 == 0) out += ' ';
        }
        out += n < 11 ? "|" : "#";
    }
    out += kSilence;
}

// Expects p just behind the label, like telegram.
void telyear(const char*& p, std::string& out) {
    out += "#";
    out += kTelYear;
    out += kSilence;
    std::string d;
    take_digits(p, d);
    out += d;
    if (starts(p, kNian)) {
        out += kNian;
        p += 2;
        // Another labelled number right behind 年 continues the date, so "1998年" ends in "|" and
        // returns before the closing "#" and silence are written.
        if (starts(p, kMarkPrefix)) {
            out += '|';
            return;
        }
    }
    out += "#";
    out += kSilence;
}

// Mark after a unit: `near` when the next number (or 零 where `ling_counts`) follows.
void mark_after_unit(const char* p, std::string& out, const char* near, bool ling_counts) {
    if (starts(p, kMarkPrefix) || (ling_counts && starts(p, kLing))) {
        out += near;
    } else {
        out += "#";
        out += kSilence;
    }
}

// Unlike telegram and telyear, this is entered with p still on the label, which it copies and
// skips itself.
void digital(const char*& p, std::string& out) {
    out += kDigital;
    p += std::strlen(kDigital);
    // A point counts only with a digit behind it, so a full stop after the number is left to the
    // caller. Looking back at p[-1] stays inside the text because the label's closing backslash
    // precedes the first character. "12 345" comes out as "12345".
    while (is_digit(*p) || (*p == '.' && is_digit(p[1])) || (*p == ' ' && is_digit(p[-1]) && is_digit(p[1]))) {
        if (*p != ' ') out += *p;
        ++p;
    }
    // Consumes the unit if it stands at p and reports whether it did, which lets the calls below
    // try alternatives in order.
    auto unit = [&](const char* gbk, const char* near, bool ling_counts) {
        if (!starts(p, gbk)) return false;
        out += gbk;
        p += std::strlen(gbk);
        mark_after_unit(p, out, near, ling_counts);
        return true;
    };
    unit("\xD4\xC2", " ", false);  // 月
    unit("\xC8\xD5", "|", false);  // 日
    unit("\xB5\xE3", " ", true);   // 点
    // The two-character units go first: 分 is the beginning of 分钟, and testing it earlier would put
    // the mark between 分 and 钟.
    if (!unit("\xB7\xD6\xD6\xD3", "|", true) && !unit("\xD0\xA1\xCA\xB1", "|", true)) {  // 分钟, 小时
        if (!unit("\xB7\xD6", "|", true)) unit("\xC3\xEB", "|", true);  // 分, 秒
    }
    // A 比 directly before another labelled number is set between bars, so 3比2 with both numbers
    // labelled gives "3|比|"; the second label is then handled by the main loop.
    if (starts(p, "\xB1\xC8") && starts(p + 2, kMarkPrefix)) {  // 比
        out += "|\xB1\xC8|";
        p += 2;
    }
}

// Copies a bounded string into a buffer of `capacity` bytes; false (buffer emptied) when
// it does not fit.
bool put(const std::string& text, char* buffer, size_t capacity) {
    // Equality is refused too, since the terminator takes one byte: 10 bytes of text need a
    // capacity of 11.
    if (text.size() >= capacity) {
        if (capacity > 0) buffer[0] = '\0';
        too_long();
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

// The target is cleared before the arguments are checked, so it is empty after a failure as well.
// A labelled phrase goes to its helper, and the loop resumes wherever that helper left p.
int DigitalPhrasePostProcess(const char* source, std::string* target) {
    if (target != nullptr) target->clear();
    if (!text_args_given(source, target != nullptr)) return 0;
    std::string& out = *target;
    const char* p = source;
    while (*p != '\0') {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\\') {
            if (starts(p, kDigStr)) {
                out += kDigStr;
                p += std::strlen(kDigStr);
                while (is_dig_str_symbol(*p)) out += *p++;
            } else if (starts(p, kTelegram)) {
                p += std::strlen(kTelegram);
                telegram(p, out);
            } else if (starts(p, kTelYear)) {
                p += std::strlen(kTelYear);
                telyear(p, out);
            } else if (starts(p, kDigital)) {
                digital(p, out);
            } else {
                // Only the backslash itself goes; the characters behind it are then copied as
                // ordinary text.
                ++p;
            }
        } else if (c >= 0x80 && p[1] != '\0') {
            // Both bytes are taken together so that a second byte of 0x5C is not read as the start
            // of a label.
            out.append(p, 2);
            p += 2;
        } else {
            out += *p++;
        }
    }
    return 1;
}

int DigitalPhrasePostProcess(char* source, char* target, size_t capacity) {
    if (target != nullptr && capacity > 0) target[0] = '\0';
    if (!text_args_given(source, target != nullptr)) return 0;
    std::string out;
    DigitalPhrasePostProcess(static_cast<const char*>(source), &out);
    // Happens before the size check, so the source is empty even when the result does not fit.
    source[0] = '\0';
    return put(out, target, capacity) ? 1 : 0;
}

// Digits fall under the dropped ASCII here, so numbers must already have been turned into Chinese
// by the earlier passes.
int ReplaceLetterWord(const char* source, std::string* target, std::string* letters) {
    if (!text_args_given(source, target != nullptr && letters != nullptr)) return 0;
    std::string& out = *target;
    out.clear();
    std::string tag;
    const char* p = source;
    while (*p != '\0') {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (is_letter(*p)) {
            const char* end = p;
            while (is_letter(*end)) ++end;
            while (p < end) {
                // A run of 300 letters becomes two tags, one for 255 letters and one for 45.
                const size_t n = std::min(static_cast<size_t>(end - p), kLetterRunMax);
                std::string run(p, n);
                *letters += run;
                tag.clear();
                LetterToChinese(run.data(), tag);
                out += tag;
                p += n;
            }
        } else if (c == '<') {
            // Finds the ">" that balances the first "<", so "<a<b>c>" is copied whole. In "<a<b>"
            // the depth never returns to 0: the first "<" becomes 小于, "a" is spelled and "<b>" is
            // copied as a tag. A bytewise scan is enough, as second bytes in GBK start at 0x40,
            // above both brackets.
            int depth = 0;
            const char* q = p;
            for (; *q != '\0'; ++q) {
                if (*q == '<') ++depth;
                else if (*q == '>' && --depth == 0) break;
            }
            if (*q == '\0') {
                out += kLessThan;
                ++p;
            } else {
                out.append(p, q + 1);
                p = q + 1;
            }
        } else if (c == '\\') {
            // Without a closing backslash only the opening one is dropped and the text behind it
            // is still processed.
            const char* close = find_backslash(p + 1);
            p = close != nullptr ? close + 1 : p + 1;
        } else if (c >= 0x80) {
            // A lead byte with no second byte can only be the last byte of the text; it is left
            // out.
            if (p[1] == '\0') break;
            out.append(p, 2);
            p += 2;
        } else {
            if (c == '|' || c == ' ' || c == '#' || c == '*') out += *p;
            ++p;
        }
    }
    return 1;
}

int ReplaceLetterWord(const char* source, char* target, char* letters, size_t capacity) {
    if (!text_args_given(source, target != nullptr && letters != nullptr && capacity > 0)) return 0;
    std::string out;
    std::string spelled(letters, strnlen(letters, capacity));
    const size_t before = spelled.size();
    ReplaceLetterWord(source, &out, &spelled);
    // Checked before put writes the target, so the letters stay unchanged on either failure.
    // Letters with no terminator within the capacity have a length equal to it and are refused
    // here too.
    if (spelled.size() >= capacity) {
        target[0] = '\0';
        too_long();
        return 0;
    }
    if (!put(out, target, capacity)) return 0;
    // Writes only the new part and the terminator: with "ab" present and "cd" spelled, 3 bytes go
    // to offset 2.
    std::memcpy(letters + before, spelled.c_str() + before, spelled.size() - before + 1);
    return 1;
}

int SpecStrCovert(char* source, char* target, size_t capacity) {
    if (!text_args_given(source, target != nullptr && capacity > 0)) return 0;
    std::string out;
    for (const char* p = source; *p != '\0'; ++p) {
        if (*p == '~') out += "\xB5\xBD";  // 到
        else out += *p;
    }
    if (!put(out, target, capacity)) return 0;
    // Reached only once the result is stored; after an overflow the source keeps its text.
    source[0] = '\0';
    return 1;
}

tokenize_status tokenize_sentence(const TTEXTHANDLECHS* handle, const std::string& source, std::string& target,
                                  std::string& letters, size_t capacity) {
    target.clear();
    if (!text_handle_given(handle)) return kTokenizeFailed;
    if (source.size() >= capacity) {
        too_long();
        return kTokenizeTooLong;
    }
    // Number tagging works between two buffers of the sentence's size.
    std::string in(source.c_str(), source.size() + 1);
    std::string tagged(capacity, '\0');
    if (TextDigitalProcess(handle, in.data(), tagged.data(), capacity) == 0) return kTokenizeTooLong;
    tagged.resize(std::strlen(tagged.c_str()));
    std::string marked, read;
    DigitalPhrasePostProcess(tagged.c_str(), &marked);
    // Marks and pauses add bytes, so a text that fitted after tagging can be too long here; the
    // size is tested again after each pass.
    if (marked.size() >= capacity) {
        too_long();
        return kTokenizeTooLong;
    }
    TextAlternatePron(marked.c_str(), &read);
    if (read.size() >= capacity) {
        too_long();
        return kTokenizeTooLong;
    }
    // Remembered so that an overflow can take back what this sentence appended. The limit covers
    // the letters of earlier calls too: with a capacity of 100 and 98 letters present, one more
    // fits and two do not.
    const size_t letters_before = letters.size();
    ReplaceLetterWord(read.c_str(), &target, &letters);
    if (target.size() >= capacity || letters.size() >= capacity) {
        target.clear();
        letters.resize(letters_before);
        too_long();
        return kTokenizeTooLong;
    }
    return kTokenizeDone;
}

int TextTokenize(const TTEXTHANDLECHS* handle, char* source, char* target, char* letters, size_t capacity) {
    if (!text_handle_given(handle)) return 0;
    if (!text_args_given(source, target != nullptr && letters != nullptr && capacity > 0)) return 0;
    std::string out;
    std::string spelled(letters, strnlen(letters, capacity));
    const size_t before = spelled.size();
    // A source without a terminator in its first `capacity` bytes arrives with exactly that length
    // and is refused as too long.
    if (tokenize_sentence(handle, std::string(source, strnlen(source, capacity)), out, spelled, capacity) !=
        kTokenizeDone) {
        target[0] = '\0';
        return 0;
    }
    // The sizes were checked against the capacity inside tokenize_sentence, so text and terminator
    // fit in both copies.
    std::memcpy(target, out.c_str(), out.size() + 1);
    std::memcpy(letters + before, spelled.c_str() + before, spelled.size() - before + 1);
    return 1;
}
