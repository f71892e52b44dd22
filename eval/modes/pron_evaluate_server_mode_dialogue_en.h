#pragma once

// Dialogue mode (id 6, English): the learner answers a dialogue exercise. The reference
// is a set of candidate answers separated by "#" or "|" (a candidate may hold one
// multi-candidate placeholder whose alternatives become separate answers); key-phrase
// groups decide the completion and unkey phrases void the answer. The recording is cut
// into utterances by the online detector and recognised utterance by utterance; nothing
// is evaluated until the session ends. Then, in every answer that could still be chosen,
// the words the free recognition cannot give are aligned alone over their audio
// (oov_confirmation, bar "dialogue_mode.oov_confirm_threshold"); answers these words make
// equal are told apart by their matched words' accuracies.
//
// Results: 1 success, 0 failure with a code in the calling thread's error code.
// A session whose latest reference was rejected (or never given) fails at its end with
// 100003 unless nothing was heard.
// Times: recognised phones are shifted to 10-ms frames counted from the session's start.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "eval/modes/oov_confirmation.h"
#include "eval/modes/utterance_scoring.h"
#include "eval/modes/utterance_stream.h"
#include "eval/pron_eval_res.h"
#include "eval/word_t.h"

namespace yk_asr_pronunciation_evaluate {

class pron_evaluate_server_base;

/// Candidate answers one tokenised piece of a dialogue reference gives (the product of its
/// placeholders' alternatives, saturating), or 0 for a piece with more placeholders than
/// "candidate_refs_group_num", which is skipped. At most "dyn_net.max_dyn_net_pron_num"
/// answers in all are taken.
std::uint64_t dialogue_answer_count(const std::vector<word_t>& tokens);

class pron_evaluate_server_mode_dialogue_en {
public:
    /// Keeps the handle's engine base (not owned).
    explicit pron_evaluate_server_mode_dialogue_en(pron_evaluate_server_base* base);

    int set_reference_text(const char* text, std::size_t len, std::vector<std::string>* words);
    int set_key_phrase_text(const std::string& text);
    void forget_reference() { m_reference_ready = false; }
    int begin_session();
    int process(const char* pcm, std::size_t bytes);
    int end_session();
    /// Lends the overall result after end_session (null and 0 before). Always 1.
    int get_result(const YKASR_PronEvalRes** records, std::size_t* count);

    static const char* tag_to_cstr(int tag);
    static void print_score(const YKASR_PronEvalRes& res, const char* title);

    /// One candidate answer per combination of placeholder alternatives; 0 when the words
    /// hold more placeholders than "candidate_refs_group_num".
    int expand_candidate_refs(const std::vector<word_t>& words, std::vector<std::vector<word_t>>& candidates);

    // Result routines.
    void add_global_statistic_result();
    int align_hyp_ref_words(const std::vector<word_t>& hyp, const std::vector<std::string>& refs,
                            std::vector<word_t>& aligned);
    int compute_word_score(std::vector<word_t>& aligned, YKASR_PronEvalRes& res, float w, float b);
    void process_completion(YKASR_PronEvalRes& res);
    void process_word_reference_map(YKASR_PronEvalRes& res);
    /// Chooses the key-phrase group; completion 1.0 when one occurs whole, else -1.0.
    int process_post(YKASR_PronEvalRes& res, int& group);
    /// Unkey search (`unkey` true) or the key phrases of `group`.
    int process_keyword_match_info(YKASR_PronEvalRes& res, bool unkey, int group);
    float score_age_scale(float max_value, float min_value) const;
    static float score_normalize(float x, float w, float b);
    void process_fluency(YKASR_PronEvalRes& res, bool overall);
    static void process_score_rescale(YKASR_PronEvalRes& res);
    /// Unused by the mode: scores the words as the free talk mode does, unscaled.
    int align_asr_result(std::vector<word_t>& hyp, bool utterance_end, bool final_align);
    /// Unused by the mode: tags 0 the first run of result words spelling the phrase.
    void match_word_sequence(std::vector<YK_ASR_PronEval_Word>& words, const std::vector<std::string>& phrase);

    pron_evaluate_server_base* base() const { return m_base; }
    std::size_t candidate_count() const { return m_candidates.size(); }

private:
    int process_parse_sentences_txt(const char* text, std::size_t len, std::vector<std::string>* words);
    int process_parse_key_phrase_txt(const std::string& text);
    void* channel() const;
    /// Reads the ended utterance's words (times from the session start) into the session's.
    int collect_utterance();

    pron_evaluate_server_base* m_base;  // the handle's engine base, not owned
    utterance_stream m_stream;          // ring buffer, detector, session audio, recognition per utterance
    oov_confirmation m_oov;             // answers' words outside the free vocabulary
    bool m_unkey_hit = false;           // an unkey phrase voided this session's answer
    bool m_reference_ready = false;     // the session's latest reference was accepted
    int m_sentence_num = 0;             // utterances finished inside process
    int m_best_ref_idx = 0;             // reference piece of the chosen candidate answer
    std::map<int, int> m_candidate_sentence_map;  // candidate answer -> reference piece
    std::vector<word_t> m_ref_words;    // words of the chosen candidate answer
    std::vector<word_t> m_session_hyp_words;  // recognised words of every utterance
    std::vector<word_t> m_hyp_words;    // recognised words of the last utterance
    YKASR_PronEvalRes m_cur_result;     // the result being built
    std::vector<YKASR_PronEvalRes> m_results;  // what get_result lends
    std::vector<std::string> m_candidate_texts;  // per candidate: "w1 w2 "
    std::vector<std::vector<word_t>> m_candidates;  // per candidate: words with text and key
    std::vector<std::vector<key_phrase>> m_key_phrase_groups;  // groups of phrases
    std::vector<key_phrase> m_unkey_phrases;                   // phrases that void the answer
};

}  // namespace yk_asr_pronunciation_evaluate
