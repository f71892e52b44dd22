#pragma once

// Word mode (id 0): one reference word, English or Chinese, scored phone by phone.
// With reference merging on (the session default) the word is recognised freely and
// `end_session` runs several passes (first result, best-similar replacement, reference
// forced alignment, re-decode of the spoken span) and keeps the best-scored one; with
// merging off, or an English user-defined pronunciation, it decodes once against the
// reference network (the simple evaluation).
//
// Results: 1 success, 0 failure with a code in the calling thread's error code.
// An evaluation in a session whose latest reference was rejected (or never given)
// fails with 100003.
// Times: recognised phones count 10-ms frames from the audio the pass received, which
// starts at the speech offset; result records hold milliseconds of the session audio.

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

class pron_evaluate_server_mode_word {
public:
    /// Keeps the handle's engine base (not owned).
    explicit pron_evaluate_server_mode_word(pron_evaluate_server_base* base) : m_base(base) {}

    /// Tokenises the one reference word, gives it its pronunciations and sets up the
    /// channel (simple or merge); `words` (may be null) receives out-of-vocabulary and
    /// grapheme-to-phoneme words to report. 1 when recognition has started.
    int set_reference_text(const char* text, std::size_t len, std::vector<std::string>* words);
    /// `params`: the settings of the reference text's command block (kept for "f_p2l").
    int set_reference_text(const char* text, std::size_t len, std::vector<std::string>* words,
                           std::map<std::string, std::string>& params);
    void forget_reference() { m_reference_ready = false; }
    int begin_session();
    int process(const char* pcm, std::size_t bytes);
    /// 1 with 100017 stored when no speech was found.
    int end_session();
    /// Lends the one record; converts and scales it once per evaluation. Always 1.
    int get_result(const YKASR_PronEvalRes** records, std::size_t* count);

    /// The evaluation passes run by `end_session`.
    int process_pron_evalluate();
    /// One decode against the reference network, no passes.
    int process_pron_simple_evalluate();
    /// Stress of the word matching the reference text (English); the record is left as
    /// it is when no word carries that text.
    int process_stress(YKASR_PronEvalRes& res);
    void process_word_reference_map(YKASR_PronEvalRes& res);
    /// English only: a word carries a user-defined pronunciation (type 104).
    int has_user_pron(const std::vector<word_t>& words) const;
    /// The type kept for a word; 105 with 200108 stored when missing.
    int word_type(const std::string& text);

    /// Scores the recognised word matching the reference (by shared pronunciation or by
    /// spelling) into `res`; the best of several wins, the first on ties. `x` multiplies
    /// the normalisation weight. 0 when a matching word cannot be scored.
    int align_and_score(std::vector<word_t>& hyp, float x, YKASR_PronEvalRes& res);
    void align_result(const std::vector<word_t>& words, std::vector<word_t>& dest);
    int compute_word_score(std::vector<word_t>& words, YKASR_PronEvalRes& res, std::uint64_t frame_offset, float w,
                           float b);
    float score_age_scale(float max_value, float min_value);
    static float score_normalize(float x, float w, float b);

    pron_evaluate_server_base* base() const { return m_base; }

private:
    void* word_channel() const;
    /// Speech start in 10-ms frames.
    std::uint64_t frame_offset() const;
    /// Post-processes an evaluation not yet lent (rescaling, reference key, user word,
    /// phone letters); nothing when there is none.
    void finish_evaluation();

    pron_evaluate_server_base* m_base;     // the handle's engine base, not owned
    bool m_has_user_define_word = false;   // a Chinese user word was replaced for recognition
    speech_intake m_intake;                // audio, detector offset and speech start
    std::uint64_t m_total_eval_count = 0;  // merge-path evaluations (log only; never reset)
    std::uint64_t m_fine_eval_count = 0;   // fine-path evaluations among them (log only)
    std::vector<word_t> m_assigned_words;  // receives the user-word assignment; not read
    std::vector<word_t> m_ref_word_list;   // the one reference word
    std::vector<word_t> m_user_define_words;  // saved words with user pronunciations
    std::vector<word_t> m_align_words;     // copy of the words under alignment
    std::vector<word_t> m_asr_words;       // recognised words of the latest pass
    YKASR_PronEvalRes m_eval_res;          // the record get_result lends
    bool m_update_flag = false;            // m_eval_res not yet converted by get_result
    bool m_reference_ready = false;        // the session's latest reference was accepted
    std::map<std::string, int> m_word_type_dict;  // read by word_type; nothing fills it
    std::map<std::string, std::string> m_dyn_params;  // the command block's settings
};

}  // namespace yk_asr_pronunciation_evaluate
