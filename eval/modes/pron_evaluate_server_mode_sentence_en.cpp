/*
 * Scores one spoken sentence against a reference text, both while audio still arrives and once at
 * the end. A session is opened, a reference prepares the tokens and the channel and starts
 * recognition, audio chunks are fed in, and ending the session runs the last evaluation. The best
 * evaluation so far is kept beside the record that is lent, so the last one can still yield to a
 * better middle one. The lent record is mapped back to the reference and scaled only when it is
 * fetched or the reference is replaced, and a flag keeps that to once per evaluation.
 */
#include "eval/modes/pron_evaluate_server_mode_sentence_en.h"

#include <cfloat>
#include <cstddef>

#include "base/logger.h"
#include "eval/error_code.h"
#include "eval/modes/match_tag.h"
#include "eval/modes/mode_table.h"
#include "eval/modes/mode_util.h"
#include "eval/modes/word_type.h"
#include "eval/pron_eval_param.h"
#include "eval/pron_evaluate_server_base.h"

namespace yk_asr_pronunciation_evaluate {

namespace {
constexpr const char* kSource = "src/yk_asr_pron_eval_server_mode_sentence_en";
constexpr const char* kClass = "pron_evaluate_server_mode_sentence_en";
// Selects both the channel and the way the reference is preprocessed, so the two always follow the
// same mode.
constexpr int kSentenceModeId = 3;
}  // namespace

// A macro and not a function, so that __FUNCTION__ and __LINE__ name the place that logs.
#define MODE_LOG(level, ...) YK_RICH_LOG(level, kSource, __FUNCTION__, __LINE__, __VA_ARGS__)

void* pron_evaluate_server_mode_sentence_en::channel() const {
    return channel_of_mode(*m_base, kSentenceModeId);
}

// Built afresh for each use, because the frame offset is taken at the moment of the call. The
// environment holds pointers to this object's dictionary, reference words and counter, so an
// evaluator must not outlive it.
sentence_evaluator pron_evaluate_server_mode_sentence_en::evaluator() {
    sentence_eval_env env = utterance_eval_env(m_base, kClass, kSource, channel(), &m_word_type_dict, &m_ref_words,
                                               m_intake.frame_offset(asr_param.sample_rate));
    env.decode_count = &m_forced_alignments;
    return sentence_evaluator(env);
}

// Together with is_merge_reference this decides the whole evaluation route: network set-up,
// trimming of middle words, fine evaluation and the comparison of results. These places must use
// the same condition. For a language type other than 0 user pronunciations are not considered, and
// such a reference can still be merged.
bool pron_evaluate_server_mode_sentence_en::has_user_pron(const std::vector<word_t>& words) const {
    if (asr_param.eval_lang_type != 0) return false;
    for (const word_t& w : words)
        if (w.type == WORD_TYPE_USER_DEFINE_PRON) return true;
    return false;
}

int pron_evaluate_server_mode_sentence_en::set_reference_text(const char* text, std::size_t len,
                                                              std::vector<std::string>* words) {
    static const char* const kName = "set_reference_text";
    // The last evaluation takes its keys and user words from the reference this call
    // replaces.
    finish_evaluation();
    // The best evaluation so far was aligned against the words this call replaces.
    m_base->clear_eval_res(m_best_res);
    // The last evaluation compares its word count with this list, so words left from the old
    // reference would distort the choice.
    m_best_hyp_words.clear();
    // Lowered before the first check and raised only at the very end, so each early return below
    // leaves the reference rejected.
    m_reference_ready = false;
    if (m_base->preprocess_reference_text(text, len, m_ref_tokens, kSentenceModeId) == 0) {
        MODE_LOG(3, "%s::%s failed, text preprocess failed", kClass, kName);
        return 0;
    }
    if (!check_reference_tokens(m_ref_tokens, asr_param.sentence_max_words_num, words, kSource)) return 0;
    if (m_base->process_user_define_word(m_ref_tokens, m_user_define_words, m_has_user_define_word) == 0) {
        MODE_LOG(3, "%s failed, process user define word error!", kName);
        return 0;
    }
    if (m_base->process_w2p(m_ref_tokens) == 0) {
        MODE_LOG(3, "%s failed, process w2p error!", kName);
        return 0;
    }
    if (!check_pronounced_tokens(m_ref_tokens, m_word_type_dict, words, kSource)) return 0;
    // Two lists live on from here: m_ref_words is what the recognised words are aligned with,
    // m_ref_tokens is what the finished record is mapped back to.
    m_ref_words.clear();
    m_base->assign_user_define_word(m_user_define_words, m_ref_tokens, m_ref_words);
    void* ch = channel();
    MODE_LOG(0, "sentence mode amodel: %d", ch == m_base->get_asr_handle(pron_evaluate_server_base::ASR_DNN) ? 0 : 1);
    // Without merging, or with a user-defined pronunciation, recognition is confined to a network
    // of the reference; otherwise the large language model is used and may be adapted to the text.
    if (!m_base->is_merge_reference() || has_user_pron(m_ref_tokens)) {
        MODE_LOG(0, "do simaple eval");
        if (!use_reference_net_only(*m_base, ch, m_ref_tokens, kSource, kName)) return 0;
    } else {
        MODE_LOG(0, "do merge eval");
        if (!use_big_lm(*m_base, ch, kSource, kName)) return 0;
        if (asr_param.sentence_mode_dynlm_adapt) {
            // A failed adaptation is only logged and the reference is still accepted, unlike a
            // failure to set up the network or the large model.
            if (m_base->dyn_lm_adapt_process(ch, join_word_texts(m_ref_tokens),
                                             asr_param.sentence_mode_dynlm_adapt_coeff, false) == 0)
                MODE_LOG(2, "%s failed,call dyn_lm_adapt_process failed", kName);
        }
    }
    // Recognition starts only once the network or model is in place. If it fails, m_ref_words is
    // already filled but the reference counts as rejected, which is why evaluations test
    // m_reference_ready and not the word list.
    if (m_base->asr_start(ch) == 0) return 0;
    // Speech under way is counted again from the restart.
    m_intake.recognition_restarted();
    m_reference_ready = true;
    return 1;
}

int pron_evaluate_server_mode_sentence_en::begin_session() {
    // Nothing of the earlier session outlives this call, whether or not the channels reset.
    m_base->clear_eval_res(m_eval_res);
    m_base->clear_eval_res(m_best_res);
    m_word_type_dict.clear();
    m_ref_words.clear();
    m_ref_tokens.clear();
    m_user_define_words.clear();
    m_align_words.clear();
    m_hyp_words.clear();
    m_best_hyp_words.clear();
    m_intake.reset();
    m_has_user_define_word = false;
    m_update_flag = false;
    // Each session needs its own reference: until one is accepted, no middle evaluation runs and
    // the last one ends as an evaluation without a reference.
    m_reference_ready = false;
    // A channel that keeps the last session's networks would decode against them.
    if (m_base->reset_asr_resource() == 0) {
        MODE_LOG(3, "%s failed, call reset_asr_resource failed", "begin_session");
        return 0;
    }
    m_base->reset_session_param();
    return m_base->reset_vad_online();
}

int pron_evaluate_server_mode_sentence_en::process(const char* pcm, std::size_t bytes) {
    const intake_outcome out = m_intake.process(*m_base, channel(), asr_param.sentence_mode_input_audio_max_mtm,
                                                asr_param.sample_rate, pcm, bytes, kSource);
    if (out.step == intake_step::chunk_failed) {
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_DECODE;
        MODE_LOG(3, "asr decode call failed");
        return 0;
    }
    // A middle evaluation runs only after a chunk was really decoded; otherwise the caller gets
    // the intake's own result.
    if (out.step == intake_step::chunk_decoded && m_base->is_output_middle_result() && m_reference_ready)
        return process_pron_evalluate_realtime();
    return out.result;
}

// Evaluates what has been recognised so far. The lent record is cleared first, so an early return
// leaves it empty while m_best_res keeps its value. Having nothing to show yet still returns 1;
// only a failed fetch of the decoding result returns 0.
int pron_evaluate_server_mode_sentence_en::process_pron_evalluate_realtime() {
    static const char* const kName = "process_pron_evalluate_realtime";
    MODE_LOG(0, "PronMode : Sentence Realtime Process");
    m_base->clear_eval_res(m_eval_res);
    // Two bytes per sample: at 16000 Hz this is 32000 bytes a second, so 48000 bytes of audio make
    // 1500 ms. A rate of 0 gives a duration of 0 instead of a division by zero.
    const long long rate2 = 2LL * asr_param.sample_rate;
    const long long wave_ms = rate2 > 0 ? static_cast<long long>(m_intake.m_wav_data.size()) * 1000 / rate2 : 0;
    void* ch = channel();
    if (m_base->get_asr_decode_result(ch, m_hyp_words, true) == 0) return 0;
    if (m_hyp_words.empty()) {
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_NO_RECOGNITION_RESULT;
        MODE_LOG(3, "%s failed ,decode result is empty", kName);
        return 1;
    }
    // Pending means the last words may still change. It is dropped only when enough time has
    // passed since the last word ended.
    bool pending = true;
    const word_t& last = m_hyp_words.back();
    // The phone before the last is read below, so a last word with fewer than two phones stays
    // pending.
    if (!last.prons.empty() && last.prons[0].phones.size() > 1) {
        const std::vector<phone_t>& phones = last.prons[0].phones;
        // Phone frames count from the speech start, so its offset is added before comparing with
        // the audio length. With speech starting at 500 ms and a last end frame of 120, the word
        // ends at 1700 ms; if the last phone is short and 2500 ms of audio are in, the gap is 800
        // ms.
        const long long begin_ms = rate2 > 0 ? static_cast<long long>(m_intake.m_online_spk_offset) * 1000 / rate2 : 0;
        const long long last_end = begin_ms + 10LL * phones.back().end_frame;
        const long long prev_end = begin_ms + 10LL * phones[phones.size() - 2].end_frame;
        // As specified: the long-phone case adds the 300 ms instead of subtracting them.
        const long long gap = last_end - prev_end <= 300 ? wave_ms - last_end : (wave_ms - prev_end) + 300;
        MODE_LOG(0, "last word end time: %lld the wav time %lld the time difference %lld", last_end, wave_ms, gap);
        if (gap >= asr_param.paragrapha_last_word_delay_time) pending = false;
    }
    // A negative setting becomes 0, since a direct cast would turn it into a huge count.
    const std::size_t delay =
        asr_param.paragrapha_delay_words_num > 0 ? static_cast<std::size_t>(asr_param.paragrapha_delay_words_num) : 0;
    // Also keeps the subtraction below from wrapping. With a delay of 2, two recognised words give
    // no result yet, and three leave one to evaluate when the reference is merged.
    if (pending && m_hyp_words.size() <= delay) return 1;
    if (pending && m_base->is_merge_reference() && !has_user_pron(m_ref_tokens))
        m_hyp_words.resize(m_hyp_words.size() - delay);
    const std::vector<word_t>& hyp = m_hyp_words;

    sentence_evaluator ev = evaluator();
    std::vector<std::string> refs, hyps;
    std::vector<int> tags;
    ev.align_text(m_ref_words, hyp, refs, hyps, tags);
    for (std::size_t k = 0; k < tags.size(); ++k) {
        if (tags[k] == WT_MATCH && refs[k] != hyps[k]) {
            MODE_LOG(0, "txt align ref word:%s  != hyp word: %s, because pron is same", refs[k].c_str(),
                     hyps[k].c_str());
            // The positions are built from refs next, so a match in sound only carries the
            // recognised spelling from here on.
            refs[k] = hyps[k];
        }
    }
    YKASR_PronEvalRes fresh;
    m_base->clear_eval_res(fresh);
    m_align_words.clear();
    // A failed step does not stop the following ones. The flag empties the record afterwards, and
    // completion and comparison then run on the cleared record.
    bool ok = true;
    if (!ev.set_align_reference(refs, tags, m_align_words)) {
        MODE_LOG(3, "%s failed, realtime call set_align_reference failed", kName);
        ok = false;
    }
    if (!ev.align_result(hyp, m_align_words, false)) {
        MODE_LOG(3, "%s failed, realtime call align_result failed", kName);
        ok = false;
    }
    if (!ev.process_score(m_align_words, fresh)) {
        MODE_LOG(3, "%s failed, realtime call process_score failed", kName);
        ok = false;
    }
    if (!ok) m_base->clear_eval_res(fresh);
    sentence_evaluator::process_completion(fresh);
    MODE_LOG(0, "realtime process cur_result completion: %.3f accuracy %.3f best_result completion: %.3f accuracy %.3f",
             fresh.pron_completion, fresh.pron_accuracy, m_best_res.pron_completion, m_best_res.pron_accuracy);
    if (is_better_res(fresh, m_best_res)) {
        m_best_res = fresh;
        // Kept for its size: the last evaluation replaces the best result when it recognised more
        // words than this.
        m_best_hyp_words = m_hyp_words;
        MODE_LOG(1, "realtime process update result.");
    } else {
        MODE_LOG(0, "realtime process does not update result.");
    }
    // The lent record is the present evaluation, even when an earlier one was better. Only this
    // copy loses its unmatched tail: match, other, match, other keeps the first three words, and a
    // record without a match becomes empty. m_best_res keeps the full list.
    m_eval_res = fresh;
    m_update_flag = true;
    while (!m_eval_res.words.empty() && m_eval_res.words.back().tag != WT_MATCH) m_eval_res.words.pop_back();
    return 1;
}

// With a merged reference completion decides first, so completion 80 with accuracy 60 beats 70
// with 90; accuracy counts only when the completions are practically equal. Otherwise accuracy
// alone decides. A tie never replaces the best.
bool pron_evaluate_server_mode_sentence_en::is_better_res(YKASR_PronEvalRes& candidate, YKASR_PronEvalRes& best) {
    if (m_base->is_merge_reference() && !has_user_pron(m_ref_tokens)) {
        if (candidate.pron_completion > best.pron_completion) return true;
        const float diff = candidate.pron_completion - best.pron_completion;
        return (diff < 0 ? -diff : diff) < FLT_EPSILON && candidate.pron_accuracy > best.pron_accuracy;
    }
    return candidate.pron_accuracy > best.pron_accuracy;
}

int pron_evaluate_server_mode_sentence_en::end_session() {
    // Without detected speech no evaluation runs and the call still returns 1; the cause is
    // reported through the error code.
    if (!m_intake.m_speak_detected) {
        MODE_LOG(3, "end_session vad not detected speak");
        set_error_code(EC_NO_SPEECH, true);
        return 1;
    }
    if (m_base->asr_end(channel()) == 0) return 0;
    return process_pron_evalluate();
}

int pron_evaluate_server_mode_sentence_en::process_pron_evalluate() {
    static const char* const kName = "process_pron_evalluate";
    MODE_LOG(0, "PronMode : Sentence");
    m_base->clear_eval_res(m_eval_res);
    // A rejected (or missing) reference leaves nothing to score against: the reference
    // words would be an earlier text's, the channel may still hold its set-up.
    if (!m_reference_ready) return pron_evaluate_mode_no_reference(kSource, kName);
    m_align_words.clear();
    std::vector<word_t> hyp;
    if (decode_for_evaluation(*m_base, channel(), m_intake.m_wav_data.size(), asr_param.sample_rate,
                              asr_param.sentence_mode_input_audio_max_mtm, hyp, kSource) == 0)
        return 0;
    // Nothing recognised is not a failure: the call returns 1 with the record cleared above.
    if (hyp.empty()) return 1;
    const long long duration = speech_intake::whole_second_ms(m_intake.m_wav_data.size(), asr_param.sample_rate);
    sentence_evaluator ev = evaluator();
    std::vector<std::string> refs, hyps;
    std::vector<int> tags;
    ev.align_text(m_ref_words, hyp, refs, hyps, tags);
    // Pointers into m_ref_words let the spelling repair reach the reference texts themselves, so
    // the list must not be resized while they are in use.
    std::vector<std::string*> ref_texts;
    for (word_t& w : m_ref_words) ref_texts.push_back(&w.word);
    ev.repair_spelling(refs, hyps, tags, ref_texts);
    // Taken from the tags alone, before any scoring, so that it can help choose between simple and
    // fine evaluation.
    const float preliminary = sentence_evaluator::process_middle_completion(tags);

    YKASR_PronEvalRes fresh;
    m_base->clear_eval_res(fresh);
    ++m_total_eval_count;
    bool ok = false;
    const bool too_long = static_cast<float>(duration) > asr_param.sentence_mode_input_audio_best_mtm;
    // Compared signed: a limit of 0 or below puts every reference to the completion test.
    const bool incomplete = static_cast<long long>(m_ref_tokens.size()) >=
                                asr_param.sentence_mode_completion_fine_eval_words_limit_num &&
                            asr_param.sentence_mode_completion_fine_eval_thresh > preliminary;
    // With a word limit of 10 and a threshold of 30, a reference of 12 tokens at a preliminary
    // completion of 20 takes the simple path, while one of 6 tokens may still get the fine one.
    if (too_long || incomplete) {
        MODE_LOG(0,
                 "audio duration: %lld the best time of sentence mode: %.3f, res completion: %.3f completion of "
                 "fine_eval_thresh: %.3f, only use first asr result to match and score",
                 duration, asr_param.sentence_mode_input_audio_best_mtm, preliminary,
                 asr_param.sentence_mode_completion_fine_eval_thresh);
        ok = ev.simple_pron_evalluate(refs, tags, hyp, m_align_words, fresh);
    } else if (m_base->is_merge_reference() && !has_user_pron(m_ref_tokens)) {
        ++m_fine_eval_count;
        ok = ev.fine_pron_evalluate(refs, hyps, tags, hyp, m_align_words, fresh);
        // A failed fine evaluation is repeated the simple way, so the record is emptied only when
        // that fails too.
        if (!ok && !hyp.empty()) {
            MODE_LOG(2, "fine pron process failed,using first asr result");
            ok = ev.simple_pron_evalluate(refs, tags, hyp, m_align_words, fresh);
        }
    } else {
        ok = ev.simple_pron_evalluate(refs, tags, hyp, m_align_words, fresh);
    }
    if (!ok) {
        MODE_LOG(2, "%s failed", kName);
        m_base->clear_eval_res(fresh);
    }
    sentence_evaluator::process_completion(fresh);
    MODE_LOG(0, "last process cur_result completion: %.3f accuracy %.3f best_result completion: %.3f accuracy %.3f",
             fresh.pron_completion, fresh.pron_accuracy, m_best_res.pron_completion, m_best_res.pron_accuracy);
    // More recognised words outweigh a better score: if the best middle result came from 5 words
    // and this one has 7, this one is taken. Without a stored middle result the list is empty and
    // the last evaluation always wins.
    if (is_better_res(fresh, m_best_res) || m_best_hyp_words.size() < hyp.size()) {
        m_best_res = fresh;
        MODE_LOG(0, "last process update result.");
    }
    // Here the best result is lent, not the latest, and its unmatched tail stays.
    m_eval_res = m_best_res;
    m_update_flag = true;
    // These counters are not reset by begin_session, so the totals run across sessions.
    MODE_LOG(1, "%s, sentence mode fine eval count: %zu, total eval count: %zu", kName, m_fine_eval_count,
             m_total_eval_count);
    return 1;
}

void pron_evaluate_server_mode_sentence_en::process_word_reference_map(YKASR_PronEvalRes& record) {
    // A middle result stops at its last matched word: its words are the alignment's first
    // ones, so they map onto the first reference words.
    std::size_t aligned = 0;
    // Inserted words have no counterpart in the reference. A record of 4 words with one insertion
    // covers 3 tokens, and only the first 3 of a longer reference are passed on.
    for (const YK_ASR_PronEval_Word& w : record.words)
        if (w.tag != WT_INSERT) ++aligned;
    // Besides choosing the full list, this test keeps the end of the range below within
    // m_ref_tokens.
    if (aligned >= m_ref_tokens.size()) {
        evaluator().process_word_reference_map(record, m_ref_tokens, true);
        return;
    }
    const std::vector<word_t> first(m_ref_tokens.begin(), m_ref_tokens.begin() + static_cast<std::ptrdiff_t>(aligned));
    evaluator().process_word_reference_map(record, first, true);
}

void pron_evaluate_server_mode_sentence_en::process_mono_convert(YKASR_PronEvalRes& record) {
    m_base->mono_convert(record);
}

void pron_evaluate_server_mode_sentence_en::finish_evaluation() {
    if (m_eval_res.words.empty() || !m_update_flag) return;
    // Lowered before the work, so fetching the same evaluation again does not convert or scale it
    // a second time.
    m_update_flag = false;
    m_eval_res.sentence_id = -1;
    m_eval_res.reftext_id = -1;
    process_mono_convert(m_eval_res);
    process_word_reference_map(m_eval_res);
    // Runs after the mapping to the reference tokens, so the mapping cannot overwrite the restored
    // user words.
    if (m_has_user_define_word) m_base->restore_user_define_word(m_eval_res, m_user_define_words);
    sentence_evaluator::finish_scaling(m_eval_res, asr_param.score_scale);
}

// Lends a pointer to the member record, so its contents change with the next evaluation or
// session. Either output may be null, and an evaluation without words still yields one record.
int pron_evaluate_server_mode_sentence_en::get_result(const YKASR_PronEvalRes** records, std::size_t* count) {
    if (m_eval_res.words.empty()) {
        sentence_evaluator::empty_result(m_eval_res);
        m_eval_res.sentence_id = -1;
        m_eval_res.reftext_id = -1;
    } else {
        MODE_LOG(1, "m_update_flag: %d score: %.3f", m_update_flag ? 1 : 0, m_eval_res.pron_accuracy);
        finish_evaluation();
    }
    if (records != nullptr) *records = &m_eval_res;
    if (count != nullptr) *count = 1;
    return 1;
}

}  // namespace yk_asr_pronunciation_evaluate
