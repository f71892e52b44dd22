#pragma once

// Multi-sentence mode (id 7): the reference holds candidate sentences separated by "#"
// or "|"; the reading is evaluated against the candidate that best matches what was
// recognised. Recognition runs on the big language model (optionally mixed with an
// adaptation grammar of all candidates); no reference network, no middle results.
//
// Results: 1 success, 0 failure with a code in the calling thread's error code.
// An evaluation in a session whose latest reference was rejected (or never given)
// fails with 100003.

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

class pron_evaluate_server_mode_multi_sentence_en {
public:
    /// Keeps the handle's engine base (not owned).
    explicit pron_evaluate_server_mode_multi_sentence_en(pron_evaluate_server_base* base) : m_base(base) {}

    /// Fails with 100003 when no candidate survives tokenising.
    int set_reference_text(const char* text, std::size_t len, std::vector<std::string>* words);
    void forget_reference() { m_reference_ready = false; }
    int begin_session();
    int process(const char* pcm, std::size_t bytes);
    int end_session();
    /// Lends the one record; always 1 with a count of 1.
    int get_result(const YKASR_PronEvalRes** records, std::size_t* count);

    bool process_parse_sentences_txt(const std::string& text, std::vector<std::string>* words);
    /// Chooses the candidate with most matches, then the higher mean similarity.
    bool find_best_reference(const std::vector<word_t>& hyp, std::vector<std::string>& refs,
                             std::vector<std::string>& hyps, std::vector<int>& tags);
    int process_pron_evalluate();
    void process_word_reference_map(YKASR_PronEvalRes& record);

    pron_evaluate_server_base* base() const { return m_base; }
    std::size_t forced_alignment_count() const { return m_forced_alignments; }

private:
    void* channel() const;
    sentence_evaluator evaluator();
    /// Post-processes an evaluation not yet lent (ids, completion, reference keys, user
    /// words, scaling); nothing when there is none.
    void finish_evaluation();

    pron_evaluate_server_base* m_base;   // the handle's engine base, not owned
    bool m_has_user_define_word = false;  // a Chinese user word was replaced for recognition
    speech_intake m_intake;               // audio, detector offset and speech start
    std::vector<word_t> m_ref_words;      // alignment reference of the chosen sentence
    std::vector<std::string> m_ref_sentences;  // accepted candidates: token texts, each + " "
    std::vector<word_t> m_ref_tokens;     // tokenised words of the chosen sentence
    std::vector<word_t> m_align_words;    // one entry per aligned position
    std::map<std::string, int> m_word_type_dict;  // never filled here: every look-up gives 105
    std::vector<std::vector<word_t>> m_group_user_words;  // per candidate, saved user words
    std::vector<std::vector<word_t>> m_group_tokens;  // per candidate, keyed by the given text
    int m_best_ref_idx = -1;              // chosen candidate among m_ref_sentences
    bool m_update_flag = false;           // m_eval_res not yet post-processed
    bool m_reference_ready = false;       // the session's latest reference was accepted
    std::size_t m_forced_alignments = 0;  // forced alignments run (log and tests)
    YKASR_PronEvalRes m_eval_res;         // the record get_result lends
};

}  // namespace yk_asr_pronunciation_evaluate
