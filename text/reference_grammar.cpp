/*
 * Forwards parsing of a text or a stream, and printing, to the one driver made in the constructor;
 * without a driver both parses return 0 and printing hands the stream back untouched.
 */
#include "text/reference_grammar.h"

namespace yk_asr_pron_eval_txt_grammar {

reference_grammar::reference_grammar() : m_driver(std::make_unique<grammar_driver>()) {}

reference_grammar::~reference_grammar() = default;

int reference_grammar::parse(const std::string& text, std::vector<grammar_word_info_t>& out) {
    return m_driver ? m_driver->parse(text, out) : 0;
}

int reference_grammar::parse(std::istream& in, std::vector<grammar_word_info_t>& out) {
    return m_driver ? m_driver->parse(in, out) : 0;
}

std::ostream& reference_grammar::print(std::ostream& out) const {
    return m_driver ? m_driver->print(out) : out;
}

}  // namespace yk_asr_pron_eval_txt_grammar
