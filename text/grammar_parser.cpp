/*
 * Recognises the reference-text language by recursive descent with a single token of lookahead in
 * m_token. Each block method is entered with the opening brace as lookahead and, on success,
 * leaves the token after its closing brace there, so parse can carry on directly. Items go to the
 * driver in text order as soon as they are complete. A syntax error is logged where it is found
 * and passed up as false until parse returns 1, with the items already delivered left to the
 * driver.
 */
#include "text/grammar_parser.h"

#include "base/logger.h"
#include "text/grammar_driver.h"

namespace yk_asr_pron_eval_txt_grammar {

namespace {

// Word kind that each word-like token gives its item.
bool word_kind(int token, uint32_t& kind) {
    // On false, kind is left as it was, so parse can try character_kind next with the same
    // variable.
    switch (token) {
        case BASE_WORD: kind = GWT_BASE_WORD; return true;
        case COMB_WORD: kind = GWT_COMB_WORD; return true;
        case SHORT_WORD: kind = GWT_SHORT_WORD; return true;
        case TK_STR_PUNC_AT: kind = GWT_PUNC_AT; return true;
        case DIGIT_INT: kind = GWT_DIGIT_INT; return true;
        case DIGIT_FLOAT: kind = GWT_DIGIT_FLOAT; return true;
        case DIGIT_ORD: kind = GWT_DIGIT_ORD; return true;
        case COMB_DIGIT_WORD: kind = GWT_COMB_DIGIT_WORD; return true;
        case DIGIT_TIME: kind = GWT_DIGIT_TIME; return true;
        default: return false;
    }
}

// Kept apart from word_kind because these tokens may stand as items, with a block of their own,
// but not as elements inside a group.
bool character_kind(int token, uint32_t& kind) {
    if (token == CHINESE_WORD) {
        kind = GWT_CHINESE_WORD;
        return true;
    }
    if (token == TK_STR_GBKIGN) {
        kind = GWT_GBKIGN;
        return true;
    }
    return false;
}

// All three become GWT_PUNC items between words. Inside a block, PUNC is the separator instead.
bool is_sentence_punctuation(int token) {
    return token == PUNC || token == TK_STR_PUNC_SPEC || token == TK_STR_PUNC;
}

// The error messages name at most this many expected tokens.
constexpr size_t kMaxExpected = 4;

}  // namespace

grammar_parser::grammar_parser(grammar_scanner& scanner, grammar_driver& driver)
    : m_scanner(scanner), m_driver(driver) {}

void grammar_parser::lex() { m_token = m_scanner.yylex(m_value, m_position); }

void grammar_parser::error(const grammar_position& position, const std::string& message) {
    YK_LOG(3, "%s error : %s pos: %s", "error", message.c_str(), position.to_string().c_str());
}

// The result is false in every case, so that callers can report and leave in one statement. Two
// expected tokens read as "unexpected X, expecting Y or Z".
bool grammar_parser::fail(std::initializer_list<int> expected) {
    std::string message = "syntax error, unexpected ";
    message += grammar_token_name(m_token);
    if (expected.size() > 0 && expected.size() <= kMaxExpected) {
        const char* separator = ", expecting ";
        for (int token : expected) {
            message += separator;
            message += grammar_token_name(token);
            separator = " or ";
        }
    }
    error(m_position, message);
    return false;
}

bool grammar_parser::parse_command_block() {
    // Lookahead is the opening "{".
    lex();
    if (m_token != DESP_CMD) return fail({DESP_CMD});
    lex();
    for (;;) {
        if (m_token != DESP_B) return fail({DESP_B});
        lex();
        if (m_token != COMMAND_STR) return fail({COMMAND_STR});
        // Copied before the next lex(), which replaces m_value.
        grammar_parser_token_info_t command{m_value, GWT_COMMAND_STR};
        lex();
        if (m_token != DESP_E) return fail({DESP_E});
        // Delivered once its own closing brace is seen, so an error later in the block comes after
        // earlier commands have reached the driver.
        m_driver.add_word(command);
        lex();
        // The loop starts again by requiring an opening brace, so a separator right before the
        // closing brace is an error.
        if (m_token == PUNC) {
            lex();
            continue;
        }
        if (m_token != DESP_E) return fail({DESP_E, PUNC});
        lex();
        return true;
    }
}

// After the marker, {a,b},{c} gives the groups [a, b] and [c]. The caller passes them on only when
// the whole block was accepted.
bool grammar_parser::parse_group_block(int marker, std::vector<token_list>& groups) {
    // Lookahead is the "{" that follows the word or placeholder.
    lex();
    if (m_token != marker) return fail({marker});
    lex();
    for (;;) {
        if (m_token != DESP_B) return fail({DESP_B});
        lex();
        token_list group;
        for (;;) {
            uint32_t kind = 0;
            // Also rejects an empty group and a separator with no word after it. More than four
            // tokens would fit here, so none are named.
            if (!word_kind(m_token, kind)) return fail({});
            group.push_back({m_value, kind});
            lex();
            if (m_token == PUNC) {
                lex();
                continue;
            }
            if (m_token != DESP_E) return fail({DESP_E, PUNC});
            break;
        }
        groups.push_back(std::move(group));
        lex();
        if (m_token == PUNC) {
            lex();
            continue;
        }
        if (m_token != DESP_E) return fail({DESP_E, PUNC});
        lex();
        return true;
    }
}

int grammar_parser::parse() {
    lex();
    if (m_token == TK_END) return 0;
    if (m_token == DESP_B) {
        if (!parse_command_block()) return 1;
        // A command block must be followed by at least one item.
        if (m_token == TK_END) {
            fail({});
            return 1;
        }
    }
    // Each branch either reads at least one token or returns, so the loop always moves forward.
    while (m_token != TK_END) {
        uint32_t kind = 0;
        if (is_sentence_punctuation(m_token)) {
            m_driver.add_word({m_value, GWT_PUNC});
            lex();
        } else if (word_kind(m_token, kind) || character_kind(m_token, kind)) {
            // Whether a block follows is known only from the next token, so the word is held back
            // until then.
            grammar_parser_token_info_t word{m_value, kind};
            lex();
            if (m_token == DESP_B) {
                std::vector<token_list> prons;
                if (!parse_group_block(DESP_ID, prons)) return 1;
                // Pronunciations here and word groups below use the same parameter; the item's
                // kind tells them apart.
                m_driver.add_word(word, &prons);
            } else {
                m_driver.add_word(word);
            }
        } else if (m_token == TK_STR_PLACEHOLDER) {
            // The text is fixed here, whatever the scanner put in m_value.
            grammar_parser_token_info_t placeholder{"@@", GWT_PLACEHOLDER};
            lex();
            if (m_token == DESP_B) {
                std::vector<token_list> groups;
                if (!parse_group_block(DESP_WORDS_ID, groups)) return 1;
                m_driver.add_word(placeholder, &groups);
            } else {
                m_driver.add_word(placeholder);
            }
        } else {
            // Reached for a stray closing brace, for instance, or for a brace after punctuation or
            // after the command block, since a block is accepted only behind a word, character or
            // placeholder.
            fail({});
            return 1;
        }
    }
    return 0;
}

}  // namespace yk_asr_pron_eval_txt_grammar
