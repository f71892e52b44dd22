/*
 * Scores the reading of one sentence again after each decoded chunk and lends the best evaluation
 * so far. The reference has to be set after begin_session, which clears the reference words and
 * texts. Audio passes through m_intake, and a decoded chunk leads to process_pron_evalluate, which
 * aligns the recognised words with m_ref_words_text and compares the outcome with m_best_res. A
 * better one is copied to m_eval_res and marked by m_update_flag, and get_result then
 * post-processes that copy once.
 */
#include "eval/modes/pron_evaluate_server_mode_sentence_realtime.h"

#include "base/logger.h"
#include "eval/error_code.h"
#include "eval/modes/match_tag.h"
#include "eval/modes/mode_table.h"
#include "eval/modes/word_type.h"
#include "eval/pron_eval_param.h"
#include "eval/pron_evaluate_server_base.h"

namespace yk_asr_pronunciation_evaluate {

namespace {
constexpr const char* kSource = "src/yk_asr_pron_eval_server_mode_sentence_realtime";
constexpr const char* kClass = "pron_evaluate_server_mode_sentence_realtime";
// No mode id selects this class, so the reference is tokenised under id 3, that of the plain
// sentence mode.
constexpr int kTokenisingId = 3;
}  // namespace

#define MODE_LOG(level, ...) YK_RICH_LOG(level, kSource, __FUNCTION__, __LINE__, __VA_ARGS__)

// The setting is read on each call, so it has to stay the same from set_reference_text to
// end_session. Otherwise audio would go to a channel that has no reference network.
void* pron_evaluate_server_mode_sentence_realtime::get_asr_handle() const {
    if (channel_setting_selects_dnn(asr_param.word_mode_amodel_type)) {
        MODE_LOG(0, "word mode amodel: 0");
        return m_base->get_asr_handle(pron_evaluate_server_base::ASR_DNN);
    }
    MODE_LOG(0, "word mode amodel: 1");
    return m_base->get_asr_handle(pron_evaluate_server_base::ASR_BASE);
}

// Built anew for each use because the frame offset is fixed at construction and the intake moves
// on between chunks. The evaluator holds pointers to members of this object and must not outlive
// it.
sentence_evaluator pron_evaluate_server_mode_sentence_realtime::evaluator() {
    sentence_eval_env env = utterance_eval_env(m_base, kClass, kSource, get_asr_handle(), &m_word_type_dict, &m_ref_words,
                                               m_intake.frame_offset(asr_param.sample_rate));
    return sentence_evaluator(env);
}

bool pron_evaluate_server_mode_sentence_realtime::has_user_pron(const std::vector<word_t>& words) const {
    for (const word_t& w : words)
        if (w.type == WORD_TYPE_USER_DEFINE_PRON) return true;
    return false;
}

int pron_evaluate_server_mode_sentence_realtime::set_reference_text(const char* text, std::size_t len,
                                                                    std::vector<std::string>* words) {
    static const char* const kName = "set_reference_text";
    if (m_base->preprocess_reference_text(text, len, m_ref_words, kTokenisingId) == 0) {
        MODE_LOG(3, "%s::%s failed, text preprocess failed", kClass, kName);
        return 0;
    }
    if (!check_reference_tokens(m_ref_words, asr_param.sentence_max_words_num, words, kSource)) return 0;
    if (m_base->process_w2p(m_ref_words) == 0) {
        MODE_LOG(3, "%s failed, process w2p error!", kName);
        return 0;
    }
    if (!check_pronounced_tokens(m_ref_words, m_word_type_dict, words, kSource)) return 0;
    // Alignment works on plain texts, so they are kept in the same order as m_ref_words, one entry
    // per word.
    m_ref_words_text.clear();
    for (const word_t& w : m_ref_words) m_ref_words_text.push_back(w.word);
    MODE_LOG(0, "do simaple eval");
    void* ch = get_asr_handle();
    // The network has to be in place before asr_start, so that the restarted recognition runs
    // against this reference.
    if (m_base->set_reference_net(ch, m_ref_words) == 0) {
        MODE_LOG(3, "%s failed,call set_reference_net failed", kName);
        return 0;
    }
    if (m_base->asr_start(ch) == 0) return 0;
    // Speech under way is counted again from the restart.
    m_intake.recognition_restarted();
    return 1;
}

int pron_evaluate_server_mode_sentence_realtime::begin_session() {
    // Nothing of the earlier session outlives this call, whether or not the channels reset.
    m_base->clear_eval_res(m_eval_res);
    // This record is the bar for new evaluations. If it stayed, a good reading in the earlier
    // session would keep weaker ones of the new session from being reported.
    m_base->clear_eval_res(m_best_res);
    m_update_flag = false;
    m_ref_words_text.clear();
    m_ref_words.clear();
    m_align_words.clear();
    m_word_type_dict.clear();
    m_intake.reset();
    if (m_base->reset_asr_resource() == 0) {
        MODE_LOG(3, "%s failed, call reset_asr_resource failed", "begin_session");
        return 0;
    }
    m_base->reset_session_param();
    if (m_base->reset_vad_online() == 0) return 0;
    // This mode recognises against the reference network alone, so the big language model is
    // switched off on the channel.
    if (m_base->set_asr_decode_using_biglm(get_asr_handle(), false) == 0) {
        MODE_LOG(3, "%s failed call set_asr_decode_using_biglm failed", "begin_session");
        return 0;
    }
    return 1;
}

int pron_evaluate_server_mode_sentence_realtime::process(const char* pcm, std::size_t bytes) {
    const intake_outcome out = m_intake.process(*m_base, get_asr_handle(), asr_param.sentence_mode_input_audio_max_mtm,
                                                asr_param.sample_rate, pcm, bytes, kSource);
    // Only a decoded chunk can change the recognised words; for any other step the intake's own
    // result goes back to the caller.
    if (out.step != intake_step::chunk_decoded) return out.result;
    return process_pron_evalluate();
}

int pron_evaluate_server_mode_sentence_realtime::end_session() {
    const intake_outcome out = m_intake.end(*m_base, get_asr_handle(), kSource);
    if (out.step != intake_step::chunk_decoded) return out.result;
    return process_pron_evalluate();
}

int pron_evaluate_server_mode_sentence_realtime::process_pron_evalluate() {
    static const char* const kName = "process_pron_evalluate";
    MODE_LOG(0, "PronMode : Sentence");
    m_align_words.clear();
    std::vector<word_t> hyp;
    if (decode_for_evaluation(*m_base, get_asr_handle(), m_intake.m_wav_data.size(), asr_param.sample_rate,
                              asr_param.sentence_mode_input_audio_max_mtm, hyp, kSource) == 0)
        return 0;
    // Nothing recognised yet counts as success, and the best evaluation so far stays in place.
    if (hyp.empty()) return 1;
    std::vector<std::string> hyp_texts;
    for (const word_t& w : hyp) hyp_texts.push_back(w.word);
    sentence_evaluator ev = evaluator();
    std::vector<std::string> refs, hyps;
    std::vector<int> tags;
    ev.align_text(m_ref_words_text, hyp_texts, refs, hyps, tags);
    std::vector<std::string*> ref_texts;
    for (std::string& t : m_ref_words_text) ref_texts.push_back(&t);
    // The pointers lead into m_ref_words_text itself, so a text changed through them stays changed
    // for the evaluations of later chunks.
    ev.repair_spelling(refs, hyps, tags, ref_texts);

    YKASR_PronEvalRes fresh;
    m_base->clear_eval_res(fresh);
    if (!ev.simple_pron_evalluate(refs, tags, hyp, m_align_words, fresh)) MODE_LOG(2, "%s failed", kName);
    sentence_evaluator::process_completion(fresh);
    // Completion may not fall and accuracy has to rise. With a best of completion 0.8 and accuracy
    // 0.7, a new 0.8 and 0.75 replaces it, while 0.9 and 0.65 or 0.7 and 0.95 are dropped.
    if (fresh.pron_completion >= m_best_res.pron_completion && fresh.pron_accuracy > m_best_res.pron_accuracy) {
        m_best_res = fresh;
        // Two copies are needed because get_result scales m_eval_res in place. m_best_res keeps
        // the unscaled scores, so the next chunk is compared on the same scale.
        m_eval_res = m_best_res;
        m_update_flag = true;
        MODE_LOG(1, "update result..");
    }
    return 1;
}

void pron_evaluate_server_mode_sentence_realtime::process_word_reference_map(YKASR_PronEvalRes& record) {
    evaluator().process_word_reference_map(record, m_ref_words, false);
}

int pron_evaluate_server_mode_sentence_realtime::get_result(const YKASR_PronEvalRes** records, std::size_t* count) {
    if (records != nullptr) *records = &m_eval_res;
    if (count != nullptr) *count = 1;
    // The pointer handed out above refers to the member, so what is filled in from here on reaches
    // the caller too.
    if (m_eval_res.words.empty()) {
        sentence_evaluator::empty_result(m_eval_res);
        m_eval_res.sentence_id = -1;
        return 1;
    }
    m_eval_res.sentence_id = -1;
    // Scaling changes the record in place, so a repeated call without a better evaluation in
    // between must skip this block and lend the finished record again.
    if (m_update_flag) {
        m_update_flag = false;
        sentence_evaluator::process_completion(m_eval_res);
        m_base->mono_convert(m_eval_res);
        process_word_reference_map(m_eval_res);
        sentence_evaluator::finish_scaling(m_eval_res, asr_param.score_scale);
    }
    return 1;
}

}  // namespace yk_asr_pronunciation_evaluate
