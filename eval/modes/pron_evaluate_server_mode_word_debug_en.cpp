/*
 * Scores one reference word phone by phone on a single recognition channel and reports how each
 * phone fared: matched, substituted, inserted or deleted. Setting the reference turns its
 * pronunciations into paths of one-phone words, streamed audio goes through the speech intake, and
 * ending the session runs the passes. The first pass picks the pronunciation, the second
 * force-aligns it and locks the phones that score well, and the third recognises freely; the
 * outcome is then checked against thresholds and stored as the record lent to the caller. The
 * passes share the channel, the collected audio and a speech offset that moves to the word's start
 * between them, so their order is fixed. A session has to be begun before its reference is set,
 * and the reference has to be accepted before the session ends.
 */
#include "eval/modes/pron_evaluate_server_mode_word_debug_en.h"

#include <algorithm>
#include <set>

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
constexpr const char* kSource = "src/yk_asr_pron_eval_server_mode_word_debug_en";
constexpr const char* kClass = "pron_evaluate_server_mode_word_debug_en";
constexpr int kDebugModeId = 1;
// Temporary tag for a position about to be dropped. It has to differ from the match tags, and
// remove_marked takes it out before the tags are used to build a sequence or a result.
constexpr int kRemoveMark = 5;

// The phone name of a phone-word text ("_ae_" -> "ae").
std::string phone_of(std::string text) {
    base_tools::str_util::strip(text, "_");
    return text;
}

// Ignores case and the underscores, so "_AH_" counts as well as "ah". That the phone is the last
// one is for the caller to check.
bool is_tail_ah(const std::string& text) {
    std::string name = phone_of(text);
    base_tools::str_util::tolower(name);
    return name == "ah";
}

std::vector<std::string> texts_of(const std::vector<word_t>& words) {
    std::vector<std::string> out;
    out.reserve(words.size());
    for (const word_t& w : words) out.push_back(w.word);
    return out;
}

// Drops the positions tagged `mark`, keeping the order of the rest.
void remove_marked(std::vector<std::string>& refs, std::vector<std::string>& hyps, std::vector<int>& tags, int mark) {
    // Compacts the three parallel lists in place: out never runs ahead of i, so no entry is
    // overwritten before it is read. With tags {match, mark, match}, entry 2 moves to slot 1 and
    // the lists shrink to 2. refs and hyps must be at least as long as tags.
    std::size_t out = 0;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (tags[i] == mark) continue;
        refs[out] = refs[i];
        hyps[out] = hyps[i];
        tags[out] = tags[i];
        ++out;
    }
    refs.resize(out);
    hyps.resize(out);
    tags.resize(out);
}

unsigned to_ms(std::size_t bytes) {
    // Two bytes per sample on one channel, with 16000 Hz standing in for a sample rate that is not
    // set. At 16000 Hz a second is 32000 bytes, so 38400 bytes give 1200 ms.
    const std::size_t per_second = 2 * static_cast<std::size_t>(asr_param.sample_rate > 0 ? asr_param.sample_rate : 16000);
    return static_cast<unsigned>(bytes * 1000 / per_second);
}
}  // namespace

// A macro rather than a function, so that the function name and line number logged are those of
// the place that logs.
#define MODE_LOG(level, ...) YK_RICH_LOG(level, kSource, __FUNCTION__, __LINE__, __VA_ARGS__)

// All passes work on this one channel. The network, language model switch and audio left by one
// step are what the next step finds.
void* pron_evaluate_server_mode_word_debug_en::mono_channel() const {
    return m_base->get_asr_handle(pron_evaluate_server_base::ASR_MONO);
}

// Knows just the words set_reference_text has stored since the session began. A missing word gives
// WORD_TYPE_NULL and stores no error code.
int pron_evaluate_server_mode_word_debug_en::word_type(const std::string& text) const {
    auto it = m_word_type_dict.find(text);
    return it == m_word_type_dict.end() ? WORD_TYPE_NULL : it->second;
}

// Looks at whether a pronunciation is present, not at the word's type.
bool pron_evaluate_server_mode_word_debug_en::has_user_pron(const std::vector<word_t>& words) const {
    for (const word_t& w : words)
        if (!w.prons.empty()) return true;
    return false;
}

bool pron_evaluate_server_mode_word_debug_en::align_phones(const std::vector<word_t>& hyp,
                                                           std::vector<std::string>& refs,
                                                           std::vector<std::string>& hyps, std::vector<int>& tags,
                                                           const char* kName) {
    // An empty recognition would align as a word with every phone deleted, so it is reported as no
    // result instead. Otherwise the words are aligned to m_ref_phone_words, which the first pass
    // must have filled, and the three output lists are rebuilt from nothing.
    if (hyp.empty()) {
        MODE_LOG(3, "%s faild call force align faild", kName);
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_NO_RECOGNITION_RESULT;
        return false;
    }
    refs.clear();
    hyps.clear();
    tags.clear();
    align_text(m_ref_phone_words, texts_of(hyp), refs, hyps, tags);
    return true;
}

int pron_evaluate_server_mode_word_debug_en::process_mono_convert(YKASR_PronEvalRes& res) {
    return m_base->mono_convert(res);
}

int pron_evaluate_server_mode_word_debug_en::set_reference_text(const char* text, std::size_t len,
                                                                std::vector<std::string>* words,
                                                                std::map<std::string, std::string>& params) {
    // Kept for the phone-to-letter mapping at the end of the evaluation. They are stored before
    // the text is checked, so they stay even when the text is rejected; the overload without
    // params leaves the earlier ones in place.
    m_dyn_params = params;
    return set_reference_text(text, len, words);
}

