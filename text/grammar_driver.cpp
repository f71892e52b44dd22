/*
 * Turns a reference text into a list of items, each with its text, its kind and its alternatives.
 * The parse overloads lead to parse_helper, which builds a scanner and a parser over the stream;
 * the parser calls add_word back on this object for the items it recognises. They gather in
 * m_words and reach the caller only once the whole text is accepted.
 */
#include "text/grammar_driver.h"

#include <algorithm>
#include <new>

#include "base/logger.h"

namespace yk_asr_pron_eval_txt_grammar {

grammar_driver::~grammar_driver() = default;

int grammar_driver::parse(const std::string& text, std::vector<grammar_word_info_t>& out) {
    // The previous scanner may still refer to the old m_text_in, so it has to go before that
    // stream is replaced below.
    reset();
    out.clear();
    if (text.empty()) return 1;
    std::string lowered = text;
    str_tolower(lowered);
    // Kept as a member: the scanner refers to its stream for as long as it lives.
    m_text_in = std::make_unique<std::istringstream>(lowered);
    return parse(*m_text_in, out);
}

int grammar_driver::parse(std::istream& in, std::vector<grammar_word_info_t>& out) {
    reset();
    out.clear();
    // A new stream over empty text has not noticed its end yet and passes this test; the parser
    // then accepts it on seeing the end token first.
    if (!in.good() && in.eof()) return 1;
    return parse_helper(in, out);
}

// Does not clear out: when called directly and the parse fails, the caller's old contents remain.
int grammar_driver::parse_helper(std::istream& in, std::vector<grammar_word_info_t>& out) {
    reset();
    // The scanner comes first because the parser keeps a reference to it.
    m_scanner.reset(new (std::nothrow) grammar_scanner(&in));
    if (!m_scanner) {
        YK_LOG(3, "%s create scanner failed", "parse_helper");
        return 0;
    }
    m_parser.reset(new (std::nothrow) grammar_parser(*m_scanner, *this));
    if (!m_parser) {
        YK_LOG(3, "%s create parser failed", "parse_helper");
        m_scanner.reset();
        return 0;
    }
    if (m_parser->parse() != 0) {
        YK_LOG(3, "text Grammar Parse failed!!");
        // Items were added while parsing went on, so those before the error have to be dropped.
        m_words.clear();
        return 0;
    }
    // For the log only; a word "ab" with alternatives {x, y} and {z} appears as ab[x,y][z].
    std::string summary;
    for (grammar_word_info_t& item : m_words) {
        auto& alternatives = item.prons;
        alternatives.erase(std::remove_if(alternatives.begin(), alternatives.end(),
                                          [](const auto& a) { return a.empty(); }),
                           alternatives.end());
        summary += item.word;
        for (const auto& alternative : alternatives) {
            summary += '[';
            for (size_t i = 0; i < alternative.size(); ++i) {
                if (i > 0) summary += ',';
                summary += alternative[i];
            }
            summary += ']';
        }
        summary += "  ";
    }
    // A copy, so that print still has the items afterwards.
    out = m_words;
    YK_LOG(0, "reference grammar: %s", summary.c_str());
    return 1;
}

void grammar_driver::add_word(
    const grammar_parser_token_info_t& token,
    const std::vector<std::vector<grammar_parser_token_info_t>>* alternatives) {
    grammar_word_info_t item;
    item.word = token.text;
    item.type = token.kind;
    if (alternatives != nullptr) {
        for (const auto& alternative : *alternatives) {
            std::vector<std::string> texts;
            texts.reserve(alternative.size());
            // Only the texts are kept; the kinds of the elements are dropped.
            for (const auto& element : alternative) texts.push_back(element.text);
            item.prons.push_back(std::move(texts));
        }
    }
    m_words.push_back(std::move(item));
}

void grammar_driver::str_tolower(std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // If the last byte is 0x80 or more, i ends one past the size, which the loop test
            // still stops on.
            i += 2;  // a GBK trail byte may look like an upper-case letter
            continue;
        }
        if (c >= 'A' && c <= 'Z') text[i] = static_cast<char>(c - 'A' + 'a');
        ++i;
    }
}

std::ostream& grammar_driver::print(std::ostream& out) const {
    for (size_t i = 0; i < m_words.size(); ++i) {
        const grammar_word_info_t& item = m_words[i];
        out << i << ':' << item.word << ':' << item.type;
        for (const auto& alternative : item.prons) {
            out << '[';
            for (const std::string& element : alternative) out << element << ',';
            out << "]  ";
        }
        out << '\n';
    }
    return out;
}

int grammar_driver::reset() {
    m_words.clear();
    // The parser goes before the scanner it refers to. m_text_in is left alone, since parsing a
    // string resets again while that stream is in use.
    m_parser.reset();
    m_scanner.reset();
    return 1;
}

}  // namespace yk_asr_pron_eval_txt_grammar
