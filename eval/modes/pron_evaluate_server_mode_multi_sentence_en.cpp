/*
 * Scores one reading against whichever of several candidate sentences fits it best.
 * set_reference_text tokenises the text into per-candidate lists and starts recognition, process
 * feeds audio through the intake, and end_session closes the recognition, picks a candidate and
 * scores it into m_eval_res. Post-processing waits until get_result or the next
 * set_reference_text, and m_update_flag keeps it to one run per evaluation. begin_session has to
 * come before the text, because it empties the candidate lists and drops the reference.
 */
#include "eval/modes/pron_evaluate_server_mode_multi_sentence_en.h"

#include "base/logger.h"
#include "base/str_util.h"
#include "eval/error_code.h"
#include "eval/modes/match_tag.h"
#include "eval/modes/mode_table.h"
#include "eval/modes/mode_util.h"
#include "eval/modes/word_type.h"
#include "eval/pron_eval_param.h"
#include "eval/pron_evaluate_server_base.h"

namespace yk_asr_pronunciation_evaluate {

namespace {
constexpr const char* kSource = "src/yk_asr_pron_eval_server_mode_multi_sentence_en";
constexpr const char* kClass = "pron_evaluate_server_mode_multi_sentence_en";
constexpr int kModeId = 7;
}  // namespace

#define MODE_LOG(level, ...) YK_RICH_LOG(level, kSource, __FUNCTION__, __LINE__, __VA_ARGS__)

void* pron_evaluate_server_mode_multi_sentence_en::channel() const {
    return channel_of_mode(*m_base, kModeId);
}

// Built anew for each use: the environment takes the intake's frame offset as it stands at this
// moment, along with pointers to this object's members, so an evaluator must not outlive the mode
// or be kept across audio.
sentence_evaluator pron_evaluate_server_mode_multi_sentence_en::evaluator() {
    sentence_eval_env env = utterance_eval_env(m_base, kClass, kSource, channel(), &m_word_type_dict, &m_ref_words,
                                               m_intake.frame_offset(asr_param.sample_rate));
    // Pointing at the member lets the count run on across these short-lived evaluators;
    // begin_session leaves it alone.
    env.decode_count = &m_forced_alignments;
    return sentence_evaluator(env);
}

// Fills m_ref_sentences, m_group_user_words and m_group_tokens in step, so one index means the
// same candidate in each. Pieces that fail tokenising or hold no words take no index: if the
// second of three pieces is skipped, the third becomes candidate 1. A false return can leave the
// lists partly filled; callers must then go by m_reference_ready.
bool pron_evaluate_server_mode_multi_sentence_en::process_parse_sentences_txt(const std::string& text,
                                                                              std::vector<std::string>* words) {
    static const char* const kName = "process_parse_sentences_txt";
    MODE_LOG(0, "parse sentence txt: %s", text.c_str());
    m_ref_sentences.clear();
    m_group_user_words.clear();
    m_group_tokens.clear();
    std::vector<std::string> pieces;
    base_tools::str_util::split_gbk(text, pieces, "#|");
    std::vector<word_t> kept;
    for (const std::string& piece : pieces) {
        std::vector<word_t> tokens;
        if (m_base->preprocess_reference_text(piece.data(), piece.size(), tokens, kModeId) == 0) {
            MODE_LOG(2, "preprocess_reference_text failed,skip this sentence . input str: %s", piece.c_str());
            continue;
        }
        if (tokens.empty()) continue;
        // Tested before adding, so exactly k_max_reference_sentences candidates fit and the next
        // piece with words rejects the whole text instead of being cut off.
        if (m_ref_sentences.size() == k_max_reference_sentences) {
            MODE_LOG(3, "%s failed, more than %zu sentences in the reference", kName, k_max_reference_sentences);
            yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_TOO_MANY_WORDS;
            return false;
        }
        if (tokens.size() > word_limit(asr_param.sentence_max_words_num)) {
            MODE_LOG(3, "%s  failed  too more words detected in reference string inputed", kName);
            yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_TOO_MANY_WORDS;
            return false;
        }
        // The entry is added first because the user-word step writes into back().
        m_group_user_words.emplace_back();
        if (m_base->process_user_define_word(tokens, m_group_user_words.back(), m_has_user_define_word) == 0) {
            MODE_LOG(3, "%s failed, process user define word error!", kName);
            return false;
        }
        // Joined after the user-word step, so the candidate text, and the adaptation grammar made
        // from it, hold the tokens as that step left them.
        m_ref_sentences.push_back(join_word_texts(tokens));
        MODE_LOG(0, "parse sentence group: %d : %s ", static_cast<int>(m_ref_sentences.size() - 1),
                 m_ref_sentences.back().c_str());
        // Copied while tokens still holds its words; the next line moves them away.
        kept.insert(kept.end(), tokens.begin(), tokens.end());
        m_group_tokens.push_back(std::move(tokens));
    }
    MODE_LOG(0, "parse sentence word group size: %u", static_cast<unsigned>(m_ref_sentences.size()));
    // Vocabulary is checked once over the words of all candidates, so a single reported word
    // rejects the entire text and not just its own sentence.
    return !report_oov_tokens(kept, words, kSource, kName);
}

int pron_evaluate_server_mode_multi_sentence_en::set_reference_text(const char* text, std::size_t len,
                                                                    std::vector<std::string>* words) {
    static const char* const kName = "set_reference_text";
    // The last evaluation's user words are restored from the candidates it chose among,
    // which the new text replaces.
    finish_evaluation();
    // Lowered before anything can fail, so each early return leaves the mode without a usable
    // reference.
    m_reference_ready = false;
    // A null text becomes an empty one, since a std::string must not be built from a null pointer.
    const std::string reference = text == nullptr ? std::string() : std::string(text, len);
    if (!process_parse_sentences_txt(reference, words)) {
        MODE_LOG(3, "process_parse_sentences_txt failed!");
        return 0;
    }
    // Without a candidate every evaluation would fail; say so now, not after the reading.
    if (m_ref_sentences.empty()) {
        MODE_LOG(3, "%s  failed  no valid string detected in reference string inputed", kName);
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_NO_VALID_REFERENCE;
        return 0;
    }
    std::string adaptation;
    // All candidates go into one adaptation text, a line each, because it isn't known yet which of
    // them will be read.
    for (const std::string& s : m_ref_sentences) adaptation += s + "\n\r";
    void* ch = channel();
    MODE_LOG(0, "sentence mode amodel: %d", ch == m_base->get_asr_handle(pron_evaluate_server_base::ASR_DNN) ? 0 : 1);
    // The big language model is required, so its failure rejects the text; a failed adaptation
    // further down is only logged and recognition goes on without it.
    if (!use_big_lm(*m_base, ch, kSource, kName)) return 0;
    if (asr_param.sentence_mode_dynlm_adapt &&
        m_base->dyn_lm_adapt_process(ch, adaptation, asr_param.sentence_mode_dynlm_adapt_coeff, false) == 0)
        MODE_LOG(2, "%s failed,call dyn_lm_adapt_process failed", kName);
    // Recognition starts only once the language model is set up. If the start fails,
    // m_reference_ready stays false although the candidates are stored.
    if (m_base->asr_start(ch) == 0) return 0;
    // Speech under way is counted again from the restart.
    m_intake.recognition_restarted();
    m_reference_ready = true;
    return 1;
}

int pron_evaluate_server_mode_multi_sentence_en::begin_session() {
    // Nothing of the earlier session outlives this call, whether or not the channels reset.
    m_base->clear_eval_res(m_eval_res);
    m_word_type_dict.clear();
    m_ref_words.clear();
    m_ref_tokens.clear();
    m_align_words.clear();
    m_ref_sentences.clear();
    m_group_user_words.clear();
    m_group_tokens.clear();
    m_best_ref_idx = -1;
    m_update_flag = false;
    m_has_user_define_word = false;
    m_reference_ready = false;
    m_intake.reset();
    if (m_base->reset_asr_resource() == 0) {
        MODE_LOG(3, "%s failed, call reset_asr_resource failed", "begin_session");
        return 0;
    }
    m_base->reset_session_param();
    return m_base->reset_vad_online();
}

// Nothing is aligned or scored while audio arrives; of what the intake reports, only its result
// field is passed on.
int pron_evaluate_server_mode_multi_sentence_en::process(const char* pcm, std::size_t bytes) {
    return m_intake
        .process(*m_base, channel(), asr_param.sentence_mode_input_audio_max_mtm, asr_param.sample_rate, pcm, bytes,
                 kSource)
        .result;
}

// A session without detected speech counts as a success that carries an error code. The recogniser
// is not closed and nothing is scored, so get_result finds no words and lends the empty record.
int pron_evaluate_server_mode_multi_sentence_en::end_session() {
    if (!m_intake.m_speak_detected) {
        MODE_LOG(3, "end_session vad not detected speak");
        set_error_code(EC_NO_SPEECH, true);
        return 1;
    }
    if (m_base->asr_end(channel()) == 0) return 0;
    return process_pron_evalluate();
}

bool pron_evaluate_server_mode_multi_sentence_en::find_best_reference(const std::vector<word_t>& hyp,
                                                                      std::vector<std::string>& refs,
                                                                      std::vector<std::string>& hyps,
                                                                      std::vector<int>& tags) {
    int best_matches = 0;
    float best_similarity = -1.0f;
    sentence_evaluator ev = evaluator();
    for (std::size_t k = 0; k < m_ref_sentences.size() && k < m_group_tokens.size(); ++k) {
        MODE_LOG(0, "the ref text: %s", m_ref_sentences[k].c_str());
        // The words as parsed from the host's text: tokenising their joined texts again
        // would key them by that normalised copy ("two_2" for the "2" at token 3).
        std::vector<word_t> tokens = m_group_tokens[k];
        std::vector<word_t> align_refs;
        std::vector<word_t> none;
        m_base->assign_user_define_word(k < m_group_user_words.size() ? m_group_user_words[k] : none, tokens,
                                        align_refs);
        std::vector<std::string> r, h;
        std::vector<int> t;
        float similarity = 0.0f;
        ev.align_text(align_refs, hyp, r, h, t, &similarity);
        int matches = 0;
        for (int tag : t)
            if (tag == WT_MATCH) ++matches;
        MODE_LOG(0, "matched words: %d similarity: %.4f", matches, similarity);
        // More matches win, then higher similarity. With (3, 0.70), (3, 0.82) and (2, 0.95) the
        // second candidate is chosen; on a full tie the earlier one stays. The start values 0 and
        // -1 let a candidate without a single match be taken on its similarity.
        if (matches > best_matches || (matches == best_matches && similarity > best_similarity)) {
            // Tokens, alignment words, columns and index are replaced together, so the later steps
            // work on one and the same candidate.
            m_ref_tokens = tokens;
            m_ref_words = align_refs;
            refs = r;
            hyps = h;
            tags = t;
            m_best_ref_idx = static_cast<int>(k);
            best_matches = matches;
            best_similarity = similarity;
        }
    }
    // The texts are passed as pointers into m_ref_words, so a spelling changed by the repair
    // reaches the reference itself. The vector must not grow or shrink while they are in use.
    std::vector<std::string*> ref_texts;
    for (word_t& w : m_ref_words) ref_texts.push_back(&w.word);
    ev.repair_spelling(refs, hyps, tags, ref_texts);
    return true;
}

int pron_evaluate_server_mode_multi_sentence_en::process_pron_evalluate() {
    static const char* const kName = "process_pron_evalluate";
    MODE_LOG(0, "PronMode : Sentence");
    // A rejected (or missing) reference leaves nothing to choose from: the candidates
    // would be an earlier text's or part of the rejected one's.
    if (!m_reference_ready) {
        m_base->clear_eval_res(m_eval_res);
        return pron_evaluate_mode_no_reference(kSource, kName);
    }
    m_align_words.clear();
    std::vector<word_t> hyp;
    if (decode_for_evaluation(*m_base, channel(), m_intake.m_wav_data.size(), asr_param.sample_rate,
                              asr_param.sentence_mode_input_audio_max_mtm, hyp, kSource) == 0)
        return 0;
    // An empty recognition is a success without a candidate choice, and the update flag is not
    // raised for it.
    if (hyp.empty()) return 1;
    MODE_LOG(0, "The hyp result: %s", join_word_texts(hyp).c_str());
    std::vector<std::string> refs, hyps;
    std::vector<int> tags;
    find_best_reference(hyp, refs, hyps, tags);
    sentence_evaluator ev = evaluator();
    bool ok = false;
    // The fine evaluation is tried only when the base merges references. If it fails, the simple
    // one scores the same columns from the first recognition, so a failed fine pass need not cost
    // the result.
    if (m_base->is_merge_reference()) {
        ok = ev.fine_pron_evalluate(refs, hyps, tags, hyp, m_align_words, m_eval_res);
        if (!ok && !hyp.empty()) {
            MODE_LOG(2, "fine pron process failed,using first asr result");
            ok = ev.simple_pron_evalluate(refs, tags, hyp, m_align_words, m_eval_res);
        }
    } else {
        ok = ev.simple_pron_evalluate(refs, tags, hyp, m_align_words, m_eval_res);
    }
    if (!ok) {
        MODE_LOG(2, "%s failed", kName);
        m_base->clear_eval_res(m_eval_res);
    }
    // Raised after a failed scoring as well; finish_evaluation then stops on the record without
    // words. The call still returns 1, so callers see the failure as an empty result.
    m_update_flag = true;
    return 1;
}

void pron_evaluate_server_mode_multi_sentence_en::process_word_reference_map(YKASR_PronEvalRes& record) {
    evaluator().process_word_reference_map(record, m_ref_tokens, false);
}

void pron_evaluate_server_mode_multi_sentence_en::finish_evaluation() {
    if (m_eval_res.words.empty() || !m_update_flag) return;
    // Lowered before the work, so a second get_result lends the finished record as it is instead
    // of scaling its scores again.
    m_update_flag = false;
    m_eval_res.sentence_id = m_best_ref_idx;
    m_eval_res.reftext_id = m_best_ref_idx;
    sentence_evaluator::process_completion(m_eval_res);
    m_base->mono_convert(m_eval_res);
    process_word_reference_map(m_eval_res);
    if (m_has_user_define_word) m_base->restore_user_define_word(m_eval_res, m_group_user_words, m_best_ref_idx);
    // Scaling comes last; completion above reads the accuracies before score_scale has been
    // applied.
    sentence_evaluator::finish_scaling(m_eval_res, asr_param.score_scale);
}

// The lent record is a member, so its contents change with the next evaluation or begin_session.
// Either output pointer may be null. Without words both ids are -1, which tells an empty record
// from candidate 0.
int pron_evaluate_server_mode_multi_sentence_en::get_result(const YKASR_PronEvalRes** records, std::size_t* count) {
    if (m_eval_res.words.empty()) {
        sentence_evaluator::empty_result(m_eval_res);
        m_eval_res.sentence_id = -1;
        m_eval_res.reftext_id = -1;
    } else {
        finish_evaluation();
    }
    if (records != nullptr) *records = &m_eval_res;
    if (count != nullptr) *count = 1;
    return 1;
}

}  // namespace yk_asr_pronunciation_evaluate
