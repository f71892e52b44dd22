/*
 * Hands out tokens by moving one cursor over the attached bytes and copying each token into the
 * caller's string. Attaching a text puts the cursor at its start; next() sets it to null at the
 * end, so later calls return false until another text is attached.
 */
#include "base/tokenizer.h"

#include <cstring>

namespace base_tools {
namespace str_util {
namespace {
const char kDefaultDelimiters[] = " \t\r\n";
}

tokenizer::tokenizer()
    : m_delimiters(kDefaultDelimiters), m_begin(nullptr), m_end(nullptr), m_cur(nullptr) {}

tokenizer::tokenizer(const std::string& text, const char* delims) : tokenizer() {
    set_string(text);
    set_delimiter(delims);
}

tokenizer::tokenizer(std::string&& text, const char* delims) : tokenizer() {
    set_string(std::move(text));
    set_delimiter(delims);
}

tokenizer::tokenizer(const char* text, const char* delims) : tokenizer() {
    set_delimiter(delims);
    set_string(text);
}

void tokenizer::attach(std::string_view text) {
    if (text.empty()) {
        m_begin = m_end = m_cur = nullptr;
        return;
    }
    m_begin = m_cur = text.data();
    m_end = text.data() + text.size();
}

void tokenizer::set_string(const std::string& text) { attach(text); }

void tokenizer::set_string(std::string&& text) {
    // The move comes first because a short string can keep its bytes inside the object, so
    // pointers taken from the source would not follow them into m_owned.
    m_owned = std::move(text);
    attach(m_owned);
}

void tokenizer::set_string(const char* text) {
    attach(text == nullptr ? std::string_view() : std::string_view(text));
}

void tokenizer::set_delimiter(const char* delims) {
    m_delimiters = delims != nullptr ? delims : kDefaultDelimiters;
}

bool tokenizer::is_delimiter(char c) const {
    // The strlen count leaves out the terminating zero, so a zero byte in the text is ordinary
    // token content.
    return std::memchr(m_delimiters, static_cast<unsigned char>(c), std::strlen(m_delimiters)) != nullptr;
}

bool tokenizer::next(std::string& out) {
    while (m_cur != nullptr) {
        const char* start = m_cur;
        while (m_cur != m_end && !is_delimiter(*m_cur)) ++m_cur;
        if (m_cur == m_end) {
            m_cur = nullptr;
            if (start == m_end) break;  // only delimiters were left
            out.assign(start, m_end);
            return true;
        }
        if (m_cur != start) {
            out.assign(start, m_cur);
            // Steps past the delimiter that ended the token: after "a" in "a b" the cursor is on
            // b.
            ++m_cur;
            return true;
        }
        ++m_cur;  // a delimiter at the start: no empty token
    }
    out.clear();
    return false;
}

}  // namespace str_util
}  // namespace base_tools
