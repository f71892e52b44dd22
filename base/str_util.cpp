/*
 * Trims, splits, converts, tokenises and replaces byte strings, mostly through paired overloads
 * for std::string and C text. Nothing is kept between calls, so the results live in the caller's
 * strings and buffers. The plain split overloads feed one shared loop, and the set-based strip,
 * split and strtok look bytes up in a 256-entry table. split_gbk runs its own loop because it has
 * to step over two-byte characters. Functions given a destination size cut the result to leave
 * room for the terminator.
 */
#include "base/str_util.h"

#include <istream>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

namespace base_tools {
namespace str_util {

void read_rest(std::istream& in, std::string& out) {
    char buf[8192];
    while (in.read(buf, sizeof buf)) out.append(buf, sizeof buf);
    // A short last read ends the loop but has still filled part of buf, and gcount() tells how
    // much: 10000 bytes arrive as one block of 8192 and a rest of 1808.
    out.append(buf, static_cast<size_t>(in.gcount()));
}

namespace {

// A set of bytes (NUL never among them) looked up in one step: splitting a dictionary
// tests every byte, and scanning the set's text each time dominated loading one.
class byte_set {
public:
    // A null set leaves the table all false, so strip then removes nothing and split yields the
    // whole text as one piece.
    explicit byte_set(const char* set) {
        if (set == nullptr) return;
        for (const char* p = set; *p != '\0'; ++p) m_has[static_cast<unsigned char>(*p)] = true;
    }
    // The cast matters where char is signed: a byte of 0x80 or more would otherwise give a
    // negative index.
    bool operator()(char c) const { return m_has[static_cast<unsigned char>(c)]; }

private:
    bool m_has[256] = {};
};

size_t measured(const char* text, int len) {
    return len < 0 ? std::strlen(text) : static_cast<size_t>(len);
}

// Shared by every split form: `is_delim` decides, `out` keeps its strings for reuse.
template <class IsDelim>
size_t split_bytes(const char* text, size_t len, std::vector<std::string>& out, IsDelim is_delim) {
    size_t count = 0;
    size_t i = 0;
    while (i < len) {
        while (i < len && is_delim(text[i])) ++i;
        // Trailing delimiters end here, before a piece is started, so "a,,b," cut at ',' gives
        // just "a" and "b".
        if (i == len) break;
        size_t start = i;
        while (i < len && !is_delim(text[i])) ++i;
        if (count < out.size())
            out[count].assign(text + start, i - start);
        else
            out.emplace_back(text + start, i - start);
        ++count;
    }
    // Drops strings left from an earlier, longer result; until here `count`, not out.size(), is
    // the number of valid pieces.
    out.resize(count);
    return count;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

size_t strip(std::string& text, const char* chars) {
    const byte_set in_set(chars);
    size_t end = text.size();
    while (end > 0 && in_set(text[end - 1])) --end;
    size_t begin = 0;
    while (begin < end && in_set(text[begin])) ++begin;
    // The tail goes first because `begin` and `end` are both offsets into the untrimmed text. For
    // "  ab " they are 2 and 4: cutting at 4 and then removing 2 bytes leaves "ab".
    text.erase(end);
    text.erase(0, begin);
    return text.size();
}

int strip(char* text, const char* chars, int len) {
    if (text == nullptr) return 0;
    const byte_set in_set(chars);
    size_t end = measured(text, len);
    while (end > 0 && in_set(text[end - 1])) text[--end] = '\0';
    size_t begin = 0;
    while (begin < end && in_set(text[begin])) ++begin;
    if (begin > 0) std::memmove(text, text + begin, end - begin);
    // Written even when nothing was trimmed, so with an explicit `len` the buffer must have a
    // writable byte at text[len].
    text[end - begin] = '\0';
    return static_cast<int>(end - begin);
}

size_t split(const std::string& text, std::vector<std::string>& out, const char* delims) {
    return split_bytes(text.data(), text.size(), out, byte_set(delims));
}

size_t split(const char* text, std::vector<std::string>& out, const char* delims, int len) {
    if (text == nullptr) {
        out.clear();
        return 0;
    }
    return split_bytes(text, measured(text, len), out, byte_set(delims));
}

// Unlike the table-based forms, this one passes `delims` straight to strchr, so it must not be
// null.
size_t split_gbk(const std::string& text, std::vector<std::string>& out, const char* delims) {
    out.clear();
    std::string piece;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            piece += c;
            // A lead byte at the very end has no trail and is kept alone. Otherwise the trail is
            // consumed untested: 0x81 0x7C '|' 'a' cut at '|' gives the two-byte character and
            // "a".
            if (i + 1 < text.size()) piece += text[++i];
        } else if (c != '\0' && std::strchr(delims, c) != nullptr) {
            if (!piece.empty()) out.push_back(std::move(piece));
            // A moved-from string has an unspecified value, so it is emptied explicitly before the
            // next piece.
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) out.push_back(std::move(piece));
    return out.size();
}

size_t split(const std::string& text, std::vector<std::string>& out, char delim) {
    return split_bytes(text.data(), text.size(), out, [delim](char c) { return c == delim; });
}

size_t split(const char* text, std::vector<std::string>& out, char delim, int len) {
    if (text == nullptr) {
        out.clear();
        return 0;
    }
    return split_bytes(text, measured(text, len), out, [delim](char c) { return c == delim; });
}

bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int reverse_str(char* text, int len) {
    if (text == nullptr) return 0;
    size_t n = measured(text, len);
    // Works on bytes, so a two-byte character comes out with its bytes swapped.
    std::reverse(text, text + n);
    return static_cast<int>(n);
}

size_t reverse_str(std::string& text) {
    std::reverse(text.begin(), text.end());
    return text.size();
}

namespace {
// std::toupper and std::tolower are undefined for negative values other than EOF, hence the detour
// through unsigned char.
char upper_byte(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
char lower_byte(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

template <class Convert>
char* convert_copy(const char* src, char* dst, size_t dst_size, Convert convert) {
    if (dst == nullptr || dst_size == 0) return nullptr;
    size_t n = 0;
    if (src != nullptr)
        for (; n + 1 < dst_size && src[n] != '\0'; ++n) dst[n] = convert(src[n]);
    dst[n] = '\0';
    return dst + n;
}
}  // namespace

int toupper(char* text) {
    for (char* p = text; p != nullptr && *p != '\0'; ++p) *p = upper_byte(*p);
    return 0;
}

int tolower(char* text) {
    for (char* p = text; p != nullptr && *p != '\0'; ++p) *p = lower_byte(*p);
    return 0;
}

void toupper(std::string& text) {
    for (char& c : text) c = upper_byte(c);
}

void tolower(std::string& text) {
    for (char& c : text) c = lower_byte(c);
}

char* toupper(const char* src, char* dst, size_t dst_size) {
    return convert_copy(src, dst, dst_size, upper_byte);
}

char* tolower(const char* src, char* dst, size_t dst_size) {
    return convert_copy(src, dst, dst_size, lower_byte);
}

const char* strtok(const char* text, const char* delims, std::string& token) {
    // Cleared before `text` is read, so `text` must not point into `token`.
    token.clear();
    if (text == nullptr) return nullptr;
    const byte_set in_set(delims);
    const char* p = text;
    while (*p != '\0' && !in_set(*p)) ++p;
    token.assign(text, p);
    // Steps over one delimiter and never past the terminator. For "a,,b" successive calls give
    // "a", "" and "b"; a caller looping on the returned position stops when it points at the
    // terminator.
    return *p == '\0' ? p : p + 1;
}

const char* strtok(const char* text, const char* delims, char* token, size_t token_size) {
    std::string piece;
    const char* rest = strtok(text, delims, piece);
    if (token != nullptr && token_size > 0) {
        // The token_size > 0 test above keeps this subtraction from wrapping around.
        size_t n = std::min(piece.size(), token_size - 1);
        std::memcpy(token, piece.data(), n);
        token[n] = '\0';
    }
    return rest;
}

bool get_dir(const std::string& path, std::string& out) {
    // The scan stops at 1, which leaves a separator in the first byte to the root case: "a/b" ends
    // with pos 2 and gives "a", while "/b" ends with pos 1 and gives "/".
    size_t pos = path.size();
    while (pos > 1 && !is_separator(path[pos - 1])) --pos;
    // pos - 1 is the last separator when it lies after the first byte.
    if (pos > 1)
        out.assign(path, 0, pos - 1);
    else if (!path.empty() && is_separator(path[0]))
        out.assign(path, 0, 1);  // a file right under the root lives in the root, not in "./"
    else
        out = "./";
    return true;
}

bool get_file_name(const std::string& path, std::string& out) {
    // `out` may be `path` itself: read the path before touching out.
    if (path.empty() || is_separator(path.back())) {
        out.clear();
        return false;
    }
    size_t pos = path.size();
    while (pos > 0 && !is_separator(path[pos - 1])) --pos;
    out.assign(path, pos, std::string::npos);
    return true;
}

size_t skip_tune(std::string& text) {
    // Narrower than the C-text overloads, which drop any final digit: "ma5" stays whole here and
    // becomes "ma" there.
    if (!text.empty() && text.back() >= '1' && text.back() <= '4') text.pop_back();
    return text.size();
}

int skip_tune(const char* src, char* dst, size_t dst_size) {
    if (src == nullptr || *src == '\0' || dst == nullptr || dst_size == 0) {
        if (dst != nullptr && dst_size > 0) dst[0] = '\0';
        return 0;
    }
    size_t n = std::strlen(src);
    // The digit is dropped before the cut to size, so a digit that becomes last through the cut
    // stays: "ma1x" into 4 bytes gives "ma1".
    if (is_digit(src[n - 1])) --n;
    n = std::min(n, dst_size - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
    return static_cast<int>(n);
}

int skip_tune(char* text) {
    if (text == nullptr) return 0;
    size_t n = std::strlen(text);
    if (n > 0 && is_digit(text[n - 1])) text[--n] = '\0';
    return static_cast<int>(n);
}

std::string printable(const std::string& text) {
    std::string out(text);
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Bytes of 0x80 and above pass unchanged, and the length stays the same.
        if (u < 0x20 || u == 0x7F) c = '?';
    }
    return out;
}

size_t remove_digit(std::string& text) {
    text.erase(std::remove_if(text.begin(), text.end(), is_digit), text.end());
    return text.size();
}

int remove_digit(const char* src, char* dst, size_t dst_size) {
    if (src == nullptr || *src == '\0' || dst == nullptr || dst_size == 0) {
        if (dst != nullptr && dst_size > 0) dst[0] = '\0';
        return 0;
    }
    // The cut comes before the digits are removed, so they use up room: "1a2b3c" into 4 bytes
    // copies "1a2" and leaves "a". strnlen also keeps the read of `src` within that limit.
    size_t n = strnlen(src, dst_size - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
    return remove_digit(dst);
}

int remove_digit(char* text) {
    if (text == nullptr) return 0;
    // The write position never gets ahead of the read position, so compacting in place loses no
    // unread byte.
    char* out = text;
    for (const char* p = text; *p != '\0'; ++p)
        if (!is_digit(*p)) *out++ = *p;
    *out = '\0';
    return static_cast<int>(out - text);
}

int str_replace(const std::string& src, std::string& out, const char* pattern,
                const char* replacement) {
    // An empty pattern must stop here: it would match at every position with a length of 0, and
    // the loop below would never advance.
    if (src.empty() || pattern == nullptr || *pattern == '\0' || replacement == nullptr) {
        out.clear();
        return 0;
    }
    // Built aside: `out` may be `src` itself, or hold the pattern or replacement.
    std::string result;
    const size_t plen = std::strlen(pattern);
    size_t pos = 0;
    // The search runs over `src`, not the result, so inserted text is not matched again. Replacing
    // "aa" by "b" in "aaa" matches at 0, resumes at 2 and gives "ba".
    for (size_t hit; (hit = src.find(pattern, pos, plen)) != std::string::npos; pos = hit + plen) {
        result.append(src, pos, hit - pos);
        result.append(replacement);
    }
    result.append(src, pos, std::string::npos);
    out = std::move(result);
    return 0;
}

int str_replace(const char* src, std::string& out, const char* pattern, const char* replacement) {
    if (src == nullptr) {
        out.clear();
        return 0;
    }
    // The temporary string holds its own copy of the text, so `src` may point into `out`.
    return str_replace(std::string(src), out, pattern, replacement);
}

}  // namespace str_util
}  // namespace base_tools
