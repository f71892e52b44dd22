#pragma once

#include <string>
#include <string_view>

namespace base_tools {
namespace str_util {

/// Splits a text into tokens at any byte of a delimiter set, without copying it.
/// Runs of delimiters produce no empty tokens. An attached lvalue text is not copied
/// and must outlive the tokenizer's use; a temporary std::string is kept inside.
class tokenizer {
public:
    tokenizer();
    /// Attaches `text`, then sets the delimiters.
    tokenizer(const std::string& text, const char* delims = " \t\r\n");
    tokenizer(std::string&& text, const char* delims = " \t\r\n");
    /// Sets the delimiters, then attaches `text`.
    tokenizer(const char* text, const char* delims = " \t\r\n");
    tokenizer(const tokenizer&) = delete;
    tokenizer& operator=(const tokenizer&) = delete;

    /// Attaches a text and rewinds; an empty or NULL text attaches nothing.
    void set_string(const std::string& text);
    void set_string(std::string&& text);
    void set_string(const char* text);
    /// Stores the set pointer (not copied: it must stay valid). NULL selects " \t\r\n".
    void set_delimiter(const char* delims);
    /// The next token; false with out emptied when none is left.
    bool next(std::string& out);

private:
    bool is_delimiter(char c) const;
    void attach(std::string_view text);

    const char* m_delimiters;  ///< delimiter set, not owned
    const char* m_begin;       ///< attached bytes
    const char* m_end;
    const char* m_cur;         ///< scan position; NULL when exhausted
    std::string m_owned;       ///< a temporary text handed over by value
};

}  // namespace str_util
}  // namespace base_tools