int pron_evaluate_server_mode_word_debug_en::set_reference_text(const char* text, std::size_t len,
                                                                std::vector<std::string>* words) {
    static const char* const kName = "set_reference_text";
    // Cleared first and set again on the last step, so that every early return leaves the session
    // without a usable reference and the evaluation refuses to run.
    m_reference_ready = false;
    m_ref_word_list.clear();
    if (m_base->preprocess_reference_text(text, len, m_ref_word_list, kDebugModeId) == 0) {
        MODE_LOG(3, "pron_evaluate_server_mode_word_debug_en::%s failed, text preprocess failed", kName);
        return 0;
    }
    if (m_ref_word_list.empty()) {
        MODE_LOG(3, "%s  failed  no valid string detected in reference string inputed", kName);
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_NO_VALID_REFERENCE;
        return 0;
    }
    if (m_ref_word_list.size() > 1) {
        MODE_LOG(3, "%s  failed  too more words detected in reference string inputed", kName);
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_TOO_MANY_WORDS;
        return 0;
    }
    word_t& ref = m_ref_word_list.front();
    // Checked before the pronunciation lookup, so that a word already known to be out of
    // vocabulary is reported to the caller and never reaches process_w2p.
    if (ref.type == WORD_TYPE_OOV) {
        MODE_LOG(3, "%s failed, oov invalid ref: %s", kName, ref.word.c_str());
        if (words != nullptr) words->push_back(ref.word);
        MODE_LOG(3, "%s failed, find oov invalid ref input", kName);
        set_error_code(EC_OOV_REFERENCE, true);
        return 0;
    }
    // Names the word in the result record and is what process_stress searches for. m_ref_word_list
    // cannot serve for this, since the first pass overwrites it with phone-words.
    m_ref_word = ref.word;
    if (m_base->process_w2p(m_ref_word_list) == 0) {
        MODE_LOG(3, "%s failed, process w2p error!", kName);
        return 0;
    }
    // Stored after process_w2p, which may have changed the type. process_score reads it back to
    // tag a word whose pronunciation was generated.
    m_word_type_dict[ref.word] = ref.type;
    MODE_LOG(0, "WordCheck: %s Type: %s", ref.word.c_str(), word_type_to_cstr(ref.type));
    // A word with a generated pronunciation is reported but still evaluated, while one that is out
    // of vocabulary even after the lookup is reported and rejected. The second case can arise here
    // only if process_w2p changed the type, as the earlier check has returned for the others.
    if (ref.type == WORD_TYPE_OOV_G2P || ref.type == WORD_TYPE_OOV) {
        if (words != nullptr) words->push_back(ref.word);
        if (ref.type == WORD_TYPE_OOV) {
            MODE_LOG(3, "%s failed,find OOV word: %s cannot process", kName, ref.word.c_str());
            MODE_LOG(3, "%s failed,find OOV word", kName);
            set_error_code(EC_OOV_REFERENCE, true);
            return 0;
        }
    }
    // Each pronunciation is one path of phone-words.
    std::vector<std::vector<word_t>> paths;
    for (const pron_t& pron : ref.prons) {
        std::vector<word_t> path;
        for (const phone_t& p : pron.phones) {
            // The phone becomes a word whose single pronunciation is that same phone: k, ae, t
            // give the path "_k_", "_ae_", "_t_". The recogniser's word times and scores are
            // thereby phone times and scores, and the later passes can align phones as if they
            // were words.
            word_t w;
            w.word = "_" + p.name + "_";
            w.prons.emplace_back();
            phone_t one;
            one.name = p.name;
            w.prons[0].phones.push_back(one);
            path.push_back(std::move(w));
        }
        paths.push_back(std::move(path));
    }
    void* ch = mono_channel();
    // An evaluation switches the big language model on for its free pass and leaves it on, so it
    // has to be switched off again before the channel decodes against a reference network.
    if (m_base->set_asr_decode_using_biglm(ch, false) == 0) {
        MODE_LOG(3, "%s failed call set_asr_decode_using_biglm failed", kName);
        return 0;
    }
    if (m_base->set_reference_net(ch, paths) == 0) {
        MODE_LOG(3, "%s failed,call set_reference_net failed", kName);
        return 0;
    }
    if (m_base->asr_start(ch) == 0) return 0;
    // Speech under way is counted again from the restart.
    m_intake.recognition_restarted();
    // Reached only when the network is loaded and recognition has started, which is what
    // process_pron_evalluate relies on.
    m_reference_ready = true;
    return 1;
}

int pron_evaluate_server_mode_word_debug_en::begin_session() {
    // The detector's reset decides the result; a channel left with an old network is
    // replaced by set_reference_text anyway.
    if (m_base->reset_asr_resource() == 0) MODE_LOG(2, "%s: reset_asr_resource failed", "begin_session");
    // Empties the record, so a get_result call before the new evaluation finds no words and lends
    // the empty result rather than the previous session's. A pointer lent earlier refers to this
    // same record and sees the change.
    m_base->clear_eval_res(m_eval_res);
    m_base->reset_session_param();
    m_word_type_dict.clear();
    m_asr_words.clear();
    m_ref_phone_words.clear();
    m_ref_word_list.clear();
    m_aligned_words.clear();
    m_intake.reset();
    m_dyn_params.clear();
    m_update_flag = false;
    // The reference does not carry over from one session to the next: set_reference_text has to be
    // called after this.
    m_reference_ready = false;
    return m_base->reset_vad_online();
}

int pron_evaluate_server_mode_word_debug_en::process(const char* pcm, std::size_t bytes) {
    // The intake collects the audio and feeds the channel; the configured maximum length for this
    // mode goes along with each chunk. No scoring happens until the session ends.
    return m_intake
        .process(*m_base, mono_channel(), asr_param.word_debug_mode_intput_audio_max_mtm, asr_param.sample_rate, pcm,
                 bytes, kSource)
        .result;
}

int pron_evaluate_server_mode_word_debug_en::end_session() {
    const intake_outcome out = m_intake.end(*m_base, mono_channel(), kSource);
    // The passes need a finished decode of the last chunk. At any other step the intake's own
    // result is handed back and the record stays as it was.
    if (out.step != intake_step::chunk_decoded) return out.result;
    // Marks the record as not yet converted, so the next get_result that finds words in it
    // completes and scales them once.
    m_update_flag = true;
    return process_pron_evalluate();
}

