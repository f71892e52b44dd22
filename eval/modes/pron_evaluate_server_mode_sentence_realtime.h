#pragma once

// Real-time sentence mode: one sentence, always against a pronunciation network of the
// reference, re-evaluated after every audio chunk once speech has begun; the best
// evaluation of the session is kept. No mode id selects this class.
//
// Results: 1 success, 0 failure with a code in the calling thread's error code.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "eval/modes/sentence_evaluator.h"
#include "eval/modes/speech_intake.h"
#include "eval/pron_eval_res.h"
#include "eval/word_t.h"

namespace yk_asr_pronunciation_evaluate {

class pron_evaluate_server_base;

class pron_evaluate_server_mode_sentence_realtime {
public:
    /// Keeps the handle's engine base (not owned).
    explicit pron_evaluate_server_mode_sentence_realtime(pron_evaluate_server_base* base) : m_base(base) {}

    int set_reference_text(const char* text, std::size_t len, std::vector<std::string>* words);
    int begin_session();
    int process(const char* pcm, std::size_t bytes);
    int end_session();
    /// Lends the one record; always 1 with a count of 1.
    int get_result(const YKASR_PronEvalRes** records, std::size_t* count);

    /// The DNN channel when "word_mode.amodel.type" selects it, else the base channel.
    void* get_asr_handle() const;
    int process_pron_evalluate();
    void process_word_reference_map(YKASR_PronEvalRes& record);
    /// Whether a word has a user-defined pronunciation (type 104).
    bool has_user_pron(const std::vector<word_t>& words) const;

    pron_evaluate_server_base* base() const { return m_base; }

private:
    sentence_evaluator evaluator();

    pron_evaluate_server_base* m_base;        // the handle's engine base, not owned
    speech_intake m_intake;                   // audio, detector offset and speech start
    std::vector<std::string> m_ref_words_text;  // reference word texts in order
    std::vector<word_t> m_ref_words;          // reference words with pronunciations
    std::vector<word_t> m_align_words;        // aligned list of the last evaluation
    std::map<std::string, int> m_word_type_dict;  // reference text -> word type
    YKASR_PronEvalRes m_eval_res;             // the record get_result lends
    YKASR_PronEvalRes m_best_res;             // best evaluation of the session
    bool m_update_flag = false;               // the best result replaced, not yet post-processed
};

}  // namespace yk_asr_pronunciation_evaluate
