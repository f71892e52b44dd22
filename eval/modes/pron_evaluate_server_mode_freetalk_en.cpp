/*
 * Scores free speech with no reference text, utterance by utterance, then as a whole. process
 * feeds audio to m_stream, which cuts it into utterances; the recognised words of each finished
 * one are scored into m_cur_result and kept in m_sentence_results. end_session closes an utterance
 * still open and merges the kept results into one overall record. m_cur_result is only a work
 * area: callers see m_results, which holds the latest middle result until end_session replaces it.
 * begin_session must come first, since it clears the state the other calls build on.
 */
#include "eval/modes/pron_evaluate_server_mode_freetalk_en.h"

#include <cmath>

#include "base/logger.h"
#include "eval/error_code.h"
#include "eval/modes/utterance_scoring.h"
#include "eval/pron_eval_param.h"
#include "eval/pron_evaluate_server_base.h"

namespace yk_asr_pronunciation_evaluate {

namespace {
constexpr const char* kSource = "src/yk_asr_pron_eval_server_mode_freetalk_en";
}  // namespace

// A macro rather than a function, so that __FUNCTION__ and __LINE__ give the place of the call.
#define MODE_LOG(level, ...) YK_RICH_LOG(level, kSource, __FUNCTION__, __LINE__, __VA_ARGS__)

pron_evaluate_server_mode_freetalk_en::pron_evaluate_server_mode_freetalk_en(pron_evaluate_server_base* base)
    : m_base(base), m_stream(false, kSource) {}

void* pron_evaluate_server_mode_freetalk_en::channel() const {
    return m_base->get_asr_handle(pron_evaluate_server_base::ASR_BASE);
}

const char* pron_evaluate_server_mode_freetalk_en::tag_to_cstr(int tag) { return utterance_tag_to_cstr(tag); }

void pron_evaluate_server_mode_freetalk_en::print_score(const YKASR_PronEvalRes& res, const char* title) {
    utterance_print_score(res, title);
}

// Accepts whatever is passed without reading it and leaves the word list untouched.
int pron_evaluate_server_mode_freetalk_en::set_reference_text(const char*, std::size_t, std::vector<std::string>*) {
    return 1;
}

int pron_evaluate_server_mode_freetalk_en::begin_session() {
    // Nothing of the earlier session outlives this call, whether or not the channels reset.
    m_base->clear_eval_res(m_cur_result);
    m_sentence_results.clear();
    m_results.clear();
    m_hyp_words.clear();
    m_stream.reset();
    m_sentence_num = 0;
    // Sentence numbers restart at 0, so a memo left valid could match the first utterance of the
    // new session.
    m_memo_valid = false;
    m_memo_hyp.clear();
    m_evaluations = 0;
    if (m_base->reset_asr_resource() == 0) {
        MODE_LOG(3, "%s failed, call reset_asr_resource failed", "begin_session");
        return 0;
    }
    m_base->reset_session_param();
    return m_base->reset_vad_online();
}

// Scores the words recognised so far in the open utterance into m_cur_result; publishing them is
// left to process.
int pron_evaluate_server_mode_freetalk_en::build_middle_result() {
    if (m_base->get_asr_decode_result(channel(), m_hyp_words, false) == 0) return 0;
    return align_asr_result(m_hyp_words, false, false);
}

// Returns 1 for empty input and keeps the published result. Otherwise the state after the last
// event decides what is published: a finished utterance's result goes out only if no further frame
// follows it in this call.
int pron_evaluate_server_mode_freetalk_en::process(const char* pcm, std::size_t bytes) {
    if (pcm == nullptr || bytes == 0) return 1;
    m_stream.buffer(pcm, bytes);
    m_base->clear_eval_res(m_cur_result);
    void* ch = channel();
    const bool middle = m_base->is_output_middle_result();
    bool pending_middle = false;  // the last block's middle result, built after the loop
    bool fault = false;
    for (;;) {
        const utterance_event ev = m_stream.next_frame(*m_base, ch);
        if (ev == utterance_event::no_frame) break;
        m_base->clear_eval_res(m_cur_result);
        pending_middle = false;
        if (ev == utterance_event::failed) return 0;
        if (ev == utterance_event::ended || ev == utterance_event::ended_by_fault) {
            if (m_base->get_asr_decode_result(ch, m_hyp_words, false) == 0) return 0;
            if (align_asr_result(m_hyp_words, true, false) == 0) return 0;
            // An utterance without words to score is stored too, as an empty result, and still
            // takes a sentence number.
            m_sentence_results.push_back(m_cur_result);
            ++m_sentence_num;
            MODE_LOG(0, "New Sentence.. %d", m_sentence_num);
            if (ev == utterance_event::ended_by_fault) {
                // Leaves the loop instead of returning, so the utterance cut short is already
                // stored and can still be published before the call reports failure.
                fault = true;
                break;
            }
            continue;
        }
        if (ev == utterance_event::fed && middle) {
            // A middle result only replaces the published one: the call's last block decides.
            if (middle_result_shortcuts())
                pending_middle = true;
            else if (build_middle_result() == 0)
                return 0;
        }
    }
    if (pending_middle && build_middle_result() == 0) return 0;
    // An empty result does not overwrite the middle result published earlier.
    if (middle && !m_cur_result.words.empty()) {
        m_results.assign(1, m_cur_result);
        m_base->clear_eval_res(m_cur_result);
    }
    if (fault) {
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_VAD;
        MODE_LOG(3, "%s failed, vad process failed in speech", "process");
        return 0;
    }
    return 1;
}

// On success exactly one overall record is left, even when no utterance was found. On failure
// m_results keeps what process last published.
int pron_evaluate_server_mode_freetalk_en::end_session() {
    static const char* const kName = "end_session";
    if (m_stream.in_speech()) {
        void* ch = channel();
        const char* step = "";
        if (m_stream.finish(*m_base, ch, step) == 0) {
            MODE_LOG(3, "%s failed,call %s failed", kName, step);
            return 0;
        }
        if (m_base->get_asr_decode_result(ch, m_hyp_words, false) == 0) return 0;
        if (align_asr_result(m_hyp_words, true, true) == 0) return 0;
        m_sentence_results.push_back(m_cur_result);
    }
    m_results.clear();
    add_global_statistic_result();
    return 1;
}

// The records stay owned by m_results, so a later begin_session, process or end_session call can
// replace them.
int pron_evaluate_server_mode_freetalk_en::get_result(const YKASR_PronEvalRes** records, std::size_t* count) {
    return utterance_lend_results(m_results, records, count);
}

// Only a call with both flags false counts as a middle result. With no words to score it returns 1
// and leaves m_cur_result empty.
int pron_evaluate_server_mode_freetalk_en::align_asr_result(std::vector<word_t>& hyp, bool utterance_end,
                                                            bool final_align) {
    m_base->clear_eval_res(m_cur_result);
    const bool middle = !utterance_end && !final_align;
    if (!utterance_words_to_score(hyp, middle, kSource)) return 1;
    const bool memo_on = middle && middle_result_shortcuts();
    // The sentence number keeps equal words of a later utterance from reusing this result, and the
    // coefficient is compared because w and b are derived from it.
    if (memo_on && m_memo_valid && m_memo_sentence == m_sentence_num &&
        m_memo_coefficient == m_base->m_score_coefficient && utterance_same_words(m_memo_hyp, hyp)) {
        m_cur_result = m_memo_result;
        return 1;
    }
    ++m_evaluations;
    // With no reference to compare against, every recognised word counts as matched.
    for (word_t& w : hyp) w.type = WT_MATCH;
    const float w = score_age_scale(asr_param.score_sentence_normalize_max_w, asr_param.score_sentence_normalize_min_w);
    const float b = score_age_scale(asr_param.score_sentence_normalize_max_b, asr_param.score_sentence_normalize_min_b);
    compute_word_score(hyp, m_cur_result, w, b);
    process_fluency(m_cur_result, false);
    process_score_rescale(m_cur_result);
    m_base->remove_phones(m_cur_result);
    if (memo_on) {
        m_memo_valid = true;
        m_memo_hyp = hyp;
        m_memo_sentence = m_sentence_num;
        m_memo_coefficient = m_base->m_score_coefficient;
        m_memo_result = m_cur_result;
    }
    return 1;
}

int pron_evaluate_server_mode_freetalk_en::compute_word_score(std::vector<word_t>& hyp, YKASR_PronEvalRes& res,
                                                              float w, float b) {
    // Called for its log line of w and b; the returned value is not used.
    score_normalize(0.0f, w, b);
    // Word times are not given in this mode.
    return utterance_score_words(hyp, res, m_sentence_num, w, false, kSource);
}

float pron_evaluate_server_mode_freetalk_en::score_age_scale(float max_value, float min_value) const {
    return utterance_age_scale(m_base->m_score_coefficient, max_value, min_value);
}

// Dividing by half of pi brings the arctangent between -1 and 1. With w = 2 and x = 0.5, atan(1) =
// 0.785 gives 0.5. b is only logged.
float pron_evaluate_server_mode_freetalk_en::score_normalize(float x, float w, float b) {
    YK_LOG(0, "W: %.3f  B: %.3f", w, b);
    return std::atan(w * x) / 1.5707963f;
}

void pron_evaluate_server_mode_freetalk_en::process_completion(YKASR_PronEvalRes& res) {
    utterance_completion(res, 0.0f, 0.0f, kSource);
}

void pron_evaluate_server_mode_freetalk_en::process_fluency(YKASR_PronEvalRes& res, bool overall) {
    utterance_fluency(*m_base, res, overall);
}

void pron_evaluate_server_mode_freetalk_en::process_score_rescale(YKASR_PronEvalRes& res) {
    utterance_score_rescale(res);
}

// Joins the words of all utterances in spoken order and rates them as one text, rather than
// averaging the utterance scores.
void pron_evaluate_server_mode_freetalk_en::add_global_statistic_result() {
    m_base->clear_eval_res(m_cur_result);
    for (const auto& s : m_sentence_results)
        m_cur_result.words.insert(m_cur_result.words.end(), s.words.begin(), s.words.end());
    process_fluency(m_cur_result, true);
    utterance_overall_accuracy(m_cur_result);
    // Copied only after utterance_overall_accuracy has run on the joined words.
    m_cur_result.score = m_cur_result.pron_accuracy;
    // Utterances are numbered from 0, so -1 cannot be mistaken for one of them.
    m_cur_result.sentence_id = -1;
    m_cur_result.reftext_id = -1;
    m_results.assign(1, m_cur_result);
    m_base->clear_eval_res(m_cur_result);
}

}  // namespace yk_asr_pronunciation_evaluate
