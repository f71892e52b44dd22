#pragma once

// Debug word mode (id 1, English only): one reference word checked phone by phone on the
// monophone channel, whose lexicon and language model speak in phone-words ("_ae_": one
// word per phone, with that one phone as its pronunciation).
//
// `end_session` runs a chain of passes over the word's speech: the reference network
// picks the pronunciation, a forced alignment locks the phones that score well, a free
// phone recognition (biased towards the reference phones) is aligned with them, locked
// phones override its substitutions and drop insertions between them, and the remaining
// differences are confirmed or reverted by forced-alignment scores.
//
// Results: 1 success, 0 failure with a code in the calling thread's error code.
// An evaluation in a session whose latest reference was rejected (or never given)
// fails with 100003.
// Times: recognised phones count 10-ms frames from the audio the pass received, which
// starts at the speech offset; result records hold milliseconds of the session audio.
// Scales: the word's accuracy is multiplied by "score.scale"; the record's accuracy stays
// 0-1 and its score -1 (clients read them so).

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

class pron_evaluate_server_mode_word_debug_en {
public:
    /// Keeps the handle's engine base (not owned).
    explicit pron_evaluate_server_mode_word_debug_en(pron_evaluate_server_base* base) : m_base(base) {}

    /// Tokenises the one reference word, gives it its pronunciations, installs them as a
    /// network of phone-word sequences and starts recognition. `words` (may be null)
    /// receives out-of-vocabulary and grapheme-to-phoneme words to report.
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
    /// Completion of the record's words: matched over matched, deleted and substituted.
    void process_completion(YKASR_PronEvalRes& res);

    // Alignment and scoring. A, B: reference and recognised sides of an alignment (the
    // empty string on the missing side); tags: WT_MATCH .. WT_SUBSTITUTE per position.

    /// Confirms or reverts the differences of the last alignment by forced-alignment
    /// scores and scores the outcome into the record. `words`: the last recognition.
    bool fine_pron_evalluate(std::vector<std::string> refs, std::vector<std::string> hyps, std::vector<int> tags,
                             const std::vector<word_t>& words);
    /// The flags come back true when that kind of difference was left unchanged.
    bool confirm_matchs(std::vector<std::string>& refs, std::vector<std::string>& hyps, std::vector<int>& tags,
                        const std::vector<word_t>& forced, bool& sub_unchanged, bool& del_unchanged,
                        bool& ins_unchanged);
    bool matchs_to_reference(std::vector<std::string>& refs, std::vector<std::string>& hyps, std::vector<int>& tags,
                             std::vector<std::string>& sequence, bool keep_deleted);
    bool align_text(const std::vector<std::string>& ref, const std::vector<std::string>& hyp,
                    std::vector<std::string>& refs, std::vector<std::string>& hyps, std::vector<int>& tags);
    /// The reference phones aligned with a recognition's; false (no recognition result)
    /// when the recognition is empty. `kName`: the calling step, for the log.
    bool align_phones(const std::vector<word_t>& hyp, std::vector<std::string>& refs,
                      std::vector<std::string>& hyps, std::vector<int>& tags, const char* kName);
    bool set_align_reference(std::vector<std::string>& refs, std::vector<int>& tags, std::vector<word_t>& list);
    bool set_align_reference(std::vector<std::string>& texts, std::vector<word_t>& list);
    bool align_result(const std::vector<word_t>& words, std::vector<word_t>& list, bool confirming);
    /// Phone scores normalised in place; each entry's score the mean of its phones.
    bool compute_word_score(std::vector<word_t>& list);
    /// Builds the one result word of `m_eval_res` from the aligned list.
    bool process_score(std::vector<word_t>& list);
    /// Stress of the reference phones over the word's speech span; false (record
    /// unchanged) when no result word carries the reference text.
    bool process_stress(YKASR_PronEvalRes& res);
    float score_age_scale(float max_value, float min_value);
    static float score_normalize(float x, float w, float b);
    /// The type kept for a word; 105 when it has none.
    int word_type(const std::string& text) const;
    bool has_user_pron(const std::vector<word_t>& words) const;
    int process_mono_convert(YKASR_PronEvalRes& res);

    pron_evaluate_server_base* base() const { return m_base; }

private:
    void* mono_channel() const;

    pron_evaluate_server_base* m_base;                // the handle's engine base, not owned
    speech_intake m_intake;                           // audio, detector offset and speech start
    std::vector<std::string> m_ref_phone_words;       // chosen pronunciation as phone-word texts
    std::vector<word_t> m_ref_word_list;              // the reference word, then its phone-words
    std::vector<word_t> m_aligned_words;              // one entry per aligned position
    std::vector<word_t> m_asr_words;                  // the first recognition
    std::map<std::string, int> m_word_type_dict;      // reference text -> word type
    YKASR_PronEvalRes m_eval_res;                     // the record get_result lends
    std::string m_ref_word;                           // text of the reference word
    std::map<std::string, std::string> m_dyn_params;  // the command block's settings
    bool m_update_flag = false;                       // m_eval_res not yet converted by get_result
    bool m_reference_ready = false;                   // the session's latest reference was accepted
};

}  // namespace yk_asr_pronunciation_evaluate
