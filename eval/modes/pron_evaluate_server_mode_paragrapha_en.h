#pragma once

// Paragraph mode (id 4): the learner reads a long text, given as one or more alternative
// reference groups separated by "#" or "|", optionally with key phrases. The recording
// is cut into utterances by the online detector and recognised utterance by utterance;
// utterance ends (and, when asked for, middle results) are evaluated while the audio
// streams, and the session end aligns all recognised words against the best group.
//
// Results: 1 success, 0 failure with a code in the calling thread's error code.
// A session whose latest reference was rejected (or never given) makes no middle result,
// and its end fails with 100003 unless nothing was heard.
// Times: recognised phones are shifted to 10-ms frames counted from the session's start;
// result records hold milliseconds.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "eval/modes/utterance_scoring.h"
#include "eval/modes/utterance_stream.h"
#include "eval/pron_eval_res.h"
#include "eval/word_t.h"

namespace yk_asr_pronunciation_evaluate {

class pron_evaluate_server_base;

/// Whether an aligned entry is a reference word to read again by a forced alignment: a
/// substitution or deletion whose word is not in `vocabulary` (sorted), which the free
/// recognition could never have given.
bool paragraph_confirm_candidate(const word_t& entry, const std::vector<std::string>& vocabulary);
/// The frames [begin, end) (10-ms, as the recognised phones count them) a reference word
/// at aligned[i] is aligned over: from the end of the nearest recognised neighbour before
/// it (a match or substitution; insertions in between are taken in) to the begin of the
/// nearest one after it; no further than `reach` frames beyond the substitute's own span
/// (a deletion: beyond the neighbour's edge) on a side without neighbour or with a far
/// one, never before frame 0. False when the span is shorter than `min_frames`.
bool paragraph_confirm_span(const std::vector<word_t>& aligned, std::size_t i, int reach, int min_frames, int& begin,
                            int& end);
/// Whether more than half of an inserted word's frames lie inside the frames of `word`
/// (both timed by their first pronunciation's phones): the recognition's reading of audio
/// that a reference word aligned alone was found in. False when either has no phones.
bool paragraph_insertion_covered(const word_t& insertion, const word_t& word);
/// The aligned entries once the words in `confirmed` (an entry's index and that reference word
/// aligned alone over its audio) take their places as matches. A substitute at most a quarter
/// of whose frames lie inside its confirmed word stays as an inserted word beside it (before it
/// when it begins earlier); then every inserted word covered by a confirmed word goes.
std::vector<word_t> paragraph_place_confirmed(const std::vector<word_t>& aligned,
                                              const std::vector<std::pair<std::size_t, word_t>>& confirmed);

class pron_evaluate_server_mode_paragrapha_en {
public:
    /// Keeps the handle's engine base (not owned).
    explicit pron_evaluate_server_mode_paragrapha_en(pron_evaluate_server_base* base);

    int set_reference_text(const char* text, std::size_t len, std::vector<std::string>* words);
    int set_key_phrase_text(const std::string& text);
    void forget_reference() { m_reference_ready = false; }
    int begin_session();
    int process(const char* pcm, std::size_t bytes);
    int end_session();
    /// Lends the latest middle result while streaming, the overall result after
    /// end_session (null and 0 when there is none). Always 1.
    int get_result(const YKASR_PronEvalRes** records, std::size_t* count);

    static const char* tag_to_cstr(int tag);
    /// Diagnostic print to standard output.
    static void print_score(const YKASR_PronEvalRes& res, const char* title);
    /// Adds the frames of `offset` bytes to every phone of the words' first pronunciation.
    static int hyp_res_time_revise(std::vector<word_t>& words, std::uint64_t offset);

