#pragma once

// Sentence mode (id 3): the learner reads one reference sentence. Reference set-up,
// audio intake with optional middle results, the final evaluation (simple, or fine with
// forced-alignment confirmation in the merge path) and the scaled result.
//
// Results: 1 success, 0 failure with a code in the calling thread's error code.
// An evaluation in a session whose latest reference was rejected (or never given)
// fails with 100003; no middle result is made meanwhile.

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

class pron_evaluate_server_mode_sentence_en {
public:
    /// Keeps the handle's engine base (not owned).
    explicit pron_evaluate_server_mode_sentence_en(pron_evaluate_server_base* base) : m_base(base) {}

    int set_reference_text(const char* text, std::size_t len, std::vector<std::string>* words);
    void forget_reference() { m_reference_ready = false; }
    int begin_session();
    int process(const char* pcm, std::size_t bytes);
    int end_session();
    /// Lends the one record (see pron_evaluate_mode.h); post-processes it once per
    /// evaluation. Always 1 with a count of 1.
    int get_result(const YKASR_PronEvalRes** records, std::size_t* count);

    /// One middle result from what was decoded so far.
    int process_pron_evalluate_realtime();
    /// The final evaluation.
    int process_pron_evalluate();
    bool is_better_res(YKASR_PronEvalRes& candidate, YKASR_PronEvalRes& best);
    bool has_user_pron(const std::vector<word_t>& words) const;
    void process_word_reference_map(YKASR_PronEvalRes& record);
    void process_mono_convert(YKASR_PronEvalRes& record);

    pron_evaluate_server_base* base() const { return m_base; }
    /// Forced alignments run by fine evaluations of this object (never reset).
    std::size_t forced_alignment_count() const { return m_forced_alignments; }

private:
    void* channel() const;
    sentence_evaluator evaluator();
    /// Post-processes an evaluation not yet lent (reference keys, user words, scaling);
    /// nothing when there is none.
    void finish_evaluation();

    pron_evaluate_server_base* m_base;  // the handle's engine base, not owned
    bool m_has_user_define_word = false;  // a Chinese user word was replaced for recognition
    speech_intake m_intake;               // audio, detector offset and speech start
    std::size_t m_total_eval_count = 0;   // final evaluations (log only)
    std::size_t m_fine_eval_count = 0;    // fine evaluations among them (log only)
    std::size_t m_forced_alignments = 0;  // forced alignments run (log and tests)
    std::vector<word_t> m_ref_words;      // alignment reference: texts (and Chinese user prons)
    std::vector<word_t> m_ref_tokens;     // tokenised reference with prons, types and keys
    std::vector<word_t> m_user_define_words;  // saved reference words with user prons
    std::vector<word_t> m_align_words;    // one entry per aligned position
    std::vector<word_t> m_hyp_words;      // recognised words of the last middle result
    std::vector<word_t> m_best_hyp_words;  // recognised words behind m_best_res
    std::map<std::string, int> m_word_type_dict;  // reference text -> word type
    bool m_update_flag = false;           // m_eval_res not yet post-processed
    bool m_reference_ready = false;       // the session's latest reference was accepted
    YKASR_PronEvalRes m_eval_res;         // the record get_result lends
    YKASR_PronEvalRes m_best_res;         // best result of the session so far
};

}  // namespace yk_asr_pronunciation_evaluate