// Runs the three passes and fills m_eval_res. A pass that fails ends the evaluation with 0. From
// fine_pron_evalluate on, failures are logged and the result is still 1, so a caller can get a
// record that lacks stress or letter data.
int pron_evaluate_server_mode_word_debug_en::process_pron_evalluate() {
    static const char* const kName = "process_pron_evalluate";
    // A rejected (or missing) reference leaves nothing to score against: the reference
    // text would be an earlier one's, the channel may still hold its network.
    if (!m_reference_ready) return pron_evaluate_mode_no_reference(kSource, kName);
    void* ch = mono_channel();
    std::vector<word_t> hyp;  // the latest pass's words
    std::vector<std::string> refs, hyps;
    std::vector<int> tags;

    // First pass: the reference network's best pronunciation becomes the reference.
    m_asr_words.clear();
    if (m_base->get_asr_decode_result(ch, m_asr_words, true) == 0) {
        MODE_LOG(3, "%s failed ,get_asr_decode_result failed", kName);
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_NO_RECOGNITION_RESULT;
        return 0;
    }
    if (m_asr_words.empty()) {
        MODE_LOG(3, "%s faild call force align faild", kName);
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_NO_RECOGNITION_RESULT;
        return 0;
    }
    // From here the list holds the recognised phone-words, not the dictionary word. When the word
    // has several pronunciations, the path the decoder chose is the one the speaker is measured
    // against: someone who says the second variant is not charged with substitutions relative to
    // the first.
    m_ref_word_list = m_asr_words;
    m_ref_phone_words.clear();
    std::string adapt_text;
    for (const word_t& w : m_asr_words) {
        m_ref_phone_words.push_back(w.word);
        adapt_text += w.word + " ";
    }
    // A failed adaptation is not fatal: the later passes run without it.
    if (m_base->dyn_lm_adapt_process(ch, adapt_text, asr_param.word_debug_mode_dynlm_adapt_coeff, false) == 0)
        MODE_LOG(2, "%s failed,call dyn_lm_adapt_process failed", kName);

    // Speech span of the word; the recognised times count from the old speech offset.
    std::size_t offset = 0, length = 0;
    // Gives the word's position in bytes, relative to the speech offset the first pass was decoded
    // from. With an old offset of 32000 and a span starting at 6400, the word begins at byte 38400
    // of the collected audio.
    m_base->calculate_speak_data_offset(m_asr_words, offset, length);
    MODE_LOG(0, "asr vad offset tm: %u, length tm: %u:", to_ms(offset), to_ms(length));
    const std::size_t size = m_intake.m_wav_data.size();
    std::size_t begin = m_intake.m_online_spk_offset + offset;
    // Keeps the span inside the collected audio, since it is read through a raw pointer below. It
    // can leave a length of 0, which is caught after the log line.
    clamp_span_to_audio(begin, length, size);
    // The forced alignment below starts at this byte, so the frames it returns count from here.
    // process_score adds this offset to get session times; leaving the old value would shift all
    // phone times back by the trimmed lead.
    m_intake.m_online_spk_offset = begin;
    MODE_LOG(0, "total offset : %u spk data size:%u", static_cast<unsigned>(begin), static_cast<unsigned>(length));
    if (length == 0) {
        MODE_LOG(3, "not find speak speak data");
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_NO_RECOGNITION_RESULT;
        return 0;
    }
    MODE_LOG(0, "last speak offset tm: %u length: %u", to_ms(begin), to_ms(length));
    m_asr_words.clear();
    // Points into the collected audio and is used again after the third pass, so m_wav_data must
    // not grow or be replaced until then.
    const char* span = m_intake.m_wav_data.data() + begin;

    // Second pass: the reference phones force-aligned, scored for locking.
    if (m_base->asr_force_align(ch, m_ref_word_list, hyp, span, length) == 0) {
        MODE_LOG(3, "%s faild call force align faild", kName);
        return 0;
    }
    // Aligning the forced words to the reference normally gives matches throughout; the tags are
    // still computed because set_align_reference and the locking loop read them.
    if (!align_phones(hyp, refs, hyps, tags, kName)) return 0;
    m_base->print_matchs(refs, hyps, tags);
    if (!set_align_reference(refs, tags, m_aligned_words)) {
        MODE_LOG(3, "%s failed,set_align_reference failed ", kName);
        return 0;
    }
    if (!align_result(hyp, m_aligned_words, false)) {
        MODE_LOG(3, "%s failed,align_result failed ", kName);
        return 0;
    }
    compute_word_score(m_aligned_words);

    MODE_LOG(1, "check lock");
    // Holds positions in the reference phone sequence, not columns of the alignment. The third
    // pass produces a different alignment with its own columns, and only the reference position
    // means the same in both.
    std::set<std::size_t> locked;
    for (std::size_t i = 0, k = 0; i < tags.size() && i < m_aligned_words.size(); ++i) {
        // Only a phone that matched and scored above the threshold is locked. Its forced score is
        // then trusted over what the free pass hears in its place.
        if (tags[i] == WT_MATCH && m_aligned_words[i].score > asr_param.word_debug_mode_lock_thresh) {
            locked.insert(k);
            MODE_LOG(1, "lock word : %s idx: %d", refs[i].c_str(), static_cast<int>(i));
        }
        // An insertion has no reference phone, so it does not advance k. With match, insert, match
        // the columns are 0, 1, 2 and the two matches are reference positions 0 and 1.
        if (tags[i] != WT_INSERT) ++k;
    }

    // Third pass: free phone recognition over the span the channel holds.
    m_base->clear_reference_net(ch);
    if (m_base->set_asr_decode_using_biglm(ch, true) == 0) {
        MODE_LOG(3, "%s failed call set_asr_decode_using_biglm failed", kName);
        return 0;
    }
    hyp.clear();
    if (m_base->process_asr(ch, hyp) == 0) {
        MODE_LOG(3, "%s faild call process_asr faild", kName);
        return 0;
    }
    if (!align_phones(hyp, refs, hyps, tags, kName)) return 0;
    m_base->print_matchs(refs, hyps, tags);

    // Locked phones: a substitution of one is taken as spoken, an insertion between two
    // neighbouring ones is dropped.
    bool sub_locked = false, insert_removed = false;
    // Columns of the latest locked phone and of the latest insertion, -1 while there is none.
    long p = -1, q = -1;
    for (std::size_t i = 0, k = 0; i < tags.size(); ++i) {
        const long at = static_cast<long>(i);
        if (tags[i] != WT_INSERT) {
            // A locked phone that the free pass left out stays a deletion here;
            // fine_pron_evalluate decides later whether to restore it.
            if (locked.count(k) != 0) {
                if (tags[i] == WT_SUBSTITUTE) {
                    MODE_LOG(1, "lock replace sub[%s:%s] with match", refs[i].c_str(), hyps[i].c_str());
                    tags[i] = WT_MATCH;
                    hyps[i] = refs[i];
                    sub_locked = true;
                }
                // True when exactly one insertion separates two neighbouring locked phones: locked
                // at column 3, insertion at 4, locked at 5 gives 5 - 3 = 2 and q = 4, so column 4
                // is dropped. Two insertions in a row make the distance 3 and are kept.
                if (p >= 0 && q >= 0 && at - p == 2 && q == at - 1) {
                    tags[i - 1] = kRemoveMark;
                    insert_removed = true;
                }
                p = at;
            }
            ++k;
        } else {
            q = at;
        }
    }
    if (insert_removed) {
        MODE_LOG(0, "find insert between two locked word,delete it");
        MODE_LOG(0, "base matchs:");
        m_base->print_matchs(refs, hyps, tags);
        remove_marked(refs, hyps, tags, kRemoveMark);
        MODE_LOG(0, "revised matchs:");
        m_base->print_matchs(refs, hyps, tags);
    }
    if (sub_locked || insert_removed) {
        MODE_LOG(0, "has some word has been locked or some insert removed");
        // The words in hyp still carry the times and scores of the phones the free pass heard.
        // After a replacement or removal they no longer fit the tags, so the corrected sequence is
        // force-aligned over the same span. Deleted phones are left out because nothing was heard
        // for them.
        std::vector<std::string> sequence;
        for (std::size_t i = 0; i < tags.size(); ++i)
            if (tags[i] != WT_DELETE) sequence.push_back(hyps[i]);
        hyp.clear();
        if (m_base->asr_force_align(ch, sequence, hyp, span, length) == 0) {
            MODE_LOG(3, "%s faild call asr_force_align faild", kName);
            return 0;
        }
        if (!align_phones(hyp, refs, hyps, tags, kName)) return 0;
    }

    // The lists are passed by value, so the changes made while confirming do not come back here.
    // The stress and letter steps below work on the record this call fills, and therefore have to
    // follow it.
    if (!fine_pron_evalluate(refs, hyps, tags, hyp)) MODE_LOG(2, "%s failed", kName);
    if (!process_stress(m_eval_res)) MODE_LOG(3, "process stress failed");
    if (m_base->process_phone_letter_map(m_eval_res, m_dyn_params, true) == 0)
        MODE_LOG(3, "process phone letter map failed");
    return 1;
}

