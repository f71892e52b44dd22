/*
 * Scores speech against a set of candidate words while the audio is still arriving and keeps the
 * best outcome for the caller to fetch. The candidates come from one reference text, are installed
 * as a recognition network, and every further stretch of decoded speech triggers a new evaluation,
 * with a last one at the end of the session. An evaluation matches the recognised words with the
 * candidates, scores them and replaces the kept result when it is better. Two copies of that
 * result are held: m_kept_res stays as scored, for comparison, while m_best_res is finished,
 * converted and lent. m_new_result joins the two sides: an evaluation sets it and get_result takes
 * it back. The session has to be begun before the reference is set, because begin_session discards
 * the reference.
 */
#include "eval/modes/pron_evaluate_server_mode_word_realtime.h"

#include "base/logger.h"
#include "base/str_util.h"
#include "eval/error_code.h"
#include "eval/modes/match_tag.h"
#include "eval/modes/mode_util.h"
#include "eval/modes/sentence_evaluator.h"
#include "eval/modes/word_scoring.h"
#include "eval/modes/word_type.h"
#include "eval/pron_eval_param.h"
#include "eval/pron_evaluate_server_base.h"

namespace yk_asr_pronunciation_evaluate {

namespace {
constexpr const char* kSource = "src/yk_asr_pron_eval_server_mode_word_realtime";
constexpr int kModeId = 2;
constexpr int kTokenisingId = 0;  // candidates are tokenised as word-mode references
}  // namespace

// A macro rather than a function, so that __FUNCTION__ and __LINE__ name the place that logs.
#define MODE_LOG(level, ...) YK_RICH_LOG(level, kSource, __FUNCTION__, __LINE__, __VA_ARGS__)

void* pron_evaluate_server_mode_word_realtime::get_asr_handle() const {
    void* ch = channel_of_mode(*m_base, kModeId);
    // Logs 0 when the mode runs on the ASR_DNN channel and 1 for a different one.
    MODE_LOG(0, "word mode amodel: %d", ch == m_base->get_asr_handle(pron_evaluate_server_base::ASR_DNN) ? 0 : 1);
    return ch;
}

int pron_evaluate_server_mode_word_realtime::word_type(const std::string& text) {
    return word_type_lookup(m_word_type_dict, text, "pron_evaluate_server_mode_word_realtime", kSource);
}

// Fills m_candidates with one single-token list per piece of the text, so "cat#dog" becomes two
// candidates. Returns 0 as soon as a piece cannot be used, which leaves the list partly filled;
// m_reference_ready is still false then, so no evaluation reads it.
int pron_evaluate_server_mode_word_realtime::process_parse_input_txt(const std::string& text,
                                                                     std::vector<std::string>* words) {
    static const char* const kName = "process_parse_input_txt";
    MODE_LOG(0, "parse realtime input txt: %s", text.c_str());
    m_candidates.clear();
    std::vector<std::string> pieces;
    base_tools::str_util::split_gbk(text, pieces, "#|");
    for (const std::string& piece : pieces) {
        std::vector<word_t> tokens;
        const int ok = m_base->preprocess_reference_text(piece.data(), piece.size(), tokens, kTokenisingId);
        // A piece of blanks or punctuation between separators is no candidate, as in the
        // other modes that take several pieces (and as the reference check counts it).
        if (ok != 0 && tokens.empty()) continue;
        // One candidate is exactly one token. A piece that gives two tokens refuses the whole
        // reference with EC_TOO_MANY_WORDS; with fewer tokens, no code is stored here.
        if (ok == 0 || tokens.size() != 1) {
            MODE_LOG(3, "preprocess_reference_text failed, word.size()=%d", static_cast<int>(tokens.size()));
            if (tokens.size() > 1) set_error_code(EC_TOO_MANY_WORDS, true);
            return 0;
        }
        m_candidates.push_back(std::move(tokens));
        MODE_LOG(0, "parse the %d-th word: %s", static_cast<int>(m_candidates.size() - 1),
                 m_candidates.back().front().word.c_str());
    }
    MODE_LOG(0, "parse input word group size: %d", static_cast<int>(m_candidates.size()));
    // Reached when the split gave nothing or every piece was skipped as blank.
    if (m_candidates.empty()) {
        MODE_LOG(3, "%s  failed  no valid string detected in reference string inputed", kName);
        set_error_code(EC_NO_VALID_REFERENCE, true);
        return 0;
    }
    // The loop runs over all candidates before failing, so that the caller gets the full list of
    // unusable words and not just the first.
    bool oov = false;
    for (const std::vector<word_t>& c : m_candidates) {
        if (c.front().type != WORD_TYPE_OOV) continue;
        MODE_LOG(3, "%s failed, oov invalid ref: %s", kName, c.front().word.c_str());
        if (words != nullptr) words->push_back(c.front().word);
        oov = true;
    }
    if (oov) {
        MODE_LOG(3, "%s failed, find oov invalid ref input", kName);
        set_error_code(EC_OOV_REFERENCE, true);
        return 0;
    }
    return 1;
}

int pron_evaluate_server_mode_word_realtime::set_reference_text(const char* text, std::size_t len,
                                                                std::vector<std::string>* words,
                                                                std::map<std::string, std::string>& params) {
    // Stored before the reference is checked, so the settings stay even if the text is refused.
    // The overload without params leaves the earlier settings in place. get_result hands them to
    // the phone letter map.
    m_dyn_params = params;
    return set_reference_text(text, len, words);
}

// Each step builds on the one before: parse the candidates, take out user-defined words, look up
// pronunciations, install the network, start recognition. A return of 0 at any step leaves
// m_reference_ready false, and evaluations then report a missing reference.
int pron_evaluate_server_mode_word_realtime::set_reference_text(const char* text, std::size_t len,
                                                                std::vector<std::string>* words) {
    static const char* const kName = "set_reference_text";
    // A result kept for earlier candidates is no measure for these, nor is it a result of
    // this reference if it is refused: one found for these need not beat it to be reported.
    forget_reference();
    // A second reference in the session replaces the first: the first one's user words
    // would otherwise be given to the new candidates and restored into their results.
    m_candidate_user_words.clear();
    m_user_word_map.clear();
    m_has_user_define_word = false;
    // A null text is read as an empty one, whatever len says.
    const std::string reference = text == nullptr ? std::string() : std::string(text, len);
    if (process_parse_input_txt(reference, words) == 0) {
        MODE_LOG(3, "process_parse_input_txt failed!");
        return 0;
    }
    if (m_base->process_user_define_word(m_candidates, m_candidate_user_words, m_has_user_define_word) == 0) {
        MODE_LOG(3, "%s failed, process user define word error!", kName);
        return 0;
    }
    // Both lists are paired by index. The map leads from the text a candidate carries now to the
    // one saved for it, so that get_result can put the saved text into the record. If two
    // candidates share a text, the later entry wins.
    if (m_has_user_define_word) {
        for (std::size_t i = 0; i < m_candidates.size() && i < m_candidate_user_words.size(); ++i) {
            if (m_candidates[i].empty() || m_candidate_user_words[i].empty()) continue;
            m_user_word_map[m_candidates[i].front().word] = m_candidate_user_words[i].front().word;
        }
    }
    for (std::vector<word_t>& c : m_candidates) {
        if (m_base->process_w2p(c) == 0) {
            MODE_LOG(3, "w2p process for realtime word mode failed!");
            return 0;
        }
        MODE_LOG(0, "w2p result for %s: %s", c.front().word.c_str(), c.front().to_string().c_str());
    }
    // This second check follows the pronunciation lookup, which is when WORD_TYPE_OOV_G2P matters.
    // Both types are reported to the caller, but only WORD_TYPE_OOV refuses the reference; a
    // WORD_TYPE_OOV_G2P word is evaluated and gets its WT_OOV tag afterwards.
    bool oov = false;
    for (const std::vector<word_t>& c : m_candidates) {
        const word_t& w = c.front();
        if (w.type != WORD_TYPE_OOV && w.type != WORD_TYPE_OOV_G2P) continue;
        if (words != nullptr) words->push_back(w.word);
        if (w.type == WORD_TYPE_OOV) {
            MODE_LOG(3, "%s failed,find OOV word: %s cannot process", kName, w.word.c_str());
            oov = true;
        }
    }
    if (oov) {
        MODE_LOG(3, "%s failed, find OOV word", kName);
        set_error_code(EC_OOV_REFERENCE, true);
        return 0;
    }
    // Has to stand between process_w2p and set_reference_net: the user's pronunciations replace
    // the looked-up ones, and the network is built from what the candidates hold at that point.
    process_assign_user_pron();
    void* ch = get_asr_handle();
    if (m_base->set_reference_net(ch, m_candidates) == 0) {
        MODE_LOG(3, "%s  failed  set reference net failed", kName);
        return 0;
    }
    if (m_base->asr_start(ch) == 0) {
        MODE_LOG(3, "%s  failed  asr start failed", kName);
        return 0;
    }
    // Speech under way is counted again from the restart, and so is the evaluation step.
    m_intake.recognition_restarted();
    m_last_eval_spk_bytes = 0;
    // Set last, once the network is installed and recognition runs, because process_pron_evalluate
    // relies on this flag alone to know that the candidates are complete.
    m_reference_ready = true;
    return 1;
}

// The three members are reset together. A leftover m_kept_res would be a bar for later results to
// beat, and a leftover flag would make get_result convert a cleared record.
void pron_evaluate_server_mode_word_realtime::drop_results() {
    m_base->clear_eval_res(m_best_res);
    m_base->clear_eval_res(m_kept_res);
    m_new_result = false;
}

// Leaves m_candidates as they are; the cleared flag is what stops them from being evaluated.
void pron_evaluate_server_mode_word_realtime::forget_reference() {
    m_reference_ready = false;
    drop_results();
}

// Wipes the state before the calls that can fail. A reference given before this call no longer
// counts and must be set again.
int pron_evaluate_server_mode_word_realtime::begin_session() {
    static const char* const kName = "begin_session";
    // Nothing of the earlier session outlives this call, whether or not the channels reset.
    drop_results();
    m_candidates.clear();
    m_candidate_user_words.clear();
    m_align_words.clear();
    m_asr_words.clear();
    m_has_user_define_word = false;
    m_intake.reset();
    m_word_type_dict.clear();
    m_user_word_map.clear();
    m_reference_ready = false;
    m_last_eval_spk_bytes = 0;
    m_evaluations = 0;
    m_dyn_params.clear();
    if (m_base->reset_asr_resource() == 0) {
        MODE_LOG(3, "%s failed, call reset_asr_resource failed", kName);
        return 0;
    }
    m_base->reset_session_param();
    if (m_base->reset_vad_online() == 0) return 0;
    if (m_base->set_decoder_wfst_restart(get_asr_handle(), true) == 0) {
        MODE_LOG(3, "%s  failed  call set_decoder_wfst_restart failed", kName);
        return 0;
    }
    return 1;
}

int pron_evaluate_server_mode_word_realtime::process(const char* pcm, std::size_t bytes) {
    const intake_outcome out = m_intake.process(*m_base, get_asr_handle(), asr_param.word_mode_intput_audio_max_mtm,
                                                asr_param.sample_rate, pcm, bytes, kSource);
    if (out.step == intake_step::chunk_failed) {
        MODE_LOG(3, "%s  add decode data2 failed", "process");
        return 0;
    }
    // Unless a chunk was decoded there is nothing new to evaluate, and the intake's own result is
    // passed on.
    if (out.step != intake_step::chunk_decoded) return out.result;
    // Bytes of audio since the speech offset; m_last_eval_spk_bytes holds the same measure at the
    // last evaluation.
    const std::size_t speech = m_intake.m_wav_data.size() - m_intake.m_online_spk_offset;
    // The values are unsigned, so the test for growth must come before the subtraction, which
    // would otherwise wrap to a huge number and trigger an evaluation.
    if (!m_intake.m_wav_data.empty() && speech > m_last_eval_spk_bytes &&
        speech - m_last_eval_spk_bytes > k_eval_step_bytes) {
        MODE_LOG(0, "Time for realtime eval.");
        // Moved forward before the evaluation runs, so a failed one is not repeated on the next
        // chunk but waits for another full step of speech.
        m_last_eval_spk_bytes = speech;
        return process_pron_evalluate_realtime();
    }
    return 1;
}

int pron_evaluate_server_mode_word_realtime::process_pron_evalluate_realtime() {
    if (process_pron_evalluate() == 1) return 1;
    MODE_LOG(3, "process_pron_evalluate faliled!");
    return 0;
}

// Evaluates whatever the amount of new speech, so the tail that was too short for a further step
// in process still counts.
int pron_evaluate_server_mode_word_realtime::end_session() {
    const intake_outcome out = m_intake.end(*m_base, get_asr_handle(), kSource);
    if (out.step != intake_step::chunk_decoded) return out.result;
    return process_pron_evalluate();
}

// Runs both during the session and at its end. A return of 1 does not mean that something was
// found: a failed decode, no match, or a result no better than the kept one also give 1, and the
// earlier result stands. Whether a result is waiting is told by m_new_result.
int pron_evaluate_server_mode_word_realtime::process_pron_evalluate() {
    static const char* const kName = "process_pron_evalluate";
    MODE_LOG(1, "call %s", kName);
    // A rejected (or missing) reference leaves no candidates to match: those of the
    // rejected text are incomplete, the channel may still hold an earlier set-up.
    if (!m_reference_ready) return pron_evaluate_mode_no_reference(kSource, kName);
    ++m_evaluations;
    m_asr_words.clear();
    YKASR_PronEvalRes r;
    m_base->clear_eval_res(r);
    bool kept = false;  // this evaluation found a better result
    if (m_base->get_asr_decode_result(get_asr_handle(), m_asr_words, true) == 0) {
        MODE_LOG(2, "%s failed,call get_asr_decode_result failed", kName);
        return 1;
    }
    MODE_LOG(0, "first step decode size: %d", static_cast<int>(m_asr_words.size()));
    for (const word_t& w : m_asr_words) MODE_LOG(0, "%s", w.word.c_str());
    if (!m_asr_words.empty()) {
        MODE_LOG(0, "%s the asr decode result:", kName);
        for (const word_t& w : m_asr_words) MODE_LOG(0, "%s", w.word.c_str());
        align_and_score(m_asr_words, 1.0f, r);
        // Completion is above zero once a candidate has matched; one of three gives 0.333. The
        // return value of align_and_score is not needed here, because a scoring failure leaves
        // completion at -1 and the same test drops that record.
        if (r.pron_completion > 0.000001f) {
            MODE_LOG(0, "find word in first asr result");
            if (is_better_res(r, m_kept_res)) {
                // Two copies, because m_best_res is changed below and rescaled in get_result.
                // Comparing later evaluations with a rescaled record would mix two scales, so
                // m_kept_res keeps the figures as scored.
                m_kept_res = r;
                m_best_res = m_kept_res;
                m_new_result = true;
                kept = true;
                MODE_LOG(1, "upate result ****");
            }
        }
    }
    MODE_LOG(0, "All step over!");
    // Nothing is waiting to be fetched: either nothing matched so far or the best result was
    // already lent.
    if (!m_new_result) return 1;
    // A result is waiting, so an error code left on this thread by an earlier call must not be
    // taken for its outcome.
    yk_asr_pronunciation_evaluate_error_code_201708271822 = 0;
    // A result not yet lent was finished when it was kept: finishing it again would take
    // the fluency of its retagged grapheme-to-phoneme words away.
    if (!kept) return 1;

    MODE_LOG(0, "find and score the target word success!");
    // Comes before the loop that turns WT_MATCH into WT_OOV. A failure is only logged, and the
    // result is still reported.
    if (m_base->fluency_process_word(m_best_res, asr_param.fluency_score_word_coefficient) == 0)
        MODE_LOG(2, "%s faild call fluency_process_word faild", kName);
    for (YK_ASR_PronEval_Word& w : m_best_res.words) {
        MODE_LOG(0, "check oov for hpy: %s", w.word.c_str());
        const word_t* candidate = nullptr;
        // Finds the candidate by text. This works for words matched by pronunciation too, since
        // align_and_score gave them the candidate's text. With duplicate candidates the first one
        // decides.
        for (const std::vector<word_t>& c : m_candidates) {
            if (!c.empty() && c.front().word == w.word) {
                candidate = &c.front();
                break;
            }
        }
        if (candidate == nullptr) {
            MODE_LOG(3, "find ref error for oov_g2p process.");
            return 0;
        }
        if (candidate->type == WORD_TYPE_NULL) {
            MODE_LOG(3, "%s faild unknown error occured", kName);
            set_error_code(EC_GENERIC, true);
            m_base->clear_eval_res(m_best_res);
            return 0;
        }
        if (w.tag == WT_MATCH && candidate->type == WORD_TYPE_OOV_G2P) w.tag = WT_OOV;
    }
    return 1;
}

// The number of matched words comes first and accuracy only breaks a tie: two words at 0.40 beat
// one at 0.95. At equal count and equal accuracy the kept result stays, so the record is not
// replaced without gain.
bool pron_evaluate_server_mode_word_realtime::is_better_res(const YKASR_PronEvalRes& candidate,
                                                            const YKASR_PronEvalRes& kept) const {
    if (candidate.words.size() != kept.words.size()) return candidate.words.size() > kept.words.size();
    return candidate.pron_accuracy > kept.pron_accuracy;
}

// Lends a pointer to m_best_res, not a copy: a later better evaluation, a new reference or a new
// session changes the record behind it. Either output pointer may be null.
int pron_evaluate_server_mode_word_realtime::get_result(const YKASR_PronEvalRes** records, std::size_t* count) {
    if (m_best_res.pron_accuracy < 0.0f) {
        word_result_empty(m_best_res);
    } else if (m_new_result) {
        // Cleared so that a second call lends the same record without converting and rescaling it
        // again. A later, better evaluation sets the flag once more with a fresh, unscaled copy.
        m_new_result = false;
        m_best_res.sentence_id = -1;
        m_best_res.reftext_id = -1;
        if (m_base->mono_convert(m_best_res) == 0) {
            set_error_code(EC_GENERIC, true);
            MODE_LOG(3, "mono convert process failed");
            return 0;
        }
        word_result_rescale(m_best_res);
        process_word_reference_map(m_best_res);
        // The candidate's text is replaced only here, after the evaluation has finished looking
        // words up by it.
        process_restore_user_define_word(m_best_res);
        // Not fatal: the record is lent even when this mapping fails.
        if (m_base->process_phone_letter_map(m_best_res, m_dyn_params, false) == 0)
            MODE_LOG(2, "process phone letter map failed");
    }
    if (records != nullptr) *records = &m_best_res;
    if (count != nullptr) *count = 1;
    return 1;
}

// Gives candidates the pronunciations the user supplied. The lists are paired by index, so nothing
// is assigned when their sizes differ, and entries of a type other than WORD_TYPE_USER_DEFINE_PRON
// leave the looked-up pronunciations alone. Has no effect when eval_lang_type is 0.
void pron_evaluate_server_mode_word_realtime::process_assign_user_pron() {
    if (asr_param.eval_lang_type == 0) return;
    if (m_candidate_user_words.empty() || m_candidate_user_words.size() != m_candidates.size()) return;
    for (std::size_t i = 0; i < m_candidates.size(); ++i) {
        if (m_candidate_user_words[i].empty() || m_candidates[i].empty()) continue;
        const word_t& saved = m_candidate_user_words[i].front();
        if (saved.type == WORD_TYPE_USER_DEFINE_PRON) m_candidates[i].front().prons = saved.prons;
    }
}

// Undoes the replacement of user-defined words in the record, using the map built in
// set_reference_text.
void pron_evaluate_server_mode_word_realtime::process_restore_user_define_word(YKASR_PronEvalRes& res) {
    if (asr_param.eval_lang_type == 0 || m_candidate_user_words.empty() || !m_has_user_define_word) return;
    for (YK_ASR_PronEval_Word& w : res.words) {
        // A text the map does not know stays as it is.
        const auto it = m_user_word_map.find(w.word);
        if (it != m_user_word_map.end()) w.word = it->second;
    }
}

void pron_evaluate_server_mode_word_realtime::process_word_reference_map(YKASR_PronEvalRes&) {}

// ---------------------------------------------------------------------------------
// Alignment and scoring

void pron_evaluate_server_mode_word_realtime::align_result(const std::vector<word_t>& words,
                                                           std::vector<word_t>& dest) {
    // A plain copy: each recognised word is an entry of its own and align_and_score looks for its
    // candidate. Renaming entries in the copy leaves the recognised texts in m_asr_words
    // untouched.
    dest = words;
}

float pron_evaluate_server_mode_word_realtime::score_age_scale(float max_value, float min_value) {
    return word_score_age_scale(max_value, min_value, m_base->m_score_coefficient);
}

// The third argument has no influence on the result.
float pron_evaluate_server_mode_word_realtime::score_normalize(float x, float w, float) {
    return sentence_evaluator::score_normalize(x, w);
}

int pron_evaluate_server_mode_word_realtime::compute_word_score(std::vector<word_t>& words, YKASR_PronEvalRes& res,
                                                                std::uint64_t frame_offset, float w, float b) {
    return score_one_word(words, res, frame_offset, w, b, kSource) ? 1 : 0;
}

// Takes each recognised word, scores it against every candidate it matches and keeps the best of
// these as one result word. Accuracy is the mean over the result words, completion the share of
// candidates found. Returns 0 only when scoring a word fails. The types in hyp are reset in place.
int pron_evaluate_server_mode_word_realtime::align_and_score(std::vector<word_t>& hyp, float x,
                                                             YKASR_PronEvalRes& res) {
    m_base->clear_eval_res(res);
    if (hyp.empty()) return 1;
    for (word_t& h : hyp) h.type = 0;
    m_align_words.clear();
    for (const word_t& h : hyp)
        MODE_LOG(0, "Hyp word:%s phone size: %u", h.word.c_str(), static_cast<unsigned>(h.prons.size()));
    align_result(hyp, m_align_words);
    const std::uint64_t f = static_cast<std::uint32_t>(m_intake.frame_offset(asr_param.sample_rate));
    float w = 0.0f, b = 0.0f;
    word_normalize_weights(m_base->m_score_coefficient, x, w, b, kSource);
    if (m_align_words.empty()) return 1;

    // Values of a record not yet worked out. If scoring fails below, completion is still -1 and
    // the caller discards the record.
    res.pron_accuracy = -1.0f;
    res.pron_completion = -1.0f;
    res.pron_fluency = -1.0f;
    res.score = -1.0f;
    res.words.clear();
    // One flag per candidate rather than a counter, so a candidate spoken twice is counted once in
    // the completion.
    std::vector<bool> matched(m_candidates.size(), false);
    for (word_t& h : m_align_words) {
        YKASR_PronEvalRes best;
        // Below any score from 0 up, so that a match scored 0 is still taken as the best so far.
        best.pron_accuracy = -1.0f;
        int best_index = -1;
        for (std::size_t k = 0; k < m_candidates.size(); ++k) {
            if (m_candidates[k].empty()) continue;
            const word_t& r = m_candidates[k].front();
            const word_match match = match_reference_word(*m_base, r, h);
            if (match == word_match::none) continue;
            if (match == word_match::by_pron) {
                MODE_LOG(0, "find the target word :%s == hyp word: %s", r.word.c_str(), h.word.c_str());
                // The entry takes the candidate's text, by which process_pron_evalluate later
                // finds the candidate again.
                h.word = r.word;
            }
            // The scorer may change its list, so each candidate is scored on a fresh copy of the
            // entry.
            std::vector<word_t> one{h};
            YKASR_PronEvalRes scored;
            if (compute_word_score(one, scored, f, w, b) == 0) {
                MODE_LOG(3, "compute_word_score failed!");
                return 0;
            }
            MODE_LOG(0, "word: %s score:%.3f", scored.words.front().word.c_str(), scored.pron_accuracy);
            // Strictly greater, so of two candidates with the same score the earlier one is kept.
            if (best.pron_accuracy < scored.pron_accuracy) {
                best = scored;
                best_index = static_cast<int>(k);
            }
        }
        // A recognised word that matches no candidate is left out altogether; it does not lower
        // the accuracy.
        if (best.words.empty() || best_index < 0) continue;
        const word_t& r = m_candidates[static_cast<std::size_t>(best_index)].front();
        MODE_LOG(0, "best ref: %s for hyp: %s", r.word.c_str(), best.words.front().word.c_str());
        YK_ASR_PronEval_Word word = best.words.front();
        word.tag = WT_MATCH;
        word.keyword_tag = 0;
        // The reference form of the word mode: the candidate's key.
        word.rword = r.key;
        res.words.push_back(std::move(word));
        matched[static_cast<std::size_t>(best_index)] = true;
    }
    // Two words at 0.9 and 0.5 give 0.7. Without a result word the accuracy stays at -1, which
    // also avoids a division by zero.
    float sum = 0.0f;
    for (const YK_ASR_PronEval_Word& word : res.words) sum += word.pron_accuracy;
    if (!res.words.empty()) res.pron_accuracy = sum / static_cast<float>(res.words.size());
    std::size_t found = 0;
    for (bool m : matched) found += m ? 1 : 0;
    // With three candidates and "cat cat dog" recognised, the record has three words but two
    // candidates found, so completion is 2 / 3 = 0.667.
    res.pron_completion =
        m_candidates.empty() ? 0.0f : static_cast<float>(found) / static_cast<float>(m_candidates.size());
    MODE_LOG(0, "matched target num: %d", static_cast<int>(found));
    MODE_LOG(0, "set the final result finished!");
    return 1;
}

}  // namespace yk_asr_pronunciation_evaluate
