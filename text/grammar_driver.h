#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "text/grammar_parser.h"
#include "text/grammar_scanner.h"
#include "text/grammar_word_info.h"

namespace yk_asr_pron_eval_txt_grammar {

/// Runs one scanner and one parser per parse and collects the items. Not for concurrent
/// use; each tokeniser owns its own.
class grammar_driver {
public:
    grammar_driver() = default;
    virtual ~grammar_driver();
    grammar_driver(const grammar_driver&) = delete;
    grammar_driver& operator=(const grammar_driver&) = delete;

    /// 1 accepted (also for an empty text), 0 rejected. The ASCII letters of a copy of
    /// the text are lower-cased first (GBK trail bytes untouched).
    int parse(const std::string& text, std::vector<grammar_word_info_t>& out);
    /// 1 accepted (also for a stream already at its end), 0 rejected. The stream is used
    /// only during the call.
    int parse(std::istream& in, std::vector<grammar_word_info_t>& out);
    int parse_helper(std::istream& in, std::vector<grammar_word_info_t>& out);

    /// Appends an item: the token's text and kind, and the texts of `alternatives` when
    /// given.
    void add_word(const grammar_parser_token_info_t& token,
                  const std::vector<std::vector<grammar_parser_token_info_t>>* alternatives =
                      nullptr);

    /// Lower-cases bytes below 0x80 in place; a byte of 0x80 or more is skipped with the
    /// byte after it.
    static void str_tolower(std::string& text);

    /// One line per item: "index:word:type", then "[e1,e2,]  " per alternative.
    std::ostream& print(std::ostream& out) const;

    /// Clears the items and drops the scanner and parser; returns 1.
    int reset();

private:
    std::unique_ptr<grammar_scanner> m_scanner;     ///< scanner of the current parse
    std::unique_ptr<grammar_parser> m_parser;       ///< parser of the current parse
    std::vector<grammar_word_info_t> m_words;       ///< items of the current parse
    std::unique_ptr<std::istringstream> m_text_in;  ///< stream over the last parsed text
};

}  // namespace yk_asr_pron_eval_txt_grammar
