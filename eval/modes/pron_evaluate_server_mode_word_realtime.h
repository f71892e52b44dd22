#pragma once

// Real-time word mode (id 2): candidate words separated by "#" or "|", recognised
// against a network of all candidates with the decoder's network restart on, and
// evaluated while audio streams in (each time more than 9600 new bytes of speech have
// arrived) and once more at `end_session`. The kept result only ever improves: more
// matched words first, then a higher accuracy. Completion is the share of candidates
// found.
//
// Every operation uses the one channel of `get_asr_handle()`.
// Results: 1 success, 0 failure with a code in the calling thread's error code.
// An evaluation in a session whose latest reference was rejected (or never given)
// fails with 100003.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "eval/modes/speech_intake.h"
#include "eval/pron_eval_res.h"
#include "eval/word_t.h"

namespace yk_asr_pronunciation_evaluate {

class pron_evaluate_server_base;

class pron_evaluate_server_mode_word_realtime {
public:
    /// Speech bytes that must arrive after the last evaluation before the next one
    /// (0.3 s of 16-kHz audio); exactly this many do not trigger it.
    static constexpr std::size_t k_eval_step_bytes = 9600;

    /// Keeps the handle's engine base (not owned).
    explicit pron_evaluate_server_mode_word_realtime(pron_evaluate_server_base* base)
        : m_base(base) {}

    int set_reference_text(const char* text, std::size_t len, std::vector<std::string>* words);
    /// `params`: the settings of the reference text's command block (kept for "f_p2l").
    int set_reference_text(const char* text, std::size_t len, std::vector<std::string>* words,
                           std::map<std::string, std::string>& params);
    /// 0 when the detector reset or the network-restart switch fails.
    /// A refused reference replaces the accepted one: its candidates' result goes with it.
    void forget_reference();
    int begin_session();
    int process(const char* pcm, std::size_t bytes);
    int end_session();
    /// Lends the best result so far (count 1), converted once per new result; 0 when the
    /// phone conversion fails (out and count untouched).
    int get_result(const YKASR_PronEvalRes** records, std::size_t* count);

    /// Splits the text at "#" and "|"; every candidate must give exactly one word. Pieces
    /// without a word are skipped; a text without a candidate fails with 100003.
    int process_parse_input_txt(const std::string& text, std::vector<std::string>* words);
    int process_pron_evalluate_realtime();
    /// One evaluation of the channel's current best path.
    int process_pron_evalluate();
    /// More words wins; with as many words, a strictly higher accuracy.
    bool is_better_res(const YKASR_PronEvalRes& candidate, const YKASR_PronEvalRes& kept) const;
    /// One result word per recognised word matching a candidate (its best-scoring one),
    /// `rword` the candidate's key; completion the share of distinct candidates matched.
    int align_and_score(std::vector<word_t>& hyp, float x, YKASR_PronEvalRes& res);
    void process_assign_user_pron();
    void process_restore_user_define_word(YKASR_PronEvalRes& res);
    /// Reference forms are written by `align_and_score`; nothing is left to do here.
    void process_word_reference_map(YKASR_PronEvalRes& res);
    void* get_asr_handle() const;
    /// The type kept for a word; 105 with 200108 stored when missing.
    int word_type(const std::string& text);

    void align_result(const std::vector<word_t>& words, std::vector<word_t>& dest);
    int compute_word_score(std::vector<word_t>& words, YKASR_PronEvalRes& res, std::uint64_t frame_offset, float w,
                           float b);
    float score_age_scale(float max_value, float min_value);
    static float score_normalize(float x, float w, float b);

    pron_evaluate_server_base* base() const { return m_base; }
    /// Evaluations run so far in this session (tests and benchmarks).
    std::size_t evaluation_count() const { return m_evaluations; }

private:
    /// Forgets the result found for the current candidates.
    void drop_results();
    pron_evaluate_server_base* m_base;     // the handle's engine base, not owned
    bool m_has_user_define_word = false;   // a Chinese user word was replaced for recognition
    speech_intake m_intake;                // audio, detector offset and speech start
    std::vector<std::vector<word_t>> m_candidates;            // one one-word list per candidate
    std::vector<std::vector<word_t>> m_candidate_user_words;  // per candidate, saved user words
    std::vector<word_t> m_align_words;     // copy of the words under alignment
    std::vector<word_t> m_asr_words;       // recognised words of the latest evaluation
    YKASR_PronEvalRes m_best_res;          // published best result (finished, then converted)
    YKASR_PronEvalRes m_kept_res;          // the best result as scored, for comparisons
    std::map<std::string, int> m_word_type_dict;          // read by word_type; nothing fills it
    std::map<std::string, std::string> m_user_word_map;   // candidate text -> user word text
    std::map<std::string, std::string> m_dyn_params;      // the command block's settings
    bool m_new_result = false;             // a better result not yet converted by get_result
    bool m_reference_ready = false;        // the session's latest reference was accepted
    std::size_t m_last_eval_spk_bytes = 0;  // speech bytes at the last evaluation in the stream
    std::size_t m_evaluations = 0;         // evaluations this session
};

}  // namespace yk_asr_pronunciation_evaluate