    // Evaluation routines (used by process and end_session).
    int align_asr_result(std::vector<word_t>& hyp, bool utterance_end, bool final_align);
    int align_hyp_ref_words(std::vector<word_t>& hyp, const std::vector<word_t>& refs, std::vector<word_t>& aligned);
    int align_text(const std::vector<word_t>& refs, const std::vector<word_t>& hyp, std::vector<std::string>& ref_strs,
                   std::vector<std::string>& hyp_strs, std::vector<int>& tags, float* similarity);
    static bool process_comb_word(const std::vector<std::string>& refs, std::vector<word_t>& columns,
                                  const std::vector<int>& tags);
    int find_best_reference(const std::vector<word_t>& hyp);
    int compute_word_score(std::vector<word_t>& aligned, YKASR_PronEvalRes& res, float w, float b,
                           const std::vector<float>& similarities);
    float score_age_scale(float max_value, float min_value) const;
    static float score_normalize(float x, float w, float b);
    void process_completion(YKASR_PronEvalRes& res);
    void process_fluency(YKASR_PronEvalRes& res, bool overall);
    static void process_score_rescale(YKASR_PronEvalRes& res);
    void process_word_reference_map(YKASR_PronEvalRes& res);
    void process_restore_user_define_word(YKASR_PronEvalRes& res, int start);
    int process_keyword_match_info(YKASR_PronEvalRes& res);
    int add_global_statistic_result();

    pron_evaluate_server_base* base() const { return m_base; }
    /// Alignments and scorings run since begin_session (reused results not counted).
    std::size_t evaluations_run() const { return m_evaluations; }

private:
    int process_parse_sentences_txt(const char* text, std::size_t len, std::vector<std::string>* words);
    int process_parse_key_phrase_txt(const std::string& text);
    void* channel() const;
    bool long_reference() const;
    /// Reads the running utterance's words and evaluates them as a middle result.
    int build_middle_result();
    /// The list of every finished utterance's words followed by the current ones.
    std::vector<word_t> all_hyp_words() const;
    /// Final alignment: reference words outside the free recognition's vocabulary that it
    /// replaced (or left out) are aligned alone over their span of the session audio and
    /// become matches with those phones when the accuracy reaches
    /// paragrapha_mode.oov_confirm_threshold.
    void confirm_out_of_vocabulary(std::vector<word_t>& aligned, const std::vector<word_t>& refs);

    // Key and outcome of the last middle or utterance-end evaluation, reused when the
    // next one has the same input.
    struct eval_memo {
        bool valid = false;
        std::vector<word_t> hyp_in;     // recognised words after the delay words were dropped
        bool utterance_end = false;
        int cursor = 0;                 // reference cursor the alignment started from
        int sentence_num = 0;
        float coefficient = 0.0f;
        std::vector<word_t> hyp_out;    // the words as the alignment left them
        int ref_bidx = 0;
        int last_ref_bidx = 0;
        YKASR_PronEvalRes result;
    };

    pron_evaluate_server_base* m_base;  // the handle's engine base, not owned
    utterance_stream m_stream;          // ring buffer, detector, session audio, speech start
    bool m_restore_user_word = false;   // results map back to Chinese user-defined words
    int m_ref_bidx = 0;                 // first reference word of the next alignment
    int m_last_ref_bidx = 0;            // m_ref_bidx before its last advance
    bool m_multi_refs = false;          // more than one reference group
    bool m_reference_ready = false;     // the session's latest reference was accepted
    int m_sentence_num = 0;             // finished utterances
    int m_best_ref_idx = 0;             // reference group chosen at the end
    std::vector<word_t> m_ref_words;    // alignment words of the chosen group
    std::vector<word_t> m_ref_tokens;   // tokenised words of the chosen group, with keys
    std::vector<word_t> m_hyp_words;    // recognised words of the current utterance
    std::vector<word_t> m_best_hyp_words;  // recognised words behind m_best_result
    YKASR_PronEvalRes m_cur_result;     // the result being built
    YKASR_PronEvalRes m_best_result;    // best result of the session (short references)
    std::vector<std::vector<word_t>> m_sentence_hyps;     // words of every finished utterance
    std::vector<std::vector<word_t>> m_group_user_words;  // per group: saved user-defined words
    std::vector<std::vector<word_t>> m_group_ref_words;   // per group: alignment words
    std::vector<std::vector<word_t>> m_group_ref_tokens;  // per group: tokenised words
    std::vector<key_phrase> m_key_phrases;                // key phrases, each with its spellings
    std::vector<std::pair<int, std::string>> m_ref_groups;  // per group: word count and "w1 w2 "
    std::vector<YKASR_PronEvalRes> m_results;             // what get_result lends
    eval_memo m_memo;                   // last middle / utterance-end evaluation
    std::size_t m_evaluations = 0;      // evaluations run this session
    void* m_vocabulary_channel = nullptr;     // channel m_vocabulary was read from
    std::vector<std::string> m_vocabulary;    // words its free recognition can give, sorted
};

}  // namespace yk_asr_pronunciation_evaluate
