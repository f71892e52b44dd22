#pragma once

#include <istream>
#include <string>

namespace yk_asr_pron_eval_txt_grammar {

/// Token kinds of the reference-text language. 0 is the end of input; the order of the
/// others is the scanner's priority order and the order in which syntax errors list
/// expected tokens. AMPERSAND is in the vocabulary but never produced.
enum grammar_token : int {
    TK_END = 0,
    DIGIT_INT,
    DIGIT_ORD,
    DIGIT_FLOAT,
    BASE_WORD,
    COMB_DIGIT_WORD,
    DIGIT_TIME,
    COMB_WORD,
    SHORT_WORD,
    CHINESE_WORD,
    COMMAND_STR,
    DESP_B,
    DESP_E,
    DESP_ID,
    DESP_CMD,
    DESP_WORDS_ID,
    ALT_OR,
    PUNC,
    TK_STR_PLACEHOLDER,
    TK_STR_PUNC_AT,
    TK_STR_PUNC_SPEC,
    TK_STR_PUNC,
    TK_STR_GBKIGN,
    AMPERSAND,
};

/// Name under which the parser reports a token ("digit", "end of file", ...).
const char* grammar_token_name(int token);

/// Byte span of a token. Columns count bytes from 1; the line is always 1. `end_column`
/// is one past the last byte.
struct grammar_position {
    int begin_line = 1;
    int begin_column = 1;
    int end_line = 1;
    int end_column = 1;

    /// Moves the start to the end (before each match).
    void step();
    /// "line.column", followed by "-lastcolumn" when the span covers more than one byte.
    std::string to_string() const;
};

/// Longest-match scanner over GBK bytes: among patterns matching the same longest text
/// the earlier token kind wins. Blanks, line breaks, zero bytes and GBK lead bytes that
/// form no token are skipped. Never fails on text.
class grammar_scanner {
public:
    /// The stream must outlive the scanner; it is read on the first `yylex`.
    explicit grammar_scanner(std::istream* in);

    /// Next token kind (0 at the end of input, also on every later call). `value` gets
    /// the matched bytes ("@" for every at-sign token); `position` is stepped over every
    /// match, skipped or not, so at the end it still holds the last match's span.
    int yylex(std::string& value, grammar_position& position);

private:
    /// Length and kind of the longest token at `m_pos`; kind 0 means a skipped match.
    int match(size_t& length);

    std::istream* m_in;    ///< not owned
    bool m_loaded = false; ///< whether m_text holds the stream's content
    std::string m_text;    ///< the whole input
    size_t m_pos = 0;      ///< next byte to scan
    size_t m_key_run_end = 0;  ///< end of the last measured run of command-key bytes
};

}  // namespace yk_asr_pron_eval_txt_grammar
