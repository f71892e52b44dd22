#pragma once

// Pinyin mode (id 8, Chinese only): the learner reads a short reference given as toned
// pinyin syllables (ni3 hao3) or as Chinese characters. The command-block setting
// "f_tdet" = "true" switches tone detection on: the pinyin channel instead of the base
// one, characters accepted, at most "pinyin.max_tonedet_words_nums" words, the loose
// syllable comparison, polyphone resolution and the reference syllable in the result.
//
// A polyphonic character becomes one reference word whose text lists its readings joined
// by "|" (zhong1|zhong4). Every combination of readings is a line of the adaptation text
// and a candidate of the forced alignment, so set_reference_text refuses a reference
// whose combinations exceed "dyn_net.max_dyn_net_pron_num" (100111).
//
// Results: 1 success, 0 failure with a code in the calling thread's error code. An
// evaluation in a session whose latest reference was rejected (or never given) fails
// with 100003. Units: recognised phones carry 10-ms frames from the speech start;
// results hold milliseconds.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "eval/modes/sentence_evaluator.h"
#include "eval/modes/speech_intake.h"
#include "eval/pron_eval_res.h"
#include "eval/word_t.h"

namespace yk_asr_pronunciation_evaluate {

class pron_evaluate_server_base;

/// Every combination of the alternatives of `texts`, in order: a text without "|" is
/// added to every combination, a text with "|" multiplies them, one per alternative
/// (empty pieces dropped), the first alternative's combinations first. Serves the
/// adaptation text and the forced-alignment candidates alike. The caller bounds the
/// count first (`count_pinyin_combinations`).
std::vector<std::vector<std::string>> pinyin_combinations(const std::vector<std::string>& texts);

/// The number of combinations of `texts`, counted up to the first product above `limit`
/// (so it never overflows): true with `product` exact when it is at most `limit`, false
/// with the first product that passed it.
bool count_pinyin_combinations(const std::vector<std::string>& texts, std::uint64_t limit, std::uint64_t& product);

/// Whether a word of a pinyin reference is Chinese characters (it opens with a byte
/// from 0x80 up) rather than a syllable.
bool pinyin_word_is_characters(const word_t& w);

class pron_evaluate_server_mode_pinyin {
public:
    /// Keeps the handle's engine base (not owned).
    explicit pron_evaluate_server_mode_pinyin(pron_evaluate_server_base* base) : m_base(base) {}

    /// Tokenises, checks and looks up the reference, then prepares the channel: without
    /// tone detection and merging a reference network, otherwise the adaptation text.
    /// `words` (may be null) receives the offending or fallback-spelled words.
    int set_reference_text(const char* text, std::size_t len, std::vector<std::string>* words);
    /// `params`: the settings of the reference text's command block, copied first.
    int set_reference_text(const char* text, std::size_t len, std::vector<std::string>* words,
                           std::map<std::string, std::string>& params);
    void forget_reference() { m_reference_ready = false; }
    int begin_session();
    int process(const char* pcm, std::size_t bytes);
    int end_session();
    /// Lends the one record; post-processes it once per evaluation. Always 1, count 1.
    int get_result(const YKASR_PronEvalRes** records, std::size_t* count);

    /// "f_tdet" is exactly "true".
    bool is_tone_detection() const;
    /// Every tone digit 1-4 of `text` becomes `tone` when that is 1-4 and the text is not
    /// empty; otherwise nothing changes.
    static void unify_tones(std::string& text, char tone);
    /// Character references to syllables (polyphones as "a|b"); keys keep the given text.
    bool preprocess_ch_words(std::vector<word_t>& words);
    /// All words pinyin or all characters (by their first byte); false for none.
    bool reference_text_consistency_check(const std::vector<word_t>& words) const;
    /// Merges recognised syllables that together spell one reference word. Always true.
    bool preprocess_hyp_res(const std::vector<word_t>& refs, std::vector<word_t>& hyp);
    /// Hands the aligned words to the score optimisation; its result is ignored.
    void process_special_list_rescore(std::vector<word_t>& words);
    /// A word has a user-defined pronunciation (type 104).
    bool has_user_pron(const std::vector<word_t>& words) const;

    /// The evaluation of `end_session`.
    int process_pron_evalluate();
    bool simple_pron_evalluate(std::vector<std::string>& refs, std::vector<std::string>& hyps,
                               std::vector<int>& tags, const std::vector<word_t>& hyp);
    /// Aligns syllable texts with the pinyin comparer (loose with tone detection, strict
    /// without); tags per position.
    bool align_text(const std::vector<std::string>& ref, const std::vector<std::string>& hyp,
                    std::vector<std::string>& refs, std::vector<std::string>& hyps, std::vector<int>& tags);
    /// One entry per position: text the recognised, key the reference syllable, type the tag.
    bool set_align_reference(std::vector<std::string>& refs, std::vector<std::string>& hyps, std::vector<int>& tags,
                             std::vector<word_t>& list);
    /// The sentence family's form over texts (not used by this mode's evaluation).
    bool set_align_reference(std::vector<std::string>& texts, std::vector<word_t>& list);
    bool align_result(const std::vector<word_t>& hyp, std::vector<word_t>& list, bool force);
    bool process_score(std::vector<word_t>& list);
    bool compute_word_score(std::vector<word_t>& list, YKASR_PronEvalRes& record, std::size_t frame_offset,
                            float weight);
    /// Matched words show the reference pronunciation with the tone heard. Always true.
    bool process_similar_prons(YKASR_PronEvalRes& record);
    /// Result words take the reference text as the learner gave it.
    void process_word_reference_map(YKASR_PronEvalRes& record);
    void process_completion(YKASR_PronEvalRes& record);
    void process_mono_convert(YKASR_PronEvalRes& record);
    bool matchs_to_reference(std::vector<std::string>& refs, std::vector<std::string>& hyps, std::vector<int>& tags,
                             std::vector<std::string>& sequence, bool keep_deleted);
    bool revise_matchs(std::vector<std::string>& refs, std::vector<std::string>& hyps, std::vector<int>& tags,
                       bool& changed);
    /// Type of a reference text, 105 when unknown.
    int word_type(const std::string& text) const;
    float score_age_scale(float max_value, float min_value) const;
    static float score_normalize(float x, float weight);

    pron_evaluate_server_base* base() const { return m_base; }
    const std::vector<word_t>& reference_words() const { return m_ref_words; }
    const std::vector<std::string>& reference_texts() const { return m_ref_words_text; }

private:
    void* channel() const;
    sentence_evaluator evaluator();
    /// Post-processes an evaluation not yet lent (completion, phones, reference syllables,
    /// scaling); nothing when there is none.
    void finish_evaluation();

    pron_evaluate_server_base* m_base;           // the handle's engine base, not owned
    speech_intake m_intake;                      // audio, detector offset and speech start
    std::vector<std::string> m_ref_words_text;   // reference syllables ("a|b" for a polyphone)
    std::vector<word_t> m_ref_words;             // reference words: syllables, given text as key, prons
    std::vector<word_t> m_align_words;           // one entry per aligned position
    std::map<std::string, int> m_word_type_dict;  // reference syllable -> word type
    YKASR_PronEvalRes m_eval_res;                // the record get_result lends
    std::map<std::string, std::string> m_dyn_params;  // command-block settings of the reference
    bool m_update_flag = false;                  // m_eval_res not yet post-processed
    bool m_reference_ready = false;              // the session's latest reference was accepted
};

}  // namespace yk_asr_pronunciation_evaluate
