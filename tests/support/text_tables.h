#pragma once

// The tokeniser's word sets and the word mapper are process-wide: a test that loads
// them starts from empty tables and leaves none behind, so the suite's order (shuffled
// or not) never decides what a test sees.
#include "text/pron_evaluate_word_mapper.h"
#include "text/reference_txt_processor.h"

namespace yk_test {

inline void reset_text_tables() {
    using yk_asr_txt_pron_eval::reference_txt_processor;
    reference_txt_processor::m_base_word_dict.clear();
    reference_txt_processor::m_exp_word_dict.clear();
    reference_txt_processor::m_punctuation_set.clear();
    reference_txt_processor::m_pinyin_set.clear();
    yk_asr_txt_pron_eval::pron_evaluate_word_mapper::instance().clear();
}

/// Empty tables on entry and on exit of its scope.
class text_tables_reset {
public:
    text_tables_reset() { reset_text_tables(); }
    ~text_tables_reset() { reset_text_tables(); }
    text_tables_reset(const text_tables_reset&) = delete;
    text_tables_reset& operator=(const text_tables_reset&) = delete;
};

}  // namespace yk_test
