#pragma once

// Byte-string helpers shared by every component. All functions work on bytes and know
// no character encoding (reference texts are GBK). "Length -1" on a NUL-terminated text
// means its length is measured; character sets (`chars`, `delims`) are NUL-terminated
// sets of single bytes.

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace base_tools {
namespace str_util {

/// Appends what is left of `in` to `out`, read in blocks; the stream ends as getline
/// leaves it at the end (eof and fail set).
void read_rest(std::istream& in, std::string& out);

/// Removes leading and trailing bytes of `chars` in place; returns the new length.
size_t strip(std::string& text, const char* chars = " \t\r\n");
/// The same on a NUL-terminated text: the rest is moved to the front and terminated.
/// Returns the new length (0 for NULL or when nothing remains).
int strip(char* text, const char* chars = " \t\r\n", int len = -1);

/// Cuts `text` at every byte of `delims`, dropping empty pieces. `out` ends with exactly
/// the pieces (its strings are reused). Returns the count; an empty text empties out.
size_t split(const std::string& text, std::vector<std::string>& out, const char* delims);
/// The same on a NUL-terminated text; NULL empties out.
size_t split(const char* text, std::vector<std::string>& out, const char* delims, int len = -1);
/// The same with one delimiter byte.
size_t split(const std::string& text, std::vector<std::string>& out, char delim);
size_t split(const char* text, std::vector<std::string>& out, char delim, int len = -1);

/// The same, but only between GBK characters: a byte of 0x80 or more takes the next byte
/// along as its trail, so a trail byte equal to a delimiter (0x7C '|', 0x5F '_') never cuts.
size_t split_gbk(const std::string& text, std::vector<std::string>& out, const char* delims);

/// The same without copies: views into `text`, cut where `is_delim(byte)` holds. A
/// template so that the loop inlines the test (the dictionary loaders' hot path).
template <class IsDelim>
void split_view(std::string_view text, std::vector<std::string_view>& out, IsDelim is_delim) {
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_delim(text[i])) ++i;
        if (i == text.size()) break;
        const size_t start = i;
        while (i < text.size() && !is_delim(text[i])) ++i;
        out.push_back(text.substr(start, i - start));
    }
}

/// "A"-"Z" or "a"-"z".
bool is_alpha(char c);
/// "0"-"9".
bool is_digit(char c);

/// Reverses the bytes in place; returns the length (0 for NULL or empty).
int reverse_str(char* text, int len = -1);
size_t reverse_str(std::string& text);

/// Per-byte case conversion in place (C library rules); returns 0.
int toupper(char* text);
int tolower(char* text);
void toupper(std::string& text);
void tolower(std::string& text);
/// Copies at most dst_size - 1 converted bytes of `src` into `dst` and terminates it.
/// Returns the terminator written, or NULL when dst is NULL or dst_size is 0.
char* toupper(const char* src, char* dst, size_t dst_size);
char* tolower(const char* src, char* dst, size_t dst_size);

/// Copies the bytes of `text` up to its first byte of `delims` (or its end) into
/// `token`. Returns the position after that delimiter, or the end of the text; a
/// delimiter at the start yields an empty token. NULL text gives NULL and an empty token.
const char* strtok(const char* text, const char* delims, std::string& token);
/// The same into a buffer of `token_size` bytes; a longer token is cut to fit (the
/// returned position is the same). token_size 0 writes nothing.
const char* strtok(const char* text, const char* delims, char* token, size_t token_size);

/// The text before the last "\" or "/"; "./" when there is no separator after the first
/// byte. Returns true.
bool get_dir(const std::string& path, std::string& out);
/// The text after the last "\" or "/" (the whole path when it has none). False with out
/// empty for an empty path or a path ending in a separator.
bool get_file_name(const std::string& path, std::string& out);

/// Removes one final pinyin tone digit "1"-"4"; returns the new length.
size_t skip_tune(std::string& text);
/// Copies `src` without a final digit "0"-"9", at most dst_size - 1 bytes, and
/// terminates; returns the length written (0 for NULL or empty input or no room).
int skip_tune(const char* src, char* dst, size_t dst_size);
/// Removes a final digit "0"-"9" in place; returns the new length.
int skip_tune(char* text);

/// Removes every ASCII digit in place; returns the new length.
size_t remove_digit(std::string& text);

/// A copy with control bytes (below 0x20, and 0x7F) shown as '?', for texts from
/// files that go into log lines or onto a terminal.
std::string printable(const std::string& text);
/// Copies at most dst_size - 1 bytes of `src`, removes every digit from the copy and
/// terminates it; returns its length (0 for NULL or empty input or no room).
int remove_digit(const char* src, char* dst, size_t dst_size);
/// Removes every digit in place; returns the new length.
int remove_digit(char* text);

/// out := src with every occurrence of `pattern` replaced by `replacement`, left to
/// right without overlap. out stays empty when src or pattern is empty or replacement
/// is NULL. Returns 0.
int str_replace(const std::string& src, std::string& out, const char* pattern,
                const char* replacement);
int str_replace(const char* src, std::string& out, const char* pattern, const char* replacement);

}  // namespace str_util
}  // namespace base_tools

#include "base/cstr_tokenizer.h"
#include "base/ftoken_stream.h"
#include "base/tokenizer.h"
