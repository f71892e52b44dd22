#include "g2p/chinese/numbers/window_search.h"

#include <cstring>
#include <vector>

#include "g2p/text_tools.h"

namespace {

bool uncounted(char c) { return c == ' ' || c == '#' || c == '&' || c == '|'; }

// Start of the window that reaches back from `position` over `budget` counted bytes.
// `second[i]` tells that head[i] is the second byte of a two-byte character: such a byte
// may be "|" or "\\" but counts like any other and is no mark, tag or label end.
const char* back_window_start(const char* position, const char* head, long budget, const std::vector<bool>& second) {
    auto is_second = [&](const char* q) { return second[static_cast<size_t>(q - head)]; };
    const char* p = position;
    const char* start = position;
    while (p >= head && budget > 0) {
        if (!is_second(p)) {
            if (uncounted(*p)) {
                --p;
                continue;
            }
            if (*p == '>' || *p == '\\') {
                const char open = *p == '>' ? '<' : '\\';
                const char* q = p - 1;
                while (q >= head && (*q != open || is_second(q))) --q;
                if (q >= head) {
                    p = q - 1;
                    continue;
                }
            }
        }
        start = p;
        --budget;
        --p;
    }
    return start;
}

// One byte past the window that reaches forward from `position` over `budget` counted bytes.
const char* forward_window_end(const char* position, long budget, ForwardScan& scan) {
    const char* p = position;
    const char* end = position;
    bool second = false;  // p is the second byte of a two-byte character: counted, nothing more
    while (*p != '\0' && budget > 0) {
        if (!second) {
            if (uncounted(*p)) {
                ++p;
                continue;
            }
            if (*p == '<' || *p == '\\') {
                const char* q = *p == '<' ? scan.greater.find(p + 1) : scan.backslash.find(p + 1);
                if (q != nullptr) {
                    p = q + 1;
                    continue;
                }
            }
        }
        second = !second && static_cast<unsigned char>(*p) >= 0x80 && p[1] != '\0';
        ++p;
        end = p;
        --budget;
    }
    return end;
}

}  // namespace

int FindWordBackWard(const char* position, const char* head, const char* const* table, int count, int margin) {
    if (position == nullptr || head == nullptr || table == nullptr || position < head) return -1;
    const long available = position - head + 1;
    std::vector<const char*> starts;
    std::vector<bool> second(static_cast<size_t>(available), false);
    for (const char* q = head; q <= position && *q != '\0'; q = TextTools::NextChar(q)) {
        starts.push_back(q);
        if (TextTools::NextChar(q) == q + 2 && q + 1 <= position) second[static_cast<size_t>(q + 1 - head)] = true;
    }
    for (int i = 0; i < count; ++i) {
        const char* word = table[i];
        if (word == nullptr) continue;
        const long length = static_cast<long>(std::strlen(word));
        if (length == 0 || length > available) continue;
        const char* start = back_window_start(position, head, length + margin, second);
        // Character starts are only known walking forward from the head.
        for (auto q = starts.rbegin(); q != starts.rend() && *q >= start; ++q) {
            if (std::strncmp(*q, word, static_cast<size_t>(length)) == 0) return i;
        }
    }
    return -1;
}

int FindWordForward(const char* position, const char* const* table, int count, int margin) {
    ForwardScan scan;
    return FindWordForward(position, table, count, margin, scan);
}

int FindWordForward(const char* position, const char* const* table, int count, int margin, ForwardScan& scan) {
    if (position == nullptr || table == nullptr) return -1;
    for (int i = 0; i < count; ++i) {
        const char* word = table[i];
        if (word == nullptr) continue;
        const long length = static_cast<long>(std::strlen(word));
        // Only as much of the text as the word needs is measured: the rest may be long.
        if (length == 0 || strnlen(position, static_cast<size_t>(length)) < static_cast<size_t>(length)) continue;
        const char* end = forward_window_end(position, length + margin, scan);
        for (const char* q = position; q < end && *q != '\0'; q = TextTools::NextChar(q)) {
            if (q + length <= end + 1 && std::strncmp(q, word, static_cast<size_t>(length)) == 0) return i;
        }
    }
    return -1;
}
