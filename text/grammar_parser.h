#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "text/grammar_scanner.h"
#include "text/grammar_word_info.h"

namespace yk_asr_pron_eval_txt_grammar {

class grammar_driver;

/// Parser of the reference-text language:
///   text     := [ "{" "::cmd" cmd_item { "," cmd_item } "}" ] item { item }  |  (empty)
///   cmd_item := "{" CMD_FUN "}"
///   item     := punctuation | word [ pron_block ] | character [ pron_block ]
///             | "@@" [ "{" "::words" group { "," group } "}" ]
///   pron_block := "{" "::pron" group { "," group } "}"     group := "{" word { "," word } "}"
/// It behaves as the LALR(1) automaton of that grammar with default reductions: items
/// reach the driver in the same order, and a syntax error names the unexpected token and,
/// when at most four tokens could follow, those tokens in token order. There is no error
/// recovery.
class grammar_parser {
public:
    /// Both must outlive the parser.
    grammar_parser(grammar_scanner& scanner, grammar_driver& driver);

    /// 0 when the text was accepted, 1 on a syntax error.
    int parse();

    /// Logs a syntax error at error level.
    void error(const grammar_position& position, const std::string& message);

private:
    using token_list = std::vector<grammar_parser_token_info_t>;

    void lex();
    /// Reports the current lookahead as unexpected; `expected` lists what the parser's
    /// state could shift (empty when more than four tokens would be acceptable).
    bool fail(std::initializer_list<int> expected);
    bool parse_command_block();
    /// Parses `{ marker {w,...},{...} }` after the opening "{" was read as lookahead.
    bool parse_group_block(int marker, std::vector<token_list>& groups);

    grammar_scanner& m_scanner;
    grammar_driver& m_driver;
    int m_token = TK_END;          ///< lookahead kind
    std::string m_value;           ///< lookahead text
    grammar_position m_position;   ///< lookahead span (carried across tokens)
};

}  // namespace yk_asr_pron_eval_txt_grammar