int pron_evaluate_server_mode_word_debug_en::get_result(const YKASR_PronEvalRes** records, std::size_t* count) {
    if (!m_eval_res.words.empty()) {
        // Guards against scaling twice. With a scale of 100, a word score of 0.8 becomes 80;
        // without the flag, a second call would turn it into 8000.
        if (m_update_flag) {
            m_update_flag = false;
            m_eval_res.sentence_id = -1;
            m_eval_res.reftext_id = -1;
            process_completion(m_eval_res);
            // A score of -1 means that no phone matched, and it is shown as 0. The record's own
            // accuracy is copied before the scaling below, so it holds the unscaled value while
            // the words hold the scaled one.
            YK_ASR_PronEval_Word& first = m_eval_res.words.front();
            if (first.pron_accuracy < 0.0f) first.pron_accuracy = 0.0f;
            m_eval_res.pron_accuracy = first.pron_accuracy;
            for (YK_ASR_PronEval_Word& w : m_eval_res.words)
                if (w.pron_accuracy > 0.0f) w.pron_accuracy *= asr_param.score_scale;
        }
    } else {
        // Without words, an empty record is still lent, so the caller can count on one record. The
        // update flag is left alone, so an evaluation that finishes later is still converted.
        m_eval_res.pron_accuracy = 0.0f;
        m_eval_res.pron_fluency = -1.0f;
        m_eval_res.pron_completion = 0.0f;
        m_eval_res.sentence_id = -1;
        m_eval_res.reftext_id = -1;
        m_eval_res.score = 0.0f;
    }
    if (records != nullptr) *records = &m_eval_res;
    if (count != nullptr) *count = 1;
    return 1;
}

void pron_evaluate_server_mode_word_debug_en::process_completion(YKASR_PronEvalRes& res) {
    // Share of matched words among those the reference asked for; inserted words are left out of
    // both counts. The denominator includes the matches, so it cannot be 0 when m is above 0, and
    // with no match the result is 0 without dividing. One matched word gives 1 / 1 = 1.
    float m = 0.0f, d = 0.0f;
    for (const YK_ASR_PronEval_Word& w : res.words) {
        if (w.tag == WT_MATCH) ++m;
        if (w.tag == WT_MATCH || w.tag == WT_DELETE || w.tag == WT_SUBSTITUTE) ++d;
    }
    const float completion = m > 0.0f ? m / d : 0.0f;
    MODE_LOG(0, "rescore: gop: %.4f completion: %.4f  --->> completion: %.4f", res.pron_accuracy,
             res.pron_completion, completion);
    res.pron_completion = completion;
}

// ---------------------------------------------------------------------------------
// Alignment, confirmation and scoring

bool pron_evaluate_server_mode_word_debug_en::align_text(const std::vector<std::string>& ref,
                                                         const std::vector<std::string>& hyp,
                                                         std::vector<std::string>& refs,
                                                         std::vector<std::string>& hyps, std::vector<int>& tags) {
    // The evaluator is created for this one call and keeps nothing between calls. The three
    // outputs are parallel: entry i of each describes the same alignment position.
    return sentence_evaluator(mode_eval_env(m_base, kClass, kSource)).align_text(ref, hyp, refs, hyps, tags);
}

bool pron_evaluate_server_mode_word_debug_en::matchs_to_reference(std::vector<std::string>& refs,
                                                                  std::vector<std::string>& hyps,
                                                                  std::vector<int>& tags,
                                                                  std::vector<std::string>& sequence,
                                                                  bool keep_deleted) {
    // Without a word-type table every deleted phone counts as a word of its own.
    return sentence_evaluator(mode_eval_env(m_base, kClass, kSource))
        .matchs_to_reference(refs, hyps, tags, sequence, keep_deleted);
}

bool pron_evaluate_server_mode_word_debug_en::set_align_reference(std::vector<std::string>& refs,
                                                                  std::vector<int>& tags,
                                                                  std::vector<word_t>& list) {
    if (refs.size() != tags.size()) {
        MODE_LOG(3, "pron_evaluate_server_mode_word_debug_en::%s failed invalid input param: %u %u,",
                 "set_align_reference", static_cast<unsigned>(refs.size()), static_cast<unsigned>(tags.size()));
        return false;
    }
    // Builds one entry per position: word is the phone to be heard, key the reference phone and
    // type the tag. "*" marks the missing side, so a deleted "_t_" has word "*" and key "_t_",
    // while an insertion has key "*". For insertions and substitutions word is provisional until
    // align_result writes in the phone actually heard. An empty list counts as failure.
    list.clear();
    for (std::size_t i = 0; i < refs.size(); ++i) {
        word_t w;
        w.word = tags[i] == WT_DELETE ? "*" : refs[i];
        w.key = tags[i] == WT_INSERT ? "*" : refs[i];
        w.type = tags[i];
        list.push_back(std::move(w));
    }
    return !list.empty();
}

