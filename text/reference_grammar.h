/*
 * Declares a non-copyable front for one grammar driver: a caller hands in a text or a stream and
 * receives the parsed word items in a vector.
 */
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "text/grammar_driver.h"
#include "text/grammar_word_info.h"

namespace yk_asr_pron_eval_txt_grammar {

/// Facade over one owned driver.
class reference_grammar {
public:
    reference_grammar();
    virtual ~reference_grammar();
    reference_grammar(const reference_grammar&) = delete;
    reference_grammar& operator=(const reference_grammar&) = delete;

    /// 1 accepted, 0 rejected (or no driver).
    int parse(const std::string& text, std::vector<grammar_word_info_t>& out);
    int parse(std::istream& in, std::vector<grammar_word_info_t>& out);
    std::ostream& print(std::ostream& out) const;

private:
    // Sole owner of the driver; it is released together with this object.
    std::unique_ptr<grammar_driver> m_driver;
};

}  // namespace yk_asr_pron_eval_txt_grammar
