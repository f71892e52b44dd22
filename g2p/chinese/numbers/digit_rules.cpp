/*
 * Holds the bounded output writer and the text probes that the tagging rules share. The rules
 * collect a run of digits and separators, probe the words before and after it, and then put their
 * reading into the writer. Once a write fails the writer stays failed, so callers may go on
 * writing and test `failed()` later.
 */
#include "g2p/chinese/numbers/digit_rules.h"

#include <cstring>

#include "g2p/chinese/numbers/window_search.h"
#include "g2p/g2p_message.h"
#include "g2p/text_tools.h"

DigitWriter::DigitWriter(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {
    if (capacity_ == 0) {
        failed_ = true;
        return;
    }
    buffer_[0] = '\0';
}

void DigitWriter::put(std::string_view text) {
    if (failed_) return;
    // One byte is kept for the NUL: with capacity 8 and 5 bytes written, 2 more fit and 3 are
    // refused. As `size_` stays below `capacity_` in a working writer, the subtraction can't wrap.
    if (text.size() >= capacity_ - size_) {
        failed_ = true;
        return;
    }
    std::memcpy(buffer_ + size_, text.data(), text.size());
    size_ += text.size();
    buffer_[size_] = '\0';
}

void DigitWriter::truncate(size_t length) {
    if (length >= size_) return;
    size_ = length;
    buffer_[size_] = '\0';
}

namespace digit_rules {

// The window's last byte is the one before `position`, so at the head there is nothing to search.
int before(const char* head, const char* position, const char* const* table, int count, int margin) {
    if (head == nullptr || position == nullptr || position <= head) return -1;
    return FindWordBackWard(position - 1, head, table, count, margin);
}

int after(const char* position, const char* const* table, int count, int margin) {
    if (position == nullptr) return -1;
    return FindWordForward(position, table, count, margin);
}

const char* word_at(const char* position, const char* word) {
    // An empty word would compare equal at every position, hence the refusal.
    if (position == nullptr || word == nullptr || *word == '\0') return nullptr;
    const char* p = position;
    while (*p != '\0') {
        if (*p == ' ' || *p == '#' || *p == '&' || *p == '|') {
            ++p;
            continue;
        }
        if (*p == '<' || *p == '\\') {
            const char* q = std::strchr(p + 1, *p == '<' ? '>' : '\\');
            // A closed tag or label is skipped only if `word` doesn't begin right there, which
            // lets a word starting with '<' or '\\' still be found.
            if (q != nullptr && std::strncmp(p, word, std::strlen(word)) != 0) {
                p = q + 1;
                continue;
            }
        }
        break;
    }
    return std::strncmp(p, word, std::strlen(word)) == 0 ? p : nullptr;
}

std::string collect(const char* start, const char* set, size_t limit, bool* cut) {
    std::string run;
    const char* p = start;
    // The NUL test must come first, because strchr also finds the terminator of `set`.
    while (*p != '\0' && (is_digit(*p) || std::strchr(set, *p) != nullptr)) {
        if (run.size() == limit) break;
        run.push_back(*p);
        ++p;
    }
    // Measured before the trailing blanks are dropped, so blanks count towards `limit`.
    const bool longer = *p != '\0' && (is_digit(*p) || std::strchr(set, *p) != nullptr);
    if (cut != nullptr) *cut = longer;
    if (longer) print_run_overflow();
    while (!run.empty() && run.back() == ' ') run.pop_back();
    return run;
}

std::string digits_of(std::string_view text) {
    std::string out;
    for (char c : text)
        if (is_digit(c)) out.push_back(c);
    return out;
}

bool rule_args_ok(const char* head, const char* const* source, const DigitWriter* target) {
    if (head == nullptr) {
        g2p_print("\nError! Pointer of the head character of the total source string is NULL!");
        return false;
    }
    if (source == nullptr || *source == nullptr) {
        g2p_print("\nError! Pointer of pointer of source text is NULL!");
        return false;
    }
    if (target == nullptr) {
        g2p_print("\nError! Pointer of pointer of target text is NULL!");
        return false;
    }
    return true;
}

void print_run_overflow() { g2p_print("\nWarning! Memory size for storing phone number is overflowed!"); }

}  // namespace digit_rules
