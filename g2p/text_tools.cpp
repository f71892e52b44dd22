/*
 * Walks, searches and compares GBK text, and reads numbers from files and byte buffers. NextChar
 * sets the step for the forward searches, which compare at character starts so that the second
 * byte of one character and the first of the next are not taken for a match. The search functions
 * differ in what they count: characters, fixed-size items or table entries. The file readers fetch
 * bytes and build the value by shifts, so the result does not depend on the machine's byte order.
 */
#include "g2p/text_tools.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace TextTools {

namespace {

// The cast matters where char is signed: such bytes would be negative there and the comparison
// would fail.
bool high(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Copies at most n bytes and stops at a NUL, so n may exceed the string's length.
std::string lowered(const char* s, size_t n) {
    std::string copy(s, strnlen(s, n));
    for (char& c : copy)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return copy;
}

int16_t sign(int r) { return static_cast<int16_t>(r < 0 ? -1 : r > 0 ? 1 : 0); }

}  // namespace

// A lead byte right before the NUL counts as one byte, so a walking loop lands on the NUL and does
// not jump over it.
const char* NextChar(const char* p) { return high(p[0]) && p[1] != '\0' ? p + 2 : p + 1; }

const char* PrevChar(const char* start, const char* p) {
    if (p <= start) return start;
    if (high(p[-1]) && p - start > 1) return p - 2;
    return p - 1;
}

char CharBefore(const char* head, const char* position) {
    if (head == nullptr || position == nullptr || position <= head) return '\0';
    const char* prev = head;
    // Walks forward because a byte alone does not show whether it is the second half of a
    // character; only a walk from a known start does.
    for (const char* q = head; q < position && *q != '\0'; q = NextChar(q)) prev = q;
    // A gap of one byte means the last character was a single byte; after a two-byte character the
    // gap is two and the result is NUL.
    return prev + 1 == position ? *prev : '\0';
}

int IsInSBCWordList(int16_t code, const char* list) {
    // Codes from 0x8000 up arrive negative: 0xB0A1 comes in as -20319 and must be turned back into
    // 45217 to equal TtsGetWord's result.
    const unsigned want = static_cast<uint16_t>(code);
    int position = 1;
    for (const char* p = list; *p != '\0'; p = NextChar(p), ++position)
        if (TtsGetWord(p) == want) return position;
    return 0;
}

int IsInString(char c, const char* s) {
    for (; *s != '\0'; ++s)
        if (*s == c) return 1;
    return 0;
}

unsigned TtsGetWord(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    // A character at the end has NUL as its second byte; never read beyond it.
    return u[0] == 0 ? 0 : u[0] * 256u + u[1];
}

int IsMatching(const char* word, const char* text) {
    if (word == nullptr || text == nullptr || *word == '\0' || *text == '\0') return 0;
    const size_t n = std::strlen(word);
    for (const char* p = text; *p != '\0'; p = NextChar(p))
        if (std::strncmp(p, word, n) == 0) return 1;
    return 0;
}

int IsMatching2(const char* word, const char* list, int n) {
    if (word == nullptr || list == nullptr || n <= 0 || std::strlen(word) != static_cast<size_t>(n)) return 0;
    int position = 1;
    // Counts characters, not items: "cd" in "abcd" gives 3 here but 2 from IsMatching3, which
    // steps by n bytes.
    for (const char* p = list; *p != '\0'; p = NextChar(p), ++position)
        if (std::strncmp(p, word, static_cast<size_t>(n)) == 0) return position;
    return 0;
}

int IsMatching3(const char* word, const char* list, int n) {
    if (word == nullptr || list == nullptr || *word == '\0' || *list == '\0' || n <= 0 ||
        std::strlen(word) != static_cast<size_t>(n))
        return 0;
    const size_t length = std::strlen(list);
    int index = 1;
    // A remainder shorter than n at the end of the list is not compared.
    for (size_t at = 0; at + static_cast<size_t>(n) <= length; at += static_cast<size_t>(n), ++index)
        if (std::memcmp(list + at, word, static_cast<size_t>(n)) == 0) return index;
    return 0;
}

const char* IsOccurAround(const char* start, const char* p, const char* end, const char* word) {
    if (start == nullptr || p == nullptr || end == nullptr || word == nullptr || *word == '\0') return nullptr;
    const size_t n = std::strlen(word);
    for (const char* q = p; q > start;) {
        // Steps back before comparing, so `p` itself is left to the forward loop, while `start` is
        // still tested.
        q = PrevChar(start, q);
        if (std::strncmp(q, word, n) == 0) return q;
    }
    for (const char* q = p; *q != '\0' && q + n - 1 <= end; q = NextChar(q))
        if (std::strncmp(q, word, n) == 0) return q;
    return nullptr;
}

int IsDigit(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    if (u[0] >= '0' && u[0] <= '9') return 1;
    // The second byte is read only after 0xA3 has matched, so an empty string is not read past its
    // NUL.
    return u[0] == 0xA3 && u[1] >= 0xB0 && u[1] <= 0xB9 ? 1 : 0;
}

int InStrSBC(const char* list, const char* ch) { return InStrSBCA(list, ch) >= 0 ? 1 : 0; }

int InStrSBCA(const char* list, const char* ch) {
    if (list == nullptr || ch == nullptr || ch[0] == '\0') return -1;
    int index = 0;
    // Steps two bytes without looking at them, so a single-byte character in the list would shift
    // the pairs after it.
    for (const char* p = list; p[0] != '\0' && p[1] != '\0'; p += 2, ++index)
        if (p[0] == ch[0] && p[1] == ch[1]) return index;
    return -1;
}

int ChnSymIndex(uint16_t code, const uint16_t* table, int count) {
    for (int i = 0; table != nullptr && i < count; ++i)
        if (table[i] == code) return i;
    return -1;
}

void Lower(char* s) {
    for (; *s != '\0'; ++s)
        if (*s >= 'A' && *s <= 'Z') *s = static_cast<char>(*s - 'A' + 'a');
}

int16_t StrcmpNoCaseType(const char* a, const char* b) {
    // strcmp promises only the sign of its result, so sign() reduces it to -1, 0 or 1.
    return sign(std::strcmp(lowered(a, std::strlen(a)).c_str(), lowered(b, std::strlen(b)).c_str()));
}

int16_t StrncmpNoCaseType(const char* a, const char* b, int n) {
    // Lengths above 127 give 1 without any comparison, even for equal strings.
    if (n > 127) return 1;
    if (n <= 0) return 0;
    return sign(std::strcmp(lowered(a, static_cast<size_t>(n)).c_str(), lowered(b, static_cast<size_t>(n)).c_str()));
}

char* IntToStr(int value, char* buffer, int radix) {
    if (radix == 10) {
        std::snprintf(buffer, 34, "%d", value);
    } else if (radix == 16) {
        std::snprintf(buffer, 34, "%x", static_cast<unsigned>(value));
    } else if (radix == 2) {
        // Shifting an unsigned value brings in zeros, so the loop also ends for negative numbers:
        // -1 gives 32 ones, which with the NUL fill 33 bytes.
        unsigned v = static_cast<unsigned>(value);
        char digits[33];
        int n = 0;
        // Runs at least once, so 0 is written as "0".
        do {
            digits[n++] = static_cast<char>('0' + (v & 1u));
            v >>= 1;
        } while (v != 0);
        // Digits were collected lowest first and are reversed here: 6 is gathered as 0, 1, 1 and
        // written as "110".
        for (int i = 0; i < n; ++i) buffer[i] = digits[n - 1 - i];
        buffer[n] = '\0';
    }
    return buffer;
}

// Rounds downward, where a plain cast would cut toward zero: -1.5 gives -2. The result must fit an
// int.
int floorint(double x) { return static_cast<int>(std::floor(x)); }

long FileLen(FILE* file) {
    // The position is saved before seeking to the end, so that it can be put back once the length
    // is read.
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long length = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return length;
}

uint16_t fGetWord(FILE* file) {
    unsigned char b[2];
    // A short read gives 0, which a caller cannot tell from a stored zero. Bytes 12 34 (hex) give
    // 0x1234 here and 0x3412 from fGetReverseWord.
    if (std::fread(b, 1, 2, file) != 2) return 0;
    return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

uint16_t fGetReverseWord(FILE* file) {
    unsigned char b[2];
    if (std::fread(b, 1, 2, file) != 2) return 0;
    return GetReverseWord(b);
}

uint32_t fGetReverseDWord(FILE* file) {
    unsigned char b[4];
    if (std::fread(b, 1, 4, file) != 4) return 0;
    return GetReverseDWord(b);
}

float fGetReverseFloat(FILE* file) {
    const uint32_t bits = fGetReverseDWord(file);
    float value;
    // Copies the bit pattern without converting the number: bytes 00 00 80 3F give 0x3F800000,
    // which is 1.0.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint16_t GetReverseWord(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t GetReverseDWord(const unsigned char* p) {
    // Each byte is widened to unsigned before shifting; a top byte of 0x80 or more, shifted by 24
    // as an int, would reach the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace TextTools

// The memory is not cleared and the result may be null, so callers must check it and release it
// with mem_free.
void* mem_alloc(uint32_t size) { return std::malloc(size); }

int mem_free(void* p) {
    std::free(p);
    return 0;
}