bool pron_evaluate_server_mode_word_debug_en::set_align_reference(std::vector<std::string>& texts,
                                                                  std::vector<word_t>& list) {
    // For a word spoken without deviation: each text becomes both the phone to be heard and its
    // reference.
    std::vector<int> tags(texts.size(), WT_MATCH);
    return set_align_reference(texts, tags, list);
}

bool pron_evaluate_server_mode_word_debug_en::align_result(const std::vector<word_t>& words,
                                                           std::vector<word_t>& list, bool confirming) {
    static const char* const kName = "align_result";
    // Counts the entries that take a word from the decoder. Normally a deletion takes none; when
    // confirming, the deleted phones were aligned too and take one each. For match, delete, insert
    // that is 2 words normally and 3 when confirming. The equality check below is what keeps
    // words[j] in range.
    std::size_t consuming = 0;
    for (const word_t& e : list)
        if (e.type != WT_DELETE || confirming) ++consuming;
    for (const word_t& e : list) MODE_LOG(0, "AlignResult: AlignRef:%s   %d ", e.word.c_str(), e.type);
    for (const word_t& h : words) MODE_LOG(0, "AlignResult: Hypres: %s   %d ", h.word.c_str(), h.type);
    if (consuming != words.size()) {
        MODE_LOG(3, "%s failed, align word size: %u != decoder outpu words size: %u", kName,
                 static_cast<unsigned>(consuming), static_cast<unsigned>(words.size()));
        return false;
    }
    std::size_t j = 0;
    for (word_t& e : list) {
        switch (e.type) {
            case WT_MATCH:
                // Equal counts do not prove that the lists line up, so a matched phone must also
                // carry the same text. On a mismatch the entries before it are already filled, and
                // the caller must not use the list.
                if (e.word != words[j].word) {
                    MODE_LOG(3, "%s failed: allign word : %s != hyp_words word: %s", kName, e.word.c_str(),
                             words[j].word.c_str());
                    return false;
                }
                e.prons = words[j++].prons;
                break;
            case WT_INSERT:
                e.word = words[j].word;
                e.prons = words[j++].prons;
                // The position has been scored as a phone of its own. The original tag survives in
                // the caller's tag list, which confirm_matchs consults instead of this type.
                if (confirming) e.type = WT_MATCH;
                break;
            case WT_SUBSTITUTE:
                e.word = words[j].word;
                e.prons = words[j++].prons;
                break;
            case WT_DELETE:
                // The reference phone was force-aligned despite the deletion, and its
                // pronunciation supplies the score that decides whether it was spoken after all.
                // Outside confirmation the entry stays without pronunciation, and so without
                // times.
                if (confirming) {
                    e.type = WT_MATCH;
                    e.prons = words[j++].prons;
                }
                break;
            default:
                break;
        }
    }
    return true;
}

float pron_evaluate_server_mode_word_debug_en::score_age_scale(float max_value, float min_value) {
    return word_score_age_scale(max_value, min_value, m_base->m_score_coefficient);
}

float pron_evaluate_server_mode_word_debug_en::score_normalize(float x, float w, float) {
    return sentence_evaluator::score_normalize(x, w);
}

// Replaces the raw phone scores by normalised ones, so a list must not go through here twice
// without align_result giving it fresh pronunciations. Callers score a copy, which is why the
// decoder's words can be used again after confirming.
bool pron_evaluate_server_mode_word_debug_en::compute_word_score(std::vector<word_t>& list) {
    const float w = score_age_scale(asr_param.score_word_normalize_max_w, asr_param.score_word_normalize_min_w);
    const float b = score_age_scale(asr_param.score_word_normalize_max_b, asr_param.score_word_normalize_min_b);
    for (word_t& e : list) {
        // Deleted phones arrive here without a pronunciation. They are skipped and keep the score
        // they had.
        if (e.prons.size() != 1 || e.prons[0].phones.empty()) {
            MODE_LOG(2, "%s failed, hyp word pron : %s  empty, skip this word ", "compute_word_score",
                     e.to_string().c_str());
            continue;
        }
        std::vector<phone_t>& phones = e.prons[0].phones;
        MODE_LOG(0, "Word: %s  phone size: %u  tag: %s", e.word.c_str(), static_cast<unsigned>(phones.size()),
                 match_tag_to_cstr(e.type));
        float sum = 0.0f;
        for (std::size_t i = 0; i < phones.size(); ++i) {
            phone_t& p = phones[i];
            // A phone of no frames counts as one frame.
            const float average = sentence_evaluator::phone_frame_average(p);
            const float normalised = score_normalize(average, w, b);
            MODE_LOG(0, "Phone[%d]  %s  frame_num:%d conf_sum: %.4f favage: %.4f  score:%.4f", static_cast<int>(i),
                     p.name.c_str(), p.end_frame - p.begin_frame, p.score, average, normalised);
            p.score = normalised;
            sum += normalised;
        }
        // Mean of the phone scores: 0.6 and 0.8 give 1.4 / 2 = 0.7. A sum that is not positive
        // gives -1, which lies below thresholds of 0 or more.
        e.score = sum > 0.0f ? sum / static_cast<float>(phones.size()) : -1.0f;
    }
    return true;
}

