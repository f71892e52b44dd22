#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace base_tools {
namespace str_util {

/// Reads tokens separated by space, tab, CR, LF (and NUL) from a stdio stream, with one
/// token of push-back. Across lines (the default) line ends are plain separators. In
/// line mode `next` stops at the end of each line; the reading pattern is: next_line,
/// then next until NULL, and repeat (an empty line yields no token; the first next_line
/// moves to the first line).
class ftoken_stream {
public:
    ftoken_stream();
    /// init, then open.
    explicit ftoken_stream(const char* path, bool cross_lines = true);
    /// init, then attach.
    explicit ftoken_stream(FILE* file, bool cross_lines = true);
    ~ftoken_stream();
    ftoken_stream(const ftoken_stream&) = delete;
    ftoken_stream& operator=(const ftoken_stream&) = delete;

    /// No stream, line state as at the start, token buffer of capacity 511.
    void init();
    /// Opens `path` for binary reading (owned). Failure: error entry, false.
    bool open(const char* path, bool cross_lines = true);
    /// Reads from `file` without owning it. Returns true.
    bool attach(FILE* file, bool cross_lines = true);
    /// Closes the stream when owned and forgets it. Returns true.
    bool close();
    /// Forgets the stream without closing it. Returns true.
    bool detach();

    /// The next token (a pushed token first); valid until the next call. NULL at the end
    /// of the stream, without a stream, or in line mode at the end of the line.
    const char* next();
    /// The same into `out`; false with out emptied when there is none.
    bool next(std::string& out);
    /// The token the next `next` returns; one slot, a later push replaces it. NULL is
    /// ignored.
    void push(const char* token);
    /// Skips the rest of the current line and reads the first byte of the next one.
    /// False without a stream or at the end of the stream.
    bool next_line();
    /// True without a stream or once its end was reached.
    bool eof() const;
    /// A stream is held.
    bool isopen() const;
    /// Back to the start of the stream, line state as after init, push-back dropped.
    /// False without a stream or when the stream cannot seek.
    bool rewind();
    /// Grows the token buffer to `capacity` bytes plus a terminator.
    void grow_memory(size_t capacity);

private:
    // NUL counts as blank so that a stray NUL byte never yields an empty token.
    static bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\0'; }
    void reset_position();

    FILE* m_file;               ///< stream read from
    std::vector<char> m_buf;    ///< token buffer, capacity + 1 bytes
    size_t m_buf_size;          ///< token capacity
    bool m_pushed;              ///< m_push_buf waits to be returned
    bool m_attached;            ///< m_file is not ours to close
    bool m_cross_lines;         ///< line ends are plain separators
    int m_lookahead;            ///< last byte read and not used yet (LF at the start, EOF at the end)
    std::string m_push_buf;     ///< pushed token
};

}  // namespace str_util
}  // namespace base_tools
