/*
 * Splits a stdio stream into blank-separated tokens, copying one at a time into a reused buffer.
 * One byte of look-ahead links the calls: the separator that ended a token stays in m_lookahead,
 * so the following next or next_line can tell a blank from a line end or the end of the stream.
 * Opening, attaching and rewinding put LF there, as if a line had just ended. In line mode
 * next_line must therefore run before the first next. A pushed token waits in a separate buffer.
 */
#include "base/ftoken_stream.h"

#include <cstdio>
#include <cstring>

#include "base/logger.h"
#include "base/regular_file.h"

namespace base_tools {
namespace str_util {
namespace {
constexpr size_t kInitialCapacity = 511;

// Holds the stream's lock for one token so that each byte is read without locking it
// again (getc locks per call, which dominated reading a model text).
class file_lock {
public:
    explicit file_lock(FILE* file) : m_file(file) { flockfile(m_file); }
    ~file_lock() { funlockfile(m_file); }
    file_lock(const file_lock&) = delete;
    file_lock& operator=(const file_lock&) = delete;

private:
    FILE* m_file;
};
}  // namespace

ftoken_stream::ftoken_stream()
    : m_file(nullptr),
      m_buf_size(0),
      m_pushed(false),
      m_attached(false),
      m_cross_lines(true),
      m_lookahead('\n') {
    init();
}

ftoken_stream::ftoken_stream(const char* path, bool cross_lines) : ftoken_stream() {
    open(path, cross_lines);
}

ftoken_stream::ftoken_stream(FILE* file, bool cross_lines) : ftoken_stream() {
    attach(file, cross_lines);
}

ftoken_stream::~ftoken_stream() { close(); }

void ftoken_stream::init() {
    close();  // an owned file would otherwise leak
    m_file = nullptr;
    m_attached = false;
    m_cross_lines = true;
    m_buf_size = kInitialCapacity;
    m_buf.assign(m_buf_size + 1, '\0');
    m_push_buf.clear();
    reset_position();
}

void ftoken_stream::reset_position() {
    m_pushed = false;
    m_lookahead = '\n';
}

bool ftoken_stream::open(const char* path, bool cross_lines) {
    // Closing comes first, so a failed open leaves no stream at all rather than the previous one.
    close();
    FILE* file = path != nullptr ? base_tools::fopen_regular(path, "rb") : nullptr;
    if (file == nullptr) {
        YK_LOG(3, "file_tokenzer open file %s failed", path != nullptr ? path : "(null)");
        return false;
    }
    m_file = file;
    m_attached = false;
    m_cross_lines = cross_lines;
    // A new stream starts at its own beginning, whatever an earlier one left behind.
    reset_position();
    return true;
}

bool ftoken_stream::attach(FILE* file, bool cross_lines) {
    close();
    m_file = file;
    m_attached = true;
    m_cross_lines = cross_lines;
    reset_position();
    return true;
}

bool ftoken_stream::close() {
    if (m_file != nullptr && !m_attached) std::fclose(m_file);
    m_file = nullptr;
    return true;
}

bool ftoken_stream::detach() {
    m_file = nullptr;
    return true;
}

const char* ftoken_stream::next() {
    if (m_file == nullptr) return nullptr;
    // Answered before the look-ahead is examined, so a pushed token comes back even at a line end
    // or after the last byte was read.
    if (m_pushed) {
        m_pushed = false;
        grow_memory(m_push_buf.size());
        std::memcpy(m_buf.data(), m_push_buf.c_str(), m_push_buf.size() + 1);
        return m_buf.data();
    }
    // After a line's last token the look-ahead stays LF, so repeated calls keep returning NULL
    // until next_line moves on.
    if (!m_cross_lines && m_lookahead == '\n') return nullptr;
    const file_lock lock(m_file);
    while (is_blank(m_lookahead)) m_lookahead = getc_unlocked(m_file);
    if (m_lookahead == '\n') {
        if (!m_cross_lines) return nullptr;
        while (is_blank(m_lookahead) || m_lookahead == '\n') m_lookahead = getc_unlocked(m_file);
    }
    if (m_lookahead == EOF) return nullptr;

    size_t n = 0;
    m_buf[n++] = static_cast<char>(m_lookahead);
    for (;;) {
        int c = getc_unlocked(m_file);
        // The separator is consumed from the stream but kept for the next call. On EOF the token
        // gathered so far is still returned, and NULL follows on the call after it.
        if (c == EOF || c == '\0' || c == '\n' || is_blank(c)) {
            m_lookahead = c;
            break;
        }
        // m_buf holds one byte more than m_buf_size, so the terminator fits even when n equals the
        // capacity. Long tokens double it: 511, 1022, 2044.
        if (n == m_buf_size) grow_memory(m_buf_size * 2);
        m_buf[n++] = static_cast<char>(c);
    }
    m_buf[n] = '\0';
    return m_buf.data();
}

bool ftoken_stream::next(std::string& out) {
    const char* token = next();
    if (token == nullptr) {
        out.clear();
        return false;
    }
    out = token;
    return true;
}

void ftoken_stream::push(const char* token) {
    if (token == nullptr) return;
    // Copied, because the token is often the pointer next returned, whose buffer the next read
    // overwrites.
    m_push_buf = token;
    m_pushed = true;
}

bool ftoken_stream::next_line() {
    if (m_file == nullptr || m_lookahead == EOF) return false;
    const file_lock lock(m_file);
    while (m_lookahead != '\n') {
        m_lookahead = getc_unlocked(m_file);
        if (m_lookahead == EOF) return false;
    }
    // This byte already belongs to the new line: LF here means an empty line, for which next
    // returns NULL at once.
    m_lookahead = getc_unlocked(m_file);
    return m_lookahead != EOF;
}

bool ftoken_stream::eof() const { return m_file == nullptr || m_lookahead == EOF; }

bool ftoken_stream::isopen() const { return m_file != nullptr; }

bool ftoken_stream::rewind() {
    if (m_file == nullptr || std::fseek(m_file, 0, SEEK_SET) != 0) return false;
    std::clearerr(m_file);
    // A stale look-ahead byte would otherwise be glued to the first token.
    reset_position();
    return true;
}

void ftoken_stream::grow_memory(size_t capacity) {
    if (capacity <= m_buf_size) return;
    m_buf.resize(capacity + 1, '\0');
    m_buf_size = capacity;
}

}  // namespace str_util
}  // namespace base_tools
