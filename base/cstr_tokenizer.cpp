/*
 * Cuts a text into tokens by writing NUL over delimiters and moving a cursor forward. The text is
 * either a copy in m_buf or the caller's own writable memory, and m_copied records which. set_str
 * places the cursor, next advances it until it becomes NULL, and another set_str starts again.
 */
#include "base/cstr_tokenizer.h"

#include <cstring>
#include <functional>

namespace base_tools {
namespace str_util {

cstr_tokenizer::cstr_tokenizer()
    : m_delimiters(" \t\r\n"), m_begin(nullptr), m_end(nullptr), m_cur(nullptr), m_copied(false) {}

cstr_tokenizer::cstr_tokenizer(const char* text, int len) : cstr_tokenizer() { set_str(text, len); }

cstr_tokenizer::cstr_tokenizer(char* text, bool copy, int len) : cstr_tokenizer() {
    set_str(text, copy, len);
}

void cstr_tokenizer::set_str(const char* text, int len) {
    if (text == nullptr) return;
    size_t n = len < 0 ? std::strlen(text) : static_cast<size_t>(len);
    if (n == 0) return;
    const std::less<const char*> before;
    // std::less orders unrelated pointers too, which a plain < does not guarantee. The temporary
    // also avoids a memcpy between overlapping parts of m_buf.
    if (!m_buf.empty() && !before(text, m_buf.data()) && before(text, m_buf.data() + m_buf.size())) {
        // A token of our own copy: keep it alive across the buffer's growth.
        std::string own(text, n);
        copy_in(own.data(), n);
    } else {
        copy_in(text, n);
    }
}

void cstr_tokenizer::copy_in(const char* text, size_t n) {
    // Comes first because growing replaces the storage and may clear the positions set below.
    resize_buffer(n + 1);
    std::memcpy(m_buf.data(), text, n);
    m_buf[n] = '\0';
    m_copied = true;
    m_begin = m_cur = m_buf.data();
    m_end = m_begin + n;
}

void cstr_tokenizer::set_str(char* text, bool copy, int len) {
    if (copy) {
        set_str(static_cast<const char*>(text), len);
        return;
    }
    if (text == nullptr || *text == '\0') return;
    // Keeps a later growth of m_buf from detaching the caller's text.
    m_copied = false;
    m_begin = m_cur = text;
    m_end = text + std::strlen(text);
}

bool cstr_tokenizer::is_delimiter(char c) const {
    // The size leaves out the set's terminator, so NUL is not a delimiter.
    return std::memchr(m_delimiters.data(), static_cast<unsigned char>(c), m_delimiters.size()) != nullptr;
}

char* cstr_tokenizer::next() {
    while (m_cur != nullptr) {
        char* start = m_cur;
        while (m_cur != m_end && !is_delimiter(*m_cur)) ++m_cur;
        if (m_cur == m_end) {
            m_cur = nullptr;
            // The token already ends at the text's terminator.
            return start == m_end ? nullptr : start;
        }
        if (m_cur != start) {
            *m_cur++ = '\0';
            return start;
        }
        // An empty stretch is passed over: "a  b" gives "a", skips the second space, then gives
        // "b".
        ++m_cur;
    }
    return nullptr;
}

void cstr_tokenizer::set_delimiter(const char* delims) {
    if (delims == nullptr || m_delimiters == delims) return;
    // Applies from the cursor onward, so the set can change between two calls of next.
    m_delimiters = delims;
}

void cstr_tokenizer::clear() { m_begin = m_end = m_cur = nullptr; }

void cstr_tokenizer::resize_buffer(size_t needed) {
    if (m_buf.size() >= needed) return;
    // Any tokens handed out from the old buffer die with it; set_str starts afresh anyway.
    std::vector<char> bigger(needed + needed / 2);
    // Needing 11 bytes allocates 16. The old storage is freed on return, so positions pointing
    // into it are cleared.
    m_buf.swap(bigger);
    if (m_copied) clear();
}

}  // namespace str_util
}  // namespace base_tools
