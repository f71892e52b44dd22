#pragma once

// Lines of one text stored under a key each (a word at the line's start, say), found
// again by key in the order they were stored: an open-addressing table of views into the
// text instead of a map of strings. For dictionaries of a hundred thousand lines that are
// read at every start and looked up a few times per utterance.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace base_tools {

class keyed_lines {
public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    /// Takes `text` and makes room for `expected_lines` lines (more still fit). False,
    /// with nothing kept, for a text of 4 GB or more (offsets are 32-bit).
    bool reset(std::string text, std::size_t expected_lines);
    /// The text given to reset; lines and keys are views into it.
    const std::string& text() const { return m_text; }
    /// Stores `line` under `key`; both must be views into text().
    void add(std::string_view key, std::string_view line);

    /// The first line stored under `key`, kNone when there is none.
    std::uint32_t first(std::string_view key) const;
    /// The line stored after `line` under the same key, kNone after the last.
    std::uint32_t next(std::uint32_t line) const { return m_lines[line].next; }
    std::string_view line(std::uint32_t line) const { return view(m_lines[line].begin, m_lines[line].size); }
    /// The distinct keys in the order of their first lines.
    std::vector<std::string_view> keys() const;
    /// Distinct keys.
    std::size_t size() const { return m_keys.size(); }
    bool empty() const { return m_keys.empty(); }
    /// Forgets the text and the lines.
    void clear();

private:
    struct line_t {
        std::uint32_t begin = 0, size = 0;  ///< the line in m_text
        std::uint32_t next = kNone;         ///< the key's next line
    };
    struct key_t {
        std::uint32_t begin = 0, size = 0;          ///< the key in m_text
        std::uint32_t first = kNone, last = kNone;  ///< its lines, in the order stored
    };
    std::string_view view(std::uint32_t begin, std::uint32_t size) const {
        return std::string_view(m_text).substr(begin, size);
    }
    /// Grows the table to keep it at most half full.
    void grow();

    std::string m_text;
    std::vector<line_t> m_lines;
    std::vector<key_t> m_keys;
    std::vector<std::uint32_t> m_table;  ///< index into m_keys, kNone for a free slot
};

}  // namespace base_tools
