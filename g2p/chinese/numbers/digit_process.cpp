/*
 * Walks a GBK sentence once from left to right and lets the byte under the cursor choose the
 * handler: label, tag, digit run, two-byte character or sign. The handlers share one bounded
 * writer and move the cursor through its address; a 0 from one hands the same position to the next
 * fallback. The matchers also get the head of the sentence, because they look back over source
 * text that was already passed.
 */
#include "g2p/chinese/numbers/digit_process.h"

#include <cstring>
#include <string>

#include "g2p/chinese/numbers/digit_rules.h"
#include "g2p/g2p_message.h"

using digit_rules::is_digit;
using digit_rules::is_high;

// The table order is the priority: a run that several matchers would accept goes to the earliest,
// so moving an entry changes readings.
int KeyWordMatch(const char* head, const char** source, DigitWriter* target) {
    using Matcher = int (*)(const char*, const char**, DigitWriter*);
    static constexpr Matcher kMatchers[] = {DateTimeMatch, PhoneNumberMatch, BusNumberMatch, SerialNumberMatch,
                                            SprotsMatch,   QuantityMatch,    VersionMatch};
    if (!digit_rules::rule_args_ok(head, source, target)) return 0;
    for (Matcher m : kMatchers)
        if (m(head, source, target) == 1) return 1;
    return 0;
}

int ProcessDigitLabel(const char** source, DigitWriter* target) {
    if (source == nullptr || *source == nullptr || target == nullptr) return 0;
    const char* p = *source;
    if (*p != '\\') {
        g2p_print("\nError! The first character of digital label is not '\\' !");
        return 0;
    }
    const char* close = std::strchr(p + 1, '\\');
    if (close == nullptr) {
        g2p_print("\nError! The end character '\\' of digital label doesn't exist !");
        return 0;
    }
    // A point belongs to the number only when a digit follows: after a label, "3.5." gives up
    // "3.5" and leaves the last point as punctuation.
    const char* q = close + 1;
    while (is_digit(*q) || (*q == '.' && is_digit(q[1]))) ++q;
    // Label and number are copied together, so the main loop doesn't meet these digits again and
    // label them twice.
    target->put(std::string_view(p, static_cast<size_t>(q - p)));
    *source = q;
    return 1;
}

int ProcessTag(const char** source, DigitWriter* target) {
    if (source == nullptr || *source == nullptr || target == nullptr || **source != '<') return 0;
    std::string name, value, content;
    const char* end = ParseTag(*source, name, value, content);
    if (end == nullptr || end <= *source) return 0;
    target->put(std::string_view(*source, static_cast<size_t>(end - *source)));
    *source = end;
    return 1;
}

int TextDigitalProcess(const TTEXTHANDLECHS* handle, char* source, char* target, size_t capacity) {
    if (!text_handle_given(handle)) return 0;
    if (!text_args_given(source, target != nullptr)) return 0;
    DigitWriter out(target, capacity);
    const char* head = source;
    const char* p = source;
    while (*p != '\0' && !out.failed()) {
        const char* const at = p;
        const char c = *p;
        if (c == '\\') {
            if (ProcessDigitLabel(&p, &out) == 0) out.put(*p++);
        } else if (c == '<') {
            if (ProcessTag(&p, &out) == 0) out.put(*p++);
        } else if (is_digit(c)) {
            if (KeyWordMatch(head, &p, &out) == 0 && DefaultDigitProcess(head, &p, &out) == 0) {
                // Nothing could be written for the run: keep its digits as they are.
                while (is_digit(*p)) out.put(*p++);
            }
        } else if (is_high(c) && p[1] != '\0') {
            // Both bytes go over at once, because a GBK trail byte may equal '\\' or '~' and would
            // otherwise be taken for a label or a sign.
            out.put(std::string_view(p, 2));
            p += 2;
        } else if (c == '*' || c == '-' || c == '/' || c == '~') {
            if (OtherSymbolMatch(head, &p, &out) == 0) {
                out.put(' ');
                ++p;
            }
        } else {
            out.put(*p++);
        }
        // A rule that claims the text must move on; never loop in place.
        if (p <= at) {
            out.put(*at);
            p = at + 1;
        }
    }
    if (out.failed()) {
        if (capacity != 0) target[0] = '\0';
        g2p_print("\nError! Target text is too small for the tagged text!");
        return 0;
    }
    // Cleared only here, since the rules read back through `head` during the whole pass.
    source[0] = '\0';
    return 1;
}
