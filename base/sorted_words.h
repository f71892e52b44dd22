#pragma once

// A read-only set of words kept as one text and a sorted array of offsets into it: word
// lists of a hundred thousand lines load without a tree node and a string per word.
// Words compare as std::string does (bytes, unsigned).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace base_tools {

class sorted_words {
public:
    /// Which part of a line is its word.
    enum class key {
        first_field,   ///< the first run of bytes other than blank, tab, CR and LF
        trimmed_line,  ///< the line less leading and trailing blanks, tabs and LFs
    };

    /// Replaces the set with the words of text's lines ('\n'-separated); lines without a
    /// word are skipped, repeated words kept once. False, with the set empty, for a text
    /// of 4 GiB or more (offsets are 32-bit).
    bool assign(std::string text, key what);
    /// Adds the words of more text's lines to the set (same rules; false, with the set
    /// as it was, when the texts together reach 4 GiB).
    bool add(std::string_view more, key what);
    bool contains(std::string_view word) const;
    /// Distinct words.
    std::size_t size() const { return m_words.size(); }
    bool empty() const { return m_words.empty(); }
    /// The words in order.
    std::vector<std::string> list() const;
    void clear();

private:
    struct entry {
        std::uint32_t begin = 0, size = 0;  ///< the word in m_text
    };
    /// Adds the words of the lines of m_text from byte `from` on, keeping m_words sorted
    /// and distinct.
    void read_words(std::size_t from, key what);
    std::string_view view(const entry& e) const { return std::string_view(m_text).substr(e.begin, e.size); }

    std::string m_text;
    std::vector<entry> m_words;  ///< sorted and distinct
};

}  // namespace base_tools
