#pragma once

// Free talk mode (id 5): free speech without a reference. The recording is cut into
// utterances by the online detector; every recognised word counts as spoken correctly
// and is scored from its phone confidences alone. Each utterance is scored as it ends;
// the session end gathers all utterances' words into one overall result.
//
// Results: 1 success, 0 failure with a code in the calling thread's error code.

#include <cstddef>
#include <string>
#include <vector>

#include "eval/modes/utterance_stream.h"
#include "eval/pron_eval_res.h"
#include "eval/word_t.h"

namespace yk_asr_pronunciation_evaluate {

class pron_evaluate_server_base;

class pron_evaluate_server_mode_freetalk_en {
public:
    /// Keeps the handle's engine base (not owned).
    explicit pron_evaluate_server_mode_freetalk_en(pron_evaluate_server_base* base);

    /// Ignores the text and the list; always 1.
    int set_reference_text(const char* text, std::size_t len, std::vector<std::string>* words);
    int begin_session();
    int process(const char* pcm, std::size_t bytes);
    int end_session();
    /// Lends the latest middle result while streaming, the overall result after
    /// end_session (null and 0 when there is none). Always 1.
    int get_result(const YKASR_PronEvalRes** records, std::size_t* count);

    static const char* tag_to_cstr(int tag);
    static void print_score(const YKASR_PronEvalRes& res, const char* title);

    // Evaluation routines.
    int align_asr_result(std::vector<word_t>& hyp, bool utterance_end, bool final_align);
    int compute_word_score(std::vector<word_t>& hyp, YKASR_PronEvalRes& res, float w, float b);
    float score_age_scale(float max_value, float min_value) const;
    static float score_normalize(float x, float w, float b);
    /// Completion of matched words reaching "word.min_match_pron_score"; not used by the
    /// mode's own evaluation.
    void process_completion(YKASR_PronEvalRes& res);
    void process_fluency(YKASR_PronEvalRes& res, bool overall);
    static void process_score_rescale(YKASR_PronEvalRes& res);
    void add_global_statistic_result();

    pron_evaluate_server_base* base() const { return m_base; }
    /// Scorings run since begin_session (reused results not counted).
    std::size_t evaluations_run() const { return m_evaluations; }

private:
    void* channel() const;
    int build_middle_result();

    pron_evaluate_server_base* m_base;   // the handle's engine base, not owned
    utterance_stream m_stream;           // ring buffer, detector and recognition per utterance
    int m_sentence_num = 0;              // utterances finished inside process
    std::vector<word_t> m_hyp_words;     // recognised words of the current utterance
    YKASR_PronEvalRes m_cur_result;      // the result being built
    std::vector<YKASR_PronEvalRes> m_sentence_results;  // every finished utterance, scored
    std::vector<YKASR_PronEvalRes> m_results;           // what get_result lends
    // Input and outcome of the last middle scoring, reused when the next has the same input.
    bool m_memo_valid = false;
    std::vector<word_t> m_memo_hyp;      // words scored (after the delay words were dropped)
    int m_memo_sentence = 0;             // sentence id they were scored under
    float m_memo_coefficient = 0.0f;     // score coefficient they were scored with
    YKASR_PronEvalRes m_memo_result;
    std::size_t m_evaluations = 0;       // scorings run this session
};

}  // namespace yk_asr_pronunciation_evaluate
