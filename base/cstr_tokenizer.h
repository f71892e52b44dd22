#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace base_tools {
namespace str_util {

/// Splits a NUL-terminated text into tokens in place: the delimiter after each token is
/// overwritten with NUL and the token is returned as a pointer into the text. By default
/// the text is copied first into the tokenizer's own buffer, leaving the caller's text
/// unchanged; tokens then stay valid until the next set_str. Runs of delimiters produce
/// no empty tokens.
class cstr_tokenizer {
public:
    cstr_tokenizer();
    /// Copies `text` (len -1: up to its terminator) and rewinds over the copy.
    explicit cstr_tokenizer(const char* text, int len = -1);
    /// As set_str(text, copy, len).
    cstr_tokenizer(char* text, bool copy, int len = -1);
    cstr_tokenizer(const cstr_tokenizer&) = delete;
    cstr_tokenizer& operator=(const cstr_tokenizer&) = delete;

    /// Copies `len` bytes of `text` (-1: up to its terminator) and rewinds over the copy.
    /// NULL or an empty text changes nothing.
    void set_str(const char* text, int len = -1);
    /// With `copy`, as the copying form (honouring `len`). Without, cuts the caller's
    /// writable text itself, up to its terminator. NULL or an empty text changes nothing.
    void set_str(char* text, bool copy, int len = -1);
    /// The next token, terminated in place; NULL when none is left.
    char* next();
    /// Replaces the set by a copy; NULL or the same set changes nothing.
    void set_delimiter(const char* delims);
    /// Detaches the text; the buffer and the delimiters stay.
    void clear();
    /// Grows the copy buffer to 1.5 times `needed` bytes when it is smaller than that.
    void resize_buffer(size_t needed);

private:
    bool is_delimiter(char c) const;
    void copy_in(const char* text, size_t n);

    std::vector<char> m_buf;    ///< own copy of the text, NUL-terminated
    std::string m_delimiters;   ///< delimiter set
    char* m_begin;              ///< text being cut
    char* m_end;                ///< its terminator
    char* m_cur;                ///< scan position; NULL when exhausted
    bool m_copied;              ///< the text is m_buf
};

}  // namespace str_util
}  // namespace base_tools
