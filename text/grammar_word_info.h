#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace yk_asr_pron_eval_txt_grammar {

/// Item kind of a reference-text grammar item, set by the rule that recognised it.
enum grammar_word_type : uint32_t {
    GWT_DIGIT_INT = 0,
    GWT_DIGIT_FLOAT = 1,
    GWT_DIGIT_ORD = 2,
    GWT_COMB_DIGIT_WORD = 3,
    GWT_DIGIT_TIME = 4,
    GWT_BASE_WORD = 5,
    GWT_COMB_WORD = 6,
    GWT_SHORT_WORD = 7,
    GWT_CHINESE_WORD = 8,
    GWT_PUNC_AT = 9,
    GWT_PUNC = 10,
    GWT_COMMAND_STR = 11,
    GWT_PLACEHOLDER = 12,
    GWT_GBKIGN = 13,
};

/// Value of a word-like grammar symbol.
struct grammar_parser_token_info_t {
    std::string text;   ///< GBK bytes, ASCII lower-cased by the driver
    uint32_t kind = 0;  ///< grammar_word_type
};

/// One item of a parsed reference text.
struct grammar_word_info_t {
    std::string word;
    /// Pronunciations (lists of phone names) of a word or character, or the candidate
    /// groups (lists of words) of a placeholder; empty when the text gave none.
    std::vector<std::vector<std::string>> prons;
    uint32_t type = 0;  ///< grammar_word_type
};

}  // namespace yk_asr_pron_eval_txt_grammar