bool pron_evaluate_server_mode_word_debug_en::process_score(std::vector<word_t>& list) {
    const std::size_t per_second =
        2 * static_cast<std::size_t>(asr_param.sample_rate > 0 ? asr_param.sample_rate : 16000);
    // Start of the aligned span in 10-ms frames. Byte 38400 at 16000 Hz is 38400 * 100 / 32000 =
    // 120, so a phone on frames 5 to 12 is reported as 1250 to 1320 ms.
    const long long f = static_cast<long long>(m_intake.m_online_spk_offset * 100 / per_second);
    if (!compute_word_score(list)) {
        MODE_LOG(3, "%s failed, call compute_word_score failed", "process_score");
        set_error_code(EC_GENERIC, false);
        return false;
    }
    m_eval_res.pron_accuracy = -1.0f;
    m_eval_res.pron_fluency = -1.0f;
    m_eval_res.pron_completion = 1.0f;
    // Unset, as begin_session left it: a result read while the audio streamed wrote the
    // empty record's 0 here.
    m_eval_res.score = -1.0f;
    // An empty list leaves the record without words, and get_result then lends the empty result.
    m_eval_res.words.clear();
    if (list.empty()) return false;

    YK_ASR_PronEval_Word x;
    // All phones go into one result word that carries the reference text, because process_stress
    // and word_type look it up by that text. Times and scores start at -1, meaning unset.
    x.word = m_ref_word;
    x.tag = WT_MATCH;
    x.keyword_tag = 0;
    x.mbtm = -1;
    x.metm = -1;
    x.pron_accuracy = -1.0f;
    float m = 0.0f, sum = 0.0f;
    for (const word_t& e : list) {
        YK_ASR_PronEval_Phone p;
        // phone is what was heard and rphone what was expected. Only underscores are stripped, so
        // the "*" of a deletion or insertion remains as the mark of the missing side.
        p.phone = phone_of(e.word);
        p.rphone = phone_of(e.key);
        p.mbtm = -1;
        p.metm = -1;
        p.pron_accuracy = -1.0f;
        if (!e.prons.empty() && !e.prons[0].phones.empty()) {
            const phone_t& first = e.prons[0].phones.front();
            p.mbtm = static_cast<std::int32_t>((f + first.begin_frame) * 10);
            p.metm = static_cast<std::int32_t>((f + first.end_frame) * 10);
            p.pron_accuracy = first.score;
        }
        p.tag = e.type;
        // Only matched phones contribute to the score. The others count through the list size
        // below.
        if (e.type == WT_MATCH) {
            ++m;
            sum += p.pron_accuracy;
        }
        x.phones.push_back(std::move(p));
    }
    // The word spans its timed phones: a deleted phone at either end has no times.
    for (const YK_ASR_PronEval_Phone& p : x.phones)
        if (p.mbtm != -1) {
            x.mbtm = p.mbtm;
            break;
        }
    for (auto it = x.phones.rbegin(); it != x.phones.rend(); ++it)
        if (it->metm != -1) {
            x.metm = it->metm;
            break;
        }
    if (m > 0.0f) {
        // The mean a of the matched phones is reduced by the share r that matched, giving a * r *
        // (2 - r). With 3 of 4 positions matched and a = 0.8, r is 0.75 and the result is 0.15 +
        // 0.6 = 0.75; with all matched it is a itself. Insertions lengthen the list and so lower
        // the score too. With no match the word keeps -1.
        const float r = m / static_cast<float>(list.size());
        const float a = sum / m;
        x.pron_accuracy = (1.0f - r) * a * r + a * r;
    }
    m_eval_res.words.push_back(std::move(x));
    // Padding comes before the copy for the fluency calculation, so that fluency is computed from
    // the same times the record reports.
    m_base->time_padding(m_eval_res, asr_param.nn_time_padding_btm);
    // Fluency over the spoken phones: a deleted phone ("*", no times) has no duration
    // model and would fail every word with a deletion.
    YKASR_PronEvalRes spoken = m_eval_res;
    for (YK_ASR_PronEval_Word& w : spoken.words)
        w.phones.erase(std::remove_if(w.phones.begin(), w.phones.end(),
                                      [](const YK_ASR_PronEval_Phone& p) { return p.tag == WT_DELETE; }),
                       w.phones.end());
    if (m_base->fluency_process_sentence(spoken, asr_param.fluency_score_word_coefficient,
                                         asr_param.fluency_score_sent_silence_penalty,
                                         asr_param.fluency_score_sent_silence_min_mtm) == 0) {
        // The words are already in the record at this point, so they stay there with their phone
        // scores while the fluency remains unset.
        MODE_LOG(3, "%s failed, call fluency_process_sentence failed", "process_score");
        set_error_code(EC_GENERIC, false);
        return false;
    }
    m_eval_res.pron_fluency = spoken.pron_fluency;
    // Copied by index, which holds because only phones, not words, were removed from the copy.
    for (std::size_t i = 0; i < m_eval_res.words.size(); ++i)
        m_eval_res.words[i].pron_fluency = spoken.words[i].pron_fluency;
    for (YK_ASR_PronEval_Word& w : m_eval_res.words) {
        if (word_type(w.word) == WORD_TYPE_OOV_G2P) w.tag = WT_OOV;
        if (w.tag == WT_INSERT || w.tag == WT_DELETE || w.tag == WT_SUBSTITUTE) w.phones.clear();
    }
    return true;
}

