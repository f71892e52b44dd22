/*
 * Scores the reading of a single reference word once the session's audio has ended.
 * set_reference_text reduces the text to exactly one word and sets the channel up with either a
 * reference network or the big language model; process only feeds audio, and end_session starts
 * process_pron_evalluate. That function scores the decode directly or tries several passes, which
 * share m_asr_words as their working list and keep the most accurate record in m_eval_res.
 * finish_evaluation post-processes the record once, guarded by m_update_flag, when get_result asks
 * for it or a new reference is about to replace the old one.
 */
#include "eval/modes/pron_evaluate_server_mode_word.h"

#include "base/logger.h"
#include "eval/error_code.h"
#include "eval/modes/match_tag.h"
#include "eval/modes/mode_util.h"
#include "eval/modes/sentence_evaluator.h"
#include "eval/modes/word_scoring.h"
#include "eval/modes/word_type.h"
#include "eval/pron_eval_param.h"
#include "eval/pron_evaluate_server_base.h"
#include "text/chinese_comparer.h"
#include "text/english_comparer.h"

namespace yk_asr_pronunciation_evaluate {

namespace {
constexpr const char* kSource = "src/yk_asr_pron_eval_server_mode_word";
constexpr const char* kClass = "pron_evaluate_server_mode_word";
constexpr int kWordModeId = 0;

// A record gets a word only when the reference word was matched, so this test stands for "the word
// was found" in the passes and in the post-processing.
bool has_words(const YKASR_PronEvalRes& res) { return !res.words.empty(); }
}  // namespace

#define MODE_LOG(level, ...) YK_RICH_LOG(level, kSource, __FUNCTION__, __LINE__, __VA_ARGS__)

void* pron_evaluate_server_mode_word::word_channel() const { return channel_of_mode(*m_base, kWordModeId); }

std::uint64_t pron_evaluate_server_mode_word::frame_offset() const {
    return m_intake.frame_offset(asr_param.sample_rate);
}

// Language type 1 answers 0 whatever the word types are, so there a user pronunciation does not
// force the reference network or simple scoring.
int pron_evaluate_server_mode_word::has_user_pron(const std::vector<word_t>& words) const {
    if (asr_param.eval_lang_type == 1) return 0;
    for (const word_t& w : words)
        if (w.type == WORD_TYPE_USER_DEFINE_PRON) return 1;
    return 0;
}

int pron_evaluate_server_mode_word::word_type(const std::string& text) {
    return word_type_lookup(m_word_type_dict, text, "pron_evaluate_server_mode_word", kSource);
}

// Pending post-processing needs the old m_dyn_params for its phone and letter mapping, so it runs
// before they are overwritten. The call made again by the other overload then finds m_update_flag
// cleared and does nothing. That overload leaves m_dyn_params alone, so they last until
// begin_session or the next call with settings.
int pron_evaluate_server_mode_word::set_reference_text(const char* text, std::size_t len,
                                                       std::vector<std::string>* words,
                                                       std::map<std::string, std::string>& params) {
    finish_evaluation();  // with the settings of its own reference
    m_dyn_params = params;
    return set_reference_text(text, len, words);
}

int pron_evaluate_server_mode_word::set_reference_text(const char* text, std::size_t len,
                                                       std::vector<std::string>* words) {
    static const char* const kName = "set_reference_text";
    // The last evaluation takes its key, user word and settings from the reference this
    // call replaces.
    finish_evaluation();
    // Set again only at the very end, so each early return below leaves the session without a
    // usable reference and process_pron_evalluate refuses to score.
    m_reference_ready = false;
    m_ref_word_list.clear();
    // A second reference in the session replaces the first: the first one's user words
    // would otherwise be given to the new word and restored into its result.
    m_user_define_words.clear();
    m_assigned_words.clear();
    m_has_user_define_word = false;
    if (m_base->preprocess_reference_text(text, len, m_ref_word_list, kWordModeId) == 0) {
        MODE_LOG(3, "pron_evaluate_server_mode_word::%s failed, text preprocess failed", kName);
        return 0;
    }
    if (m_ref_word_list.empty()) {
        MODE_LOG(3, "%s  failed  no valid string detected in reference string inputed", kName);
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_NO_VALID_REFERENCE;
        return 0;
    }
    // This mode scores one word only. A text that is split into two tokens, say "ice" and "cream",
    // is refused, and the log lists the tokens.
    if (m_ref_word_list.size() > 1) {
        std::string all;
        for (const word_t& w : m_ref_word_list) all += w.to_string();
        MODE_LOG(3, "%s  failed  too more words detected in reference string inputed : %s ", kName, all.c_str());
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_TOO_MANY_WORDS;
        return 0;
    }
    if (report_oov_tokens(m_ref_word_list, words, kSource, kName)) return 0;
    // Runs before process_w2p, which then works on the list as this step leaves it. The saved
    // words and the flag let finish_evaluation put the user's word back into the result.
    if (m_base->process_user_define_word(m_ref_word_list, m_user_define_words, m_has_user_define_word) == 0) {
        MODE_LOG(3, "%s failed, process user define word error!", kName);
        return 0;
    }
    if (m_base->process_w2p(m_ref_word_list) == 0) {
        MODE_LOG(3, "%s failed process w2p error!", kName);
        return 0;
    }
    MODE_LOG(0, "word to pron :  %s ", m_ref_word_list.front().to_string().c_str());
    // Both kinds of unknown word are reported to the caller through words, but only WORD_TYPE_OOV
    // refuses the reference. A WORD_TYPE_OOV_G2P word goes on to be scored, and its match is
    // retagged after the evaluation.
    bool oov = false;
    for (const word_t& w : m_ref_word_list) {
        if (w.type != WORD_TYPE_OOV && w.type != WORD_TYPE_OOV_G2P) continue;
        if (words != nullptr) words->push_back(w.word);
        if (w.type == WORD_TYPE_OOV) {
            MODE_LOG(3, "%s failed,find OOV word: %s cannot process", kName, w.word.c_str());
            oov = true;
        }
    }
    if (oov) {
        MODE_LOG(3, "%s failed,find OOV word", kName);
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_OOV_REFERENCE;
        return 0;
    }
    m_base->assign_user_define_word(m_user_define_words, m_ref_word_list, m_assigned_words);
    const std::string adapt_text = join_word_texts(m_ref_word_list);
    void* ch = word_channel();
    MODE_LOG(0, "word mode amodel: %d", ch == m_base->get_asr_handle(pron_evaluate_server_base::ASR_DNN) ? 0 : 1);
    // process_pron_evalluate repeats this test to choose between simple and fine scoring. The two
    // conditions have to stay the same, or a decode made with one set-up would be scored by the
    // method meant for the other.
    if (!m_base->is_merge_reference() || has_user_pron(m_ref_word_list) == 1) {
        MODE_LOG(0, "do simple eval");
        if (!use_reference_net_only(*m_base, ch, m_ref_word_list, kSource, kName)) return 0;
    } else {
        MODE_LOG(0, "do merge eval");
        if (!use_big_lm(*m_base, ch, kSource, kName)) return 0;
        // The word mode has no adaptation switch of its own.
        if (asr_param.sentence_mode_dynlm_adapt &&
            m_base->dyn_lm_adapt_process(ch, adapt_text, asr_param.word_mode_dynlm_adapt_coeff, false) == 0)
            MODE_LOG(2, "%s failed,call dyn_lm_adapt_process failed", kName);
    }
    // Recognition starts after the network or language model is set, and the intake is told only
    // once the start has succeeded.
    if (m_base->asr_start(ch) == 0) {
        MODE_LOG(3, "%s  failed  asr start failed", kName);
        return 0;
    }
    m_intake.recognition_restarted();
    m_reference_ready = true;
    return 1;
}

// An evaluation not yet fetched with get_result is dropped here, not post-processed. The
// evaluation counters are left running across sessions.
int pron_evaluate_server_mode_word::begin_session() {
    // Nothing of the earlier session outlives this call, whether or not the channels reset.
    m_base->clear_eval_res(m_eval_res);
    m_asr_words.clear();
    m_assigned_words.clear();
    m_ref_word_list.clear();
    m_user_define_words.clear();
    m_align_words.clear();
    m_intake.reset();
    m_has_user_define_word = false;
    m_update_flag = false;
    m_reference_ready = false;
    m_word_type_dict.clear();
    m_dyn_params.clear();
    if (m_base->reset_asr_resource() == 0) {
        MODE_LOG(3, "%s failed, call reset_asr_resource failed", "begin_session");
        return 0;
    }
    m_base->reset_session_param();
    return m_base->reset_vad_online();
}

// No middle results are made in this mode, so a decoded chunk is not scored here and the intake's
// result is simply passed on.
int pron_evaluate_server_mode_word::process(const char* pcm, std::size_t bytes) {
    const intake_outcome out = m_intake.process(*m_base, word_channel(), asr_param.word_mode_intput_audio_max_mtm,
                                                asr_param.sample_rate, pcm, bytes, kSource);
    return out.result;
}

int pron_evaluate_server_mode_word::end_session() {
    const intake_outcome out = m_intake.end(*m_base, word_channel(), kSource);
    if (out.step != intake_step::chunk_decoded) return out.result;
    return process_pron_evalluate();
}

int pron_evaluate_server_mode_word::process_pron_evalluate() {
    static const char* const kName = "process_pron_evalluate";
    // A rejected (or missing) reference leaves nothing to score against; the channel may
    // still hold an earlier reference's set-up.
    if (!m_reference_ready) return pron_evaluate_mode_no_reference(kSource, kName);
    void* ch = word_channel();
    YKASR_PronEvalRes r1, r2;
    m_base->clear_eval_res(r1);
    m_base->clear_eval_res(r2);
    m_base->clear_eval_res(m_eval_res);
    // Set before any pass has run. If all of them fail it does no harm, because finish_evaluation
    // also asks for a record with words.
    m_update_flag = true;

    m_asr_words.clear();
    // A failed fetch does not end the evaluation. The code below treats an empty word list as
    // nothing recognised, and the fine path can still force-align the reference.
    if (m_base->get_asr_decode_result(ch, m_asr_words, true) == 0)
        MODE_LOG(3, "%s failed,call get_asr_decode_result failed", kName);
    if (!m_base->is_merge_reference() || has_user_pron(m_ref_word_list) == 1) return process_pron_simple_evalluate();

    ++m_total_eval_count;
    const std::size_t size = m_intake.m_wav_data.size();
    const long long duration = speech_intake::whole_second_ms(size, asr_param.sample_rate);
    // The passes share one exit: every pass that finds nothing stores 100107 and moves on.
    [&] {
        // Scores the words of the normal decode. The factor goes through align_and_score into the
        // normalising weights: 1.0 when this is the only pass, 0.5 when more passes follow.
        const auto first_result = [&](float factor) {
            if (!m_asr_words.empty()) {
                align_and_score(m_asr_words, factor, r1);
                if (has_words(r1)) {
                    MODE_LOG(0, "find word in first asr result");
                    m_eval_res = r1;
                }
            } else {
                yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_NO_RECOGNITION_RESULT;
            }
            MODE_LOG(0, "find in first asr result, %u  ", static_cast<unsigned>(m_eval_res.words.size()));
        };
        // Audio longer than the best length skips the replacement, alignment and second decode, so
        // only the words already decoded can give a result.
        if (static_cast<float>(duration) > asr_param.word_mode_intput_audio_best_mtm) {
            MODE_LOG(0,
                     "audio duration: %d is greater than the best time of word mode: %.3f, only use first asr result "
                     "to match and score",
                     static_cast<int>(duration), asr_param.word_mode_intput_audio_best_mtm);
            first_result(1.0f);
            return;
        }
        MODE_LOG(0, "word mode fine pron evalluation");
        ++m_fine_eval_count;
        first_result(0.5f);

        // A session whose reference was refused still decodes when the channel kept running from
        // an earlier session; with no reference word there is nothing to put in.
        if (!has_words(m_eval_res) && !m_asr_words.empty() && !m_ref_word_list.empty()) {
            MODE_LOG(0, "find max sim first asr result , %u  ", static_cast<unsigned>(m_asr_words.size()));
            // When the reference word was not recognised, the recognised word most like it is
            // taken as the learner's attempt. Say "the sheep" was decoded for the reference "ship"
            // and "sheep" is the more similar: the list becomes "the ship" and is aligned with the
            // audio, so that "ship" can be scored where "sheep" was heard.
            const auto similarity = asr_param.eval_lang_type == 0
                                        ? yk_asr_txt_pron_eval::English_Comparer::Instance()->Comp2()
                                        : yk_asr_txt_pron_eval::Chinese_Comparer::Instance()->Comp2();
            const word_t& ref = m_ref_word_list.front();
            float best = 0.0f;
            std::size_t best_index = 0;
            bool found = false;
            for (std::size_t i = 0; i < m_asr_words.size(); ++i) {
                // Without a comparer each similarity is 0, found stays false and the replacement
                // is skipped. The strict comparison keeps the earliest of equally similar words.
                const float sim = similarity ? similarity(m_asr_words[i], ref) : 0.0f;
                if (sim > best) {
                    best = sim;
                    best_index = i;
                    found = true;
                }
            }
            // The comparison is made in double. A float 0.1f widens to about 0.1000000015 and so
            // still passes.
            if (found && static_cast<double>(best) > 0.1) {
                // The list to align is a copy because m_asr_words receives the aligned words in
                // the same call.
                std::vector<word_t> replaced = m_asr_words;
                MODE_LOG(0, "replace asr word: %s with ref :%s ", replaced[best_index].word.c_str(), ref.word.c_str());
                replaced[best_index] = ref;
                if (m_base->asr_force_align(ch, replaced, m_asr_words, nullptr, 0) == 0)
                    MODE_LOG(3, "%s faild call asr_force_align faild", kName);
                align_and_score(m_asr_words, 0.5f, r2);
                // Only a strictly higher accuracy replaces the record, so on a tie the earlier
                // pass stands.
                if (r2.pron_accuracy > m_eval_res.pron_accuracy) m_eval_res = r2;
                MODE_LOG(0, "find in first asr result, %u  ", static_cast<unsigned>(m_eval_res.words.size()));
            }
        }

        MODE_LOG(0, "force line word..");
        // Aligning the reference word alone shows where in the audio it would lie. This runs even
        // when an earlier pass found the word, since decoding just that stretch may score higher.
        // The returns from here on end the passes but keep what m_eval_res already holds.
        if (m_base->asr_force_align(ch, m_ref_word_list, m_asr_words, nullptr, 0) == 0) {
            MODE_LOG(3, "%s faild call asr_force_align faild", kName);
            return;
        }
        if (m_asr_words.empty()) {
            MODE_LOG(3, "%s faild call force align faild", kName);
            yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_NO_RECOGNITION_RESULT;
            return;
        }
        std::size_t offset = 0, length = 0;
        m_base->calculate_speak_data_offset(m_asr_words, offset, length);
        // Samples take two bytes, so 16000 Hz gives 2 * 16000 / 1000 = 32 bytes per millisecond. A
        // rate below 500 would give 0, hence the fallback to 1 for the divisions; the value serves
        // the log lines only.
        const std::size_t bytes_per_ms = 2 * static_cast<std::size_t>(asr_param.sample_rate) / 1000;
        const std::size_t per_ms = bytes_per_ms == 0 ? 1 : bytes_per_ms;
        MODE_LOG(0, "asr vad offset tm: %u, length tm: %u:", static_cast<unsigned>(offset / per_ms),
                 static_cast<unsigned>(length / per_ms));
        // The aligned times count from the audio the channel received, which began at the
        // old speech offset. The span never reaches past the buffer.
        std::size_t begin = m_intake.m_online_spk_offset + offset;
        clamp_span_to_audio(begin, length, size);
        // Stored before the second decode, whose word times count from the new start. With an old
        // offset of 32000 bytes and an aligned offset of 6400, begin is 38400, which is 1200 ms at
        // 16000 Hz.
        m_intake.m_online_spk_offset = begin;
        MODE_LOG(0, "total offset : %u spk data size:%u", static_cast<unsigned>(begin), static_cast<unsigned>(length));
        if (length == 0) {
            MODE_LOG(3, "not find speak speak data");
            yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_NO_RECOGNITION_RESULT;
            return;
        }
        MODE_LOG(0, "last speak offset tm: %u length: %u", static_cast<unsigned>(begin / per_ms),
                 static_cast<unsigned>(length / per_ms));
        MODE_LOG(0, "Begin Decode..");
        m_asr_words.clear();
        // Decodes only the stretch found by the alignment, so speech or noise around the word no
        // longer takes part.
        if (m_base->process_asr(ch, m_intake.m_wav_data.data() + begin, length, m_asr_words) == 0) {
            MODE_LOG(3, "%s faild call process_asr faild", kName);
            return;
        }
        if (m_asr_words.empty()) {
            MODE_LOG(3, "%s faild call force align faild", kName);
            yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_NO_RECOGNITION_RESULT;
            return;
        }
        m_base->clear_eval_res(r2);
        align_and_score(m_asr_words, 1.0f, r2);
        // The decode of the cut audio, scored with factor 1.0, has to beat the earlier passes
        // strictly to replace them.
        if (r2.pron_accuracy > m_eval_res.pron_accuracy) m_eval_res = r2;
    }();

    // Not finding the word is still a success for the caller. The code stored by the last failing
    // pass stays set, and get_result fills the empty record.
    if (!has_words(m_eval_res)) {
        MODE_LOG(3, "word mod find emtpy word in last process,all processor failed");
        return 1;
    }
    // One pass may have stored a code before another found the word, so the code is cleared once
    // there is a result.
    yk_asr_pronunciation_evaluate_error_code_201708271822 = 0;
    MODE_LOG(0, "m_online_spk_offset: %d", static_cast<int>(m_intake.m_online_spk_offset));
    if (m_base->fluency_process_word(m_eval_res, asr_param.fluency_score_word_coefficient) == 0)
        MODE_LOG(2, "%s faild call fluency_process_word faild", kName);
    // Stress is detected only on this path; process_pron_simple_evalluate goes straight from
    // fluency to the mono conversion.
    if (process_stress(m_eval_res) == 0) {
        MODE_LOG(3, "process stress faild");
        return 0;
    }
    if (m_base->mono_convert(m_eval_res) == 0) {
        set_error_code(EC_GENERIC, true);
        MODE_LOG(3, "mono convert process failed");
        return 0;
    }
    // The list cannot be empty here, because m_reference_ready is set only after exactly one word
    // was accepted.
    const word_t& ref = m_ref_word_list.front();
    for (YK_ASR_PronEval_Word& w : m_eval_res.words) {
        if (ref.type == WORD_TYPE_NULL) {
            MODE_LOG(3, "%s faild unknown error occured", kName);
            set_error_code(EC_GENERIC, true);
            m_base->clear_eval_res(m_eval_res);
            return 0;
        }
        // A matched grapheme-to-phoneme word is reported as out of vocabulary.
        if (w.tag == WT_MATCH && ref.type == WORD_TYPE_OOV_G2P) w.tag = WT_OOV;
    }
    MODE_LOG(1, "%s, word mode fine eval count: %zu, total eval count: %zu", kName,
             static_cast<std::size_t>(m_fine_eval_count), static_cast<std::size_t>(m_total_eval_count));
    return 1;
}

// Scores the decode against the reference as it stands, with factor 1.0 and no forced alignment or
// second decode. An empty decode or an unmatched word returns 1 with an empty record, and a match
// clears the error code. The evaluation counters do not include this path.
int pron_evaluate_server_mode_word::process_pron_simple_evalluate() {
    static const char* const kName = "process_pron_simple_evalluate";
    MODE_LOG(0, "word mode simple pron evalluation");
    if (m_asr_words.empty()) {
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_NO_RECOGNITION_RESULT;
        MODE_LOG(3, "%s failed, decode result is empty", kName);
    } else {
        align_and_score(m_asr_words, 1.0f, m_eval_res);
    }
    if (!has_words(m_eval_res)) {
        MODE_LOG(3, "word mode find emtpy word, simple evalluate failed");
        return 1;
    }
    yk_asr_pronunciation_evaluate_error_code_201708271822 = 0;
    if (m_base->fluency_process_word(m_eval_res, asr_param.fluency_score_word_coefficient) == 0)
        MODE_LOG(2, "%s faild call fluency_process_word faild", kName);
    if (m_base->mono_convert(m_eval_res) == 0) {
        set_error_code(EC_GENERIC, true);
        MODE_LOG(3, "mono convert process failed");
        return 0;
    }
    return 1;
}

// Runs stress detection on the reference word alone. The word is copied into a small record, its
// phone times are turned into a span of audio, and the detected word is written back over the
// original. Finding no such word counts as success.
int pron_evaluate_server_mode_word::process_stress(YKASR_PronEvalRes& res) {
    static const char* const kName = "process_stress";
    if (m_ref_word_list.empty()) return 1;
    const std::string& target = m_ref_word_list.front().word;
    const YK_ASR_PronEval_Word* found = nullptr;
    for (const YK_ASR_PronEval_Word& w : res.words) {
        if (w.word == target) {
            found = &w;
            break;
        }
    }
    // Alignment writes the reference text into the matched word; without one there is
    // nothing to detect stress on, and the record stays as it is.
    if (found == nullptr) {
        MODE_LOG(2, "%s: no result word carries the reference text %s", kName, target.c_str());
        return 1;
    }
    MODE_LOG(0, "Target word is in the result.");
    MODE_LOG(0, "ref_words2 size: %d", static_cast<int>(m_ref_word_list.size()));
    MODE_LOG(0, "Target word: %s", found->word.c_str());

    YKASR_PronEvalRes s;
    s.pron_accuracy = res.pron_accuracy;
    s.pron_fluency = res.pron_fluency;
    s.pron_completion = res.pron_completion;
    s.score = res.score;
    s.sentence_id = res.sentence_id;
    s.words.push_back(*found);

    std::vector<word_t> v(1);
    v[0].word = found->word;
    v[0].prons.emplace_back();
    for (const YK_ASR_PronEval_Phone& p : found->phones) {
        phone_t t;
        // Record times are divided by 10 to get frames of 10 ms, so 250 becomes frame 25. The
        // remainder is dropped, so 255 also gives 25.
        t.begin_frame = p.mbtm / 10;
        t.end_frame = p.metm / 10;
        MODE_LOG(0, "%s, bFrame: %d, eFrame: %d", kName, t.begin_frame, t.end_frame);
        v[0].prons[0].phones.push_back(t);
    }
    std::size_t offset = 0, length = 0;
    m_base->calculate_speak_data_offset(v, offset, length);
    MODE_LOG(0, "offset_t: %d, rsize_t: %d", static_cast<int>(offset), static_cast<int>(length));
    MODE_LOG(0, "m_online_spk_offset: %d", static_cast<int>(m_intake.m_online_spk_offset));
    MODE_LOG(0, "total data size: %d", static_cast<int>(m_intake.m_wav_data.size()));
    // calculate_speak_data_offset knows nothing of the buffer's size, so the span is cut to the
    // audio held before a pointer is formed from it.
    clamp_span_to_audio(offset, length, m_intake.m_wav_data.size());
    MODE_LOG(0, "stress_spk_offset: %d", static_cast<int>(offset));
    // The rate is a divisor below, so a value of zero or less falls back to 16000.
    const int rate = asr_param.sample_rate > 0 ? asr_param.sample_rate : 16000;
    // Turns the byte offset into 10 ms frames: 100 frames a second and two bytes a sample. At
    // 16000 Hz an offset of 32000 bytes gives 32000 * 100 / 16000 = 200, halved to 100 frames, or
    // one second.
    const std::size_t frames = (offset * 100 / static_cast<std::size_t>(rate)) / 2;
    if (m_base->stress_process(s, m_intake.m_wav_data.data() + offset, length, frames) == 0) {
        MODE_LOG(3, "%s faild call stress_process faild", kName);
        return 0;
    }
    const YK_ASR_PronEval_Word& detected = s.words.front();
    // Each result word with this text takes the detected version. Its begin and end are then taken
    // from its first and last phone, so that word and phone times agree.
    for (YK_ASR_PronEval_Word& w : res.words) {
        if (w.word != detected.word) continue;
        w = detected;
        if (!w.phones.empty()) {
            w.mbtm = w.phones.front().mbtm;
            w.metm = w.phones.back().metm;
        }
    }
    return 1;
}

void pron_evaluate_server_mode_word::process_word_reference_map(YKASR_PronEvalRes& res) {
    sentence_evaluator(mode_eval_env(m_base, kClass, kSource)).process_word_reference_map(res, m_ref_word_list, false);
}

// Runs at most once per evaluation, because a second rescaling would work on scores already
// scaled. It reads the reference words, user words and settings of the evaluated reference, so it
// has to run before any of them is replaced.
void pron_evaluate_server_mode_word::finish_evaluation() {
    if (!has_words(m_eval_res) || !m_update_flag) return;
    m_update_flag = false;
    m_eval_res.sentence_id = -1;
    m_eval_res.reftext_id = -1;
    // The one reference word was matched if the record has words at all, so completion is full.
    m_eval_res.pron_completion = 1.0f;
    word_result_rescale(m_eval_res);
    process_word_reference_map(m_eval_res);
    // Comes after the reference mapping, which works with m_ref_word_list, the list used for
    // recognition.
    if (m_has_user_define_word) m_base->restore_user_define_word(m_eval_res, m_user_define_words);
    if (m_base->process_phone_letter_map(m_eval_res, m_dyn_params, false) == 0)
        MODE_LOG(2, "process phone letter map failed");
}

// The record is lent, not copied: the next session, evaluation or accepted result overwrites what
// the pointer shows.
int pron_evaluate_server_mode_word::get_result(const YKASR_PronEvalRes** records, std::size_t* count) {
    if (has_words(m_eval_res)) {
        finish_evaluation();
    } else {
        word_result_empty(m_eval_res);
    }
    if (records != nullptr) *records = &m_eval_res;
    if (count != nullptr) *count = 1;
    return 1;
}

// ---------------------------------------------------------------------------------
// Alignment and scoring

void pron_evaluate_server_mode_word::align_result(const std::vector<word_t>& words, std::vector<word_t>& dest) {
    // With a single reference word there is nothing to line up, so each recognised word stays a
    // candidate for the match.
    dest = words;
}

float pron_evaluate_server_mode_word::score_age_scale(float max_value, float min_value) {
    return word_score_age_scale(max_value, min_value, m_base->m_score_coefficient);
}

float pron_evaluate_server_mode_word::score_normalize(float x, float w, float) {
    return sentence_evaluator::score_normalize(x, w);
}

int pron_evaluate_server_mode_word::compute_word_score(std::vector<word_t>& words, YKASR_PronEvalRes& res,
                                                       std::uint64_t frame_offset, float w, float b) {
    return score_one_word(words, res, frame_offset, w, b, kSource) ? 1 : 0;
}

// Looks for the reference word among the recognised words, scores each match separately and keeps
// the best in res. The types in the caller's list are reset to 0 on the way. Without a match it
// still returns 1, with res holding no words.
int pron_evaluate_server_mode_word::align_and_score(std::vector<word_t>& hyp, float x, YKASR_PronEvalRes& res) {
    static const char* const kName = "align_and_score";
    m_base->clear_eval_res(res);
    if (hyp.empty() || m_ref_word_list.empty()) return 1;
    const word_t& ref = m_ref_word_list.front();
    MODE_LOG(0, "target word: %s ", ref.to_string().c_str());
    for (word_t& h : hyp) h.type = 0;
    m_align_words.clear();
    for (const word_t& h : hyp)
        MODE_LOG(0, "Hyp word:%s phone size: %u", h.word.c_str(), static_cast<unsigned>(h.prons.size()));
    align_result(hyp, m_align_words);
    const std::uint64_t f = static_cast<std::uint32_t>(frame_offset());
    float w = 0.0f, b = 0.0f;
    word_normalize_weights(m_base->m_score_coefficient, x, w, b, kSource);
    if (m_align_words.empty()) return 1;
    // Starting below zero lets a match that scores 0.0 still be taken. It also marks a result in
    // which nothing matched.
    res.pron_accuracy = -1.0f;
    res.pron_completion = -1.0f;
    for (word_t& h : m_align_words) {
        const word_match match = match_reference_word(*m_base, ref, h);
        if (match == word_match::none) continue;
        // A word matched by pronunciation takes the reference text, for example "see" heard for
        // "sea". process_stress relies on this when it looks for the word by its text.
        if (match == word_match::by_pron) {
            MODE_LOG(0, "find target word : %s  == hyp word: %s", ref.word.c_str(), h.word.c_str());
            h.word = ref.word;
        }
        std::vector<word_t> one{h};
        YKASR_PronEvalRes r;
        if (compute_word_score(one, r, f, w, b) == 0) {
            MODE_LOG(3, "%s failed, compute_word_score failed", kName);
            return 0;
        }
        MODE_LOG(0, "word: %s score:%.3f", r.words.front().word.c_str(), r.pron_accuracy);
        // If the learner repeats the word, the best attempt counts. Scores of 0.62, 0.80 and 0.80
        // keep the second one, as an equal score does not replace it.
        if (res.pron_accuracy < r.pron_accuracy) res = r;
    }
    return 1;
}

}  // namespace yk_asr_pronunciation_evaluate
