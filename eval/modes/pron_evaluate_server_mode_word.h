#pragma once

// Word mode (id 0): one reference word, scored phone by phone.
// Until its evaluation lands, every session call fails with 100108.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "eval/pron_eval_res.h"

namespace yk_asr_pronunciation_evaluate {

class pron_evaluate_server_base;

class pron_evaluate_server_mode_word {
public:
    /// Keeps the handle's engine base (not owned).
    explicit pron_evaluate_server_mode_word(pron_evaluate_server_base* base) : m_base(base) {}

    int set_reference_text(const char* text, std::size_t len, std::vector<std::string>* words);
    /// `params`: the settings of the reference text's command block.
    int set_reference_text(const char* text, std::size_t len, std::vector<std::string>* words,
                           std::map<std::string, std::string>& params);
    int begin_session();
    int process(const char* pcm, std::size_t bytes);
    int end_session();
    /// Lends the mode's records (see pron_evaluate_mode.h).
    int get_result(const YKASR_PronEvalRes** records, std::size_t* count);

    pron_evaluate_server_base* base() const { return m_base; }

private:
    pron_evaluate_server_base* m_base;  // the handle's engine base, not owned
};

}  // namespace yk_asr_pronunciation_evaluate