// Rechecks each deviation by its score and corrects refs, hyps and tags in place. forced needs one
// word for every position, deletions included. Each flag stays true while no deviation of its kind
// was changed, and the caller uses them to decide whether the words it has still fit or another
// alignment is needed.
bool pron_evaluate_server_mode_word_debug_en::confirm_matchs(std::vector<std::string>& refs,
                                                             std::vector<std::string>& hyps, std::vector<int>& tags,
                                                             const std::vector<word_t>& forced, bool& sub_unchanged,
                                                             bool& del_unchanged, bool& ins_unchanged) {
    static const char* const kName = "confirm_matchs";
    const auto print = [&](const char* title) {
        MODE_LOG(0, "%s", title);
        for (std::size_t i = 0; i < tags.size() && i < refs.size() && i < hyps.size(); ++i)
            MODE_LOG(0, "ref: %s, hyp: %s, status: %s", refs[i].c_str(), hyps[i].c_str(), match_tag_to_cstr(tags[i]));
    };
    print("confirm match : base match status");
    sub_unchanged = del_unchanged = ins_unchanged = true;
    std::vector<word_t> v;
    if (!set_align_reference(refs, tags, v)) {
        MODE_LOG(3, "%s failed,set_align_reference failed ", kName);
        return false;
    }
    if (!align_result(forced, v, true)) {
        MODE_LOG(3, "%s failed,align_result failed ", kName);
        return false;
    }
    // v has one entry per tag, so v[i] is the evidence for tags[i]. This is why removals are only
    // marked inside the loop: erasing at once would shift the later tags against their scores.
    compute_word_score(v);
    const std::size_t n = std::min({tags.size(), refs.size(), hyps.size(), v.size()});
    for (std::size_t i = 0; i < n; ++i) {
        const float s = v[i].score;
        if (tags[i] == WT_DELETE && s >= asr_param.word_debug_mode_delete_thresh) {
            MODE_LOG(0, "revert delete [%s] %.3f %.3f", v[i].word.c_str(), s, asr_param.word_debug_mode_delete_thresh);
            // The expected phone fits the audio well enough when forced, so the free pass merely
            // missed it. At a threshold of 0.5, a deleted phone scoring 0.62 becomes a match and
            // one scoring 0.3 stays deleted.
            tags[i] = WT_MATCH;
            hyps[i] = refs[i];
            del_unchanged = false;
        } else if (tags[i] == WT_INSERT && s < asr_param.word_debug_mode_insert_thresh) {
            MODE_LOG(0, "remove insert [%s] %.3f %.3f", v[i].word.c_str(), s, asr_param.word_debug_mode_insert_thresh);
            // The extra phone was heard with too little confidence to hold against the speaker.
            tags[i] = kRemoveMark;
            ins_unchanged = false;
        } else if (tags[i] == WT_INSERT && i + 1 == tags.size() && is_tail_ah(hyps[i])) {
            // A trailing schwa is the release of the word, not an inserted phone.
            MODE_LOG(0, "tail ah remove insert [%s] %.3f %.3f", v[i].word.c_str(), s, asr_param.word_insert_threshold);
            // Applies in the last position only, and whatever the score: an insertion weak enough
            // for the branch above is gone already.
            tags[i] = kRemoveMark;
            ins_unchanged = false;
        } else if (tags[i] == WT_SUBSTITUTE && s < asr_param.word_debug_mode_substitute_thresh) {
            MODE_LOG(0, "remove SUB: from %s to %s  score: %.3f", v[i].word.c_str(), refs[i].c_str(), s);
            // The score is that of the phone heard in place of the reference. A weak one is no
            // firm evidence of a wrong phone, so the speaker gets the benefit and the reference
            // phone is taken as spoken.
            tags[i] = WT_MATCH;
            hyps[i] = refs[i];
            sub_unchanged = false;
        }
    }
    remove_marked(refs, hyps, tags, kRemoveMark);
    print("confirm match : final match status");
    return true;
}

// Turns the alignment into the final result with as few extra decodes as it can. Without
// deviations the words are scored directly. With deletions the deleted phones are forced first to
// test them; with only substitutions and insertions the existing words suffice for the test. words
// must be the decode that refs, hyps and tags were made from.
bool pron_evaluate_server_mode_word_debug_en::fine_pron_evalluate(std::vector<std::string> refs,
                                                                  std::vector<std::string> hyps,
                                                                  std::vector<int> tags,
                                                                  const std::vector<word_t>& words) {
    static const char* const kName = "fine_pron_evalluate";
    void* ch = mono_channel();
    MODE_LOG(0, "sentence process fine pron evalluation");
    bool has_sub = false, has_ins = false, has_del = false;
    for (int t : tags) {
        has_sub = has_sub || t == WT_SUBSTITUTE;
        has_ins = has_ins || t == WT_INSERT;
        has_del = has_del || t == WT_DELETE;
    }
    m_base->print_matchs(refs, hyps, tags);
    const auto fail = [&](const char* step) {
        MODE_LOG(3, "%s failed, call %s failed", kName, step);
        set_error_code(EC_GENERIC, false);
        return false;
    };

    if (!has_sub && !has_ins && !has_del) {
        MODE_LOG(0, "MatchMod: M+");
        m_aligned_words.clear();
        if (!set_align_reference(m_ref_phone_words, m_aligned_words)) {
            MODE_LOG(3, "%s failed, call set_align_reference failed", kName);
            yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_GENERIC;
            return false;
        }
        if (!align_result(words, m_aligned_words, false)) {
            MODE_LOG(3, "%s failed, call align_result failed", kName);
            yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_GENERIC;
            return false;
        }
        MODE_LOG(0, "DecodeNum 1");
        return process_score(m_aligned_words);
    }

    bool sub_same = false, del_same = false, ins_same = false;
    std::vector<std::string> sequence;
    if (has_del) {
        std::vector<word_t> f1;
        // The sequence keeps the deleted phones, so that the forced alignment yields a score for
        // each of them.
        if (!matchs_to_reference(refs, hyps, tags, sequence, true)) return fail("matchs_to_reference");
        // Null and 0 hand over no new audio; the alignment works on what the channel already
        // holds.
        if (m_base->asr_force_align(ch, sequence, f1, nullptr, 0) == 0) return fail("asr_force_align");
        if (!confirm_matchs(refs, hyps, tags, f1, sub_same, del_same, ins_same))
            return fail("confirm_matchs");
        if (!set_align_reference(refs, tags, m_aligned_words)) {
            MODE_LOG(3, "%s failed,set_align_reference failed ", kName);
            return false;
        }
        if (sub_same && del_same && ins_same) {
            // Nothing was changed, so the recognised words still fit the tags, the remaining
            // deletions taking none of them.
            if (!align_result(words, m_aligned_words, false)) return fail("align_result");
            MODE_LOG(0, "DecodeNum 1");
        } else if (!del_same && sub_same && ins_same) {
            // The forced words hold every position, the deletions that stay included;
            // those take no word of the list, so they are left out here.
            std::vector<word_t> spoken;
            // Restoring deletions changes tags but removes no position, so the forced words should
            // still line up one to one. With match, delete, match and three forced words, words 0
            // and 2 are kept. If the sizes differ, all words are passed on and align_result
            // rejects them when the count is wrong.
            if (f1.size() == tags.size()) {
                for (std::size_t i = 0; i < tags.size(); ++i)
                    if (tags[i] != WT_DELETE) spoken.push_back(f1[i]);
            } else {
                spoken = f1;
            }
            if (!align_result(spoken, m_aligned_words, false)) return fail("align_result");
            MODE_LOG(0, "DecodeNum 2");
        } else {
            // A substitution or insertion was corrected, so the first alignment covered phones
            // that are no longer in the sequence. The final sequence is aligned again, this time
            // without the phones that stay deleted, to get times and scores that belong to it.
            std::vector<word_t> f2;
            if (!matchs_to_reference(refs, hyps, tags, sequence, false))
                return fail("matchs_to_reference");
            if (m_base->asr_force_align(ch, sequence, f2, nullptr, 0) == 0)
                return fail("asr_force_align");
            MODE_LOG(0, "DecodeNum 3");
            if (!align_result(f2, m_aligned_words, false)) return fail("align_result");
        }
        return process_score(m_aligned_words);
    }

    MODE_LOG(0, "MatchMod: (SI)+M*");
    // No deletions here, so the recognised words already give one word per position and can be
    // tested without another decode.
    if (!confirm_matchs(refs, hyps, tags, words, sub_same, del_same, ins_same))
        return fail("confirm_matchs");
    if (sub_same && ins_same) {
        if (!set_align_reference(refs, tags, m_aligned_words)) {
            MODE_LOG(3, "%s failed,set_align_reference failed ", kName);
            return false;
        }
        if (!align_result(words, m_aligned_words, false)) return fail("align_result");
        MODE_LOG(0, "DecodeNum 1");
    } else {
        // The words still contain the phones just removed or replaced, so the corrected sequence
        // needs its own alignment.
        std::vector<word_t> f1;
        if (!matchs_to_reference(refs, hyps, tags, sequence, false))
            return fail("matchs_to_reference");
        if (m_base->asr_force_align(ch, sequence, f1, nullptr, 0) == 0)
            return fail("asr_force_align");
        if (!set_align_reference(refs, tags, m_aligned_words)) {
            MODE_LOG(3, "%s failed,set_align_reference failed ", kName);
            return false;
        }
        if (!align_result(f1, m_aligned_words, false)) return fail("align_result");
        MODE_LOG(0, "DecodeNum 2");
    }
    return process_score(m_aligned_words);
}

// Detects stress on a copy and writes back just the stress fields. The early returns come before
// that, so a failure leaves the record as it was.
bool pron_evaluate_server_mode_word_debug_en::process_stress(YKASR_PronEvalRes& res) {
    static const char* const kName = "process_stress";
    if (res.words.empty()) {
        MODE_LOG(3, "%s empty call stress_cal faild", kName);
        return false;
    }
    const YK_ASR_PronEval_Word* found = nullptr;
    for (const YK_ASR_PronEval_Word& w : res.words)
        if (w.word == m_ref_word) {
            found = &w;
            break;
        }
    if (found == nullptr) {
        MODE_LOG(2, "%s: no result word carries the reference text %s", kName, m_ref_word.c_str());
        return false;
    }
    MODE_LOG(0, "Target word is in the result.");
    MODE_LOG(0, "Target word: %s", found->word.c_str());

    YKASR_PronEvalRes s;
    s.pron_accuracy = res.pron_accuracy;
    s.pron_fluency = res.pron_fluency;
    s.pron_completion = res.pron_completion;
    s.sentence_id = res.sentence_id;
    s.score = res.score;
    YK_ASR_PronEval_Word sw = *found;
    // The copy is rebuilt as the reference pronunciation: insertions are dropped, and substituted
    // or deleted phones appear under their reference name. With match, insert, match, delete it
    // gets three phones, from positions 0, 2 and 3.
    sw.phones.clear();
    for (const YK_ASR_PronEval_Phone& p : found->phones) {
        if (p.tag == WT_INSERT) continue;
        sw.phones.push_back(p);
        sw.phones.back().phone = p.rphone;
    }
    MODE_LOG(0, "%s, res phones size: %d stress phone size: %d", kName, static_cast<int>(found->phones.size()),
             static_cast<int>(sw.phones.size()));
    s.words.push_back(std::move(sw));

    std::vector<word_t> v(1);
    v[0].word = res.words.front().word;
    v[0].prons.emplace_back();
    // The span runs over the phones with times: a deleted phone has none, and taking it
    // as frame 0 would end the span before it begins.
    for (const YK_ASR_PronEval_Phone& p : res.words.front().phones) {
        if (p.mbtm < 0 || p.metm < 0) continue;
        phone_t t;
        t.begin_frame = p.mbtm / 10;
        t.end_frame = p.metm / 10;
        MODE_LOG(0, "%s, bFrame: %d, eFrame: %d", kName, t.begin_frame, t.end_frame);
        v[0].prons[0].phones.push_back(t);
    }
    // The phone times are already session times, so the offset counts from the start of the
    // collected audio. Unlike in the first pass, the speech offset must not be added.
    std::size_t offset = 0, length = 0;
    m_base->calculate_speak_data_offset(v, offset, length);
    MODE_LOG(0, "offset_t: %d, rsize_t: %d", static_cast<int>(offset), static_cast<int>(length));
    MODE_LOG(0, "m_online_spk_offset: %d", static_cast<int>(m_intake.m_online_spk_offset));
    MODE_LOG(0, "total data size: %d", static_cast<int>(m_intake.m_wav_data.size()));
    clamp_span_to_audio(offset, length, m_intake.m_wav_data.size());
    MODE_LOG(0, "stress_spk_offset: %d", static_cast<int>(offset));
    const int rate = asr_param.sample_rate > 0 ? asr_param.sample_rate : 16000;
    // Bytes to 10-ms frames, with the division by 2 for the sample size: 38400 * 100 / 16000 / 2 =
    // 120.
    const std::size_t frames = (offset * 100 / static_cast<std::size_t>(rate)) / 2;
    if (m_base->stress_process(s, m_intake.m_wav_data.data() + offset, length, frames) == 0) {
        MODE_LOG(3, "%s faild call stress_process faild", kName);
        return false;
    }
    const std::vector<YK_ASR_PronEval_Phone>& sp = s.words.front().phones;
    for (YK_ASR_PronEval_Word& w : res.words) {
        if (w.word != s.words.front().word) continue;
        std::size_t k = 0;
        for (YK_ASR_PronEval_Phone& p : w.phones) {
            // k walks the copy and advances only where a phone was put into it, which keeps each
            // stress value on its own phone. An insertion has no reference stress and gets false
            // for both fields.
            if (p.tag != WT_INSERT && k < sp.size()) {
                // Detected stress counts only for a phone spoken as expected. For a substituted or
                // deleted one, stress is still reported but detection is false.
                p.stress_detected = sp[k].tag == WT_MATCH && sp[k].stress_detected;
                p.stress = sp[k].stress;
                ++k;
            } else {
                p.stress_detected = false;
                p.stress = false;
            }
        }
    }
    return true;
}

}  // namespace yk_asr_pronunciation_evaluate
