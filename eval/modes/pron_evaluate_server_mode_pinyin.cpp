/*
 * Scores a recording against a reference of pinyin syllables or, under tone detection, of Chinese
 * characters turned into syllables. A session runs begin_session, then set_reference_text, which
 * checks the text and prepares a recognition channel, then process for the audio and end_session,
 * which aligns the recognised syllables with the reference and scores them into m_eval_res. That
 * record stays raw until get_result or the next set_reference_text runs finish_evaluation on it
 * once. m_ref_words and m_ref_words_text run parallel, one entry per reference word, with a
 * polyphone's readings joined by "|". The "f_tdet" parameter decides the channel, the comparer and
 * the accepted text, so it must not change between a reference and its evaluation.
 */
#include "eval/modes/pron_evaluate_server_mode_pinyin.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>

#include "base/logger.h"
#include "base/str_util.h"
#include "eval/error_code.h"
#include "eval/modes/match_tag.h"
#include "eval/modes/mode_util.h"
#include "eval/modes/word_type.h"
#include "eval/pron_eval_param.h"
#include "eval/pron_evaluate_server_base.h"
#include "text/chinese_comparer.h"
#include "text/edit_distance.h"

namespace yk_asr_pronunciation_evaluate {

namespace {
constexpr const char* kSource = "src/yk_asr_pron_eval_server_mode_pinyin";
constexpr const char* kClass = "pron_evaluate_server_mode_pinyin";
constexpr int kPinyinModeId = 8;

// Markers are phone entries named "#syllable#" that align_result and preprocess_hyp_res put before
// real phones to show what was heard. They are given no frames or score, so code that reads times
// or scores must step over them.
bool is_marker(const std::string& name) { return !name.empty() && name[0] == '#'; }

// Takes a copy, so the caller's text keeps its tone: "xiang1" gives "xiang". A text made of digits
// alone becomes empty.
std::string toneless(std::string text) {
    base_tools::str_util::remove_digit(text);
    return text;
}

// "hao3|hao4" gives "hao3" and "hao4"; a text without "|" is a single reading.
std::vector<std::string> alternatives_of(const std::string& text) {
    std::vector<std::string> parts;
    base_tools::str_util::split(text, parts, '|');
    return parts;
}

// Once this holds, prons[0].phones[0] can be read without another check; align_result and
// compute_word_score rely on that.
bool has_one_pron(const word_t& w) { return w.prons.size() == 1 && !w.prons[0].phones.empty(); }

// For a syllable written with its tone this is the tone digit. An empty text gives '\0', which
// set_tones ignores.
char last_char(const std::string& text) { return text.empty() ? '\0' : text.back(); }

// Every digit of `tones` in `text` becomes `tone` when that is one of them.
void set_tones(std::string& text, char tone, std::string_view tones) {
    // A last character that is a letter, from a syllable without a tone digit, is no tone either
    // and leaves the text unchanged. With tone '3', "ang1" becomes "ang3".
    if (tone == '\0' || tones.find(tone) == std::string_view::npos) return;
    for (char& c : text)
        if (tones.find(c) != std::string_view::npos) c = tone;
}

// As unify_tones, but the neutral tone (5) counts too, both as the tone to set and as the
// one replaced: a heard or expected neutral tone must show where a syllable's tone is
// carried over.
void carry_tone(std::string& text, char tone) { set_tones(text, tone, "12345"); }

// The first phone name of every pronunciation that has phones.
std::vector<std::string> first_phone_names(const word_t& w) {
    std::vector<std::string> names;
    for (const pron_t& p : w.prons)
        if (!p.phones.empty()) names.push_back(p.phones[0].name);
    return names;
}
}  // namespace

// A macro and not a function, so that __FUNCTION__ and __LINE__ are those of the place that logs.
#define MODE_LOG(level, ...) YK_RICH_LOG(level, kSource, __FUNCTION__, __LINE__, __VA_ARGS__)

// Builds every way to read the words, one reading per word, by extending all lines so far with
// each alternative in turn. {"ni3", "hao3|hao4"} first gives the line "ni3", then "ni3 hao3" and
// "ni3 hao4". The number of lines is the product of the alternatives, so count_pinyin_combinations
// has to bound it before this is called on a reference. No words give no lines.
std::vector<std::vector<std::string>> pinyin_combinations(const std::vector<std::string>& texts) {
    std::vector<std::vector<std::string>> lines;
    for (const std::string& text : texts) {
        if (text.find('|') == std::string::npos) {
            if (lines.empty()) lines.emplace_back();
            for (auto& line : lines) line.push_back(text);
            continue;
        }
        std::vector<std::vector<std::string>> collected;
        for (const std::string& alternative : alternatives_of(text)) {
            // No line exists yet when the first word is itself a polyphone, so each of its
            // readings opens a line of its own.
            if (lines.empty()) {
                collected.push_back({alternative});
                continue;
            }
            // The existing lines are copied once per alternative, which is why they are gathered
            // in a second list and not extended in place.
            for (const auto& line : lines) {
                collected.push_back(line);
                collected.back().push_back(alternative);
            }
        }
        lines = std::move(collected);
    }
    return lines;
}

// Only the first byte is looked at: outside ASCII means characters. The cast matters because plain
// char may be signed, and such a byte would then be negative and never reach 0x80.
bool pinyin_word_is_characters(const word_t& w) {
    return !w.word.empty() && static_cast<unsigned char>(w.word[0]) >= 0x80;
}

// Computes the number of lines pinyin_combinations would build, without building them. Stopping at
// the first product above `limit` also keeps the multiplication from running on towards overflow.
// Words with 2, 1 and 3 readings give 6; with a limit of 5 the third word ends the count and
// `product` holds 6 for the caller's log. No words give 0 and true.
bool count_pinyin_combinations(const std::vector<std::string>& texts, std::uint64_t limit, std::uint64_t& product) {
    product = texts.empty() ? 0 : 1;
    for (const std::string& text : texts) {
        std::uint64_t n = 1;
        if (text.find('|') != std::string::npos) n = alternatives_of(text).size();
        // A word of "|" alone has no alternative left; it still stands for one line slot.
        product *= n == 0 ? 1 : n;
        if (product > limit) return false;
    }
    return true;
}

// Asked anew at each step instead of being stored, so the reference, the audio and the evaluation
// meet on the same channel only while the session's parameters stay the same.
void* pron_evaluate_server_mode_pinyin::channel() const {
    if (is_tone_detection()) return m_base->get_asr_handle(pron_evaluate_server_base::ASR_PINYIN);
    return m_base->get_asr_handle(pron_evaluate_server_base::ASR_BASE);
}

// Made for each call because the channel and the frame offset can change between calls. It is
// given pointers to this object's dictionary and reference words, so use it at once and do not
// keep it.
sentence_evaluator pron_evaluate_server_mode_pinyin::evaluator() {
    sentence_eval_env env = utterance_eval_env(m_base, kClass, kSource, channel(), &m_word_type_dict, &m_ref_words,
                                               m_intake.frame_offset(asr_param.sample_rate));
    return sentence_evaluator(env);
}

// Exactly "true" turns it on; a missing key or any other spelling leaves it off. begin_session
// empties the parameters, so each session has to pass the key again with its reference.
bool pron_evaluate_server_mode_pinyin::is_tone_detection() const {
    auto it = m_dyn_params.find("f_tdet");
    return it != m_dyn_params.end() && it->second == "true";
}

// The neutral tone is left out on both sides: "ma5" stays "ma5" whatever `tone` is, and a `tone`
// of '5' changes nothing. carry_tone is the variant that includes it.
void pron_evaluate_server_mode_pinyin::unify_tones(std::string& text, char tone) {
    set_tones(text, tone, "1234");
}

bool pron_evaluate_server_mode_pinyin::has_user_pron(const std::vector<word_t>& words) const {
    for (const word_t& w : words)
        if (w.type == WORD_TYPE_USER_DEFINE_PRON) return true;
    return false;
}

// All words must be of the first word's kind, characters or pinyin; a mix is refused. An empty
// list is refused too, so preprocess_ch_words can read words[0] after this check.
bool pron_evaluate_server_mode_pinyin::reference_text_consistency_check(const std::vector<word_t>& words) const {
    if (words.empty()) return false;
    const bool first = pinyin_word_is_characters(words[0]);
    for (const word_t& w : words)
        if (pinyin_word_is_characters(w) != first) return false;
    return true;
}

// Leaves a syllable in each `word`, or several joined by "|" for a polyphone, and the text as
// given in `key`. Pinyin needs no more than the key. Characters go through w2p and the syllable
// conversion, and are accepted under tone detection only.
bool pron_evaluate_server_mode_pinyin::preprocess_ch_words(std::vector<word_t>& words) {
    static const char* const kName = "preprocess_ch_words";
    if (!reference_text_consistency_check(words)) {
        MODE_LOG(3, "%s failed, inconsistent reference text type", kName);
        return false;
    }
    const bool characters = pinyin_word_is_characters(words[0]);
    if (characters && !is_tone_detection()) {
        MODE_LOG(3, "%s failed, default pinyin mode don't support chinese", kName);
        return false;
    }
    // Has to come before any `word` is overwritten: process_word_reference_map later puts this
    // text back into the results.
    for (word_t& w : words) w.key = w.word;
    if (!characters) return true;
    // A user-defined pronunciation carries its syllable as the name of its first phone. The list
    // is emptied once the name has moved into `word`; set_reference_text runs process_w2p on the
    // words afterwards.
    const auto user_syllable = [](word_t& w) {
        if (!w.prons.empty() && !w.prons[0].phones.empty()) w.word = w.prons[0].phones[0].name;
        w.prons.clear();
    };
    // A lone user-defined word has its syllable already, so there is nothing to look up.
    if (words.size() == 1 && words[0].type == WORD_TYPE_USER_DEFINE_PRON) {
        user_syllable(words[0]);
        return true;
    }
    // The lookup works on bare texts, so types, keys and user pronunciations take no part in it
    // and `words` keeps its own entries if a conversion fails.
    std::vector<word_t> copy(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) copy[i].word = words[i].word;
    if (m_base->process_w2p(copy) == 0) {
        MODE_LOG(3, "%s failed, process w2p error!", kName);
        return false;
    }
    if (m_base->mono_convert2syll(copy) == 0) {
        MODE_LOG(3, "%s failed, process w2p error!", kName);
        return false;
    }
    // Syllables are copied back by index below. A conversion that split or joined words would hand
    // them to the wrong neighbours.
    if (copy.size() != words.size()) {
        MODE_LOG(3, "%s failed, size mismatch words size: %d words_w2p size: %d", kName,
                 static_cast<int>(words.size()), static_cast<int>(copy.size()));
        return false;
    }
    // One pronunciation gives its syllable, several give all their syllables joined, as in
    // "hao3|hao4", and a word without phones keeps its characters.
    for (word_t& c : copy) {
        const std::vector<std::string> names = first_phone_names(c);
        if (c.prons.size() == 1) {
            if (!names.empty()) c.word = names[0];
        } else if (c.prons.size() >= 2 && !names.empty()) {
            std::string joined;
            for (const std::string& n : names) joined += (joined.empty() ? "" : "|") + n;
            c.word = joined;
        }
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        word_t& w = words[i];
        // The user's own syllable wins over the one looked up for the same characters.
        if (w.type == WORD_TYPE_USER_DEFINE_PRON)
            user_syllable(w);
        else
            w.word = copy[i].word;
        w.type = WORD_TYPE_UNSET;
        MODE_LOG(0, "%s, after mono_convert2syll word: %s", kName, w.to_string().c_str());
    }
    return true;
}

// The new parameters replace the old ones whole: a key missing from `params` is off again, not
// inherited. The second finish_evaluation, inside the overload called here, finds nothing left to
// do.
int pron_evaluate_server_mode_pinyin::set_reference_text(const char* text, std::size_t len,
                                                         std::vector<std::string>* words,
                                                         std::map<std::string, std::string>& params) {
    finish_evaluation();  // with the settings of its own reference
    m_dyn_params = params;
    return set_reference_text(text, len, words);
}

// Returns 1 only after recognition has been started for the new reference. The checks run from
// cheap to costly: word count, conversion to syllables, number of reading combinations,
// pronunciations, then the channel set-up.
int pron_evaluate_server_mode_pinyin::set_reference_text(const char* text, std::size_t len,
                                                         std::vector<std::string>* words) {
    static const char* const kName = "set_reference_text";
    // The last evaluation takes its reference syllables from the reference this call
    // replaces.
    finish_evaluation();
    // Dropped before the first check, so each early return below leaves the session without a
    // usable reference, even when an earlier one had been accepted.
    m_reference_ready = false;
    const bool tone = is_tone_detection();
    if (m_base->preprocess_reference_text(text, len, m_ref_words, kPinyinModeId) == 0) {
        MODE_LOG(3, "%s::%s failed, text preprocess failed", kClass, kName);
        return 0;
    }
    int max_words = asr_param.sentence_max_words_num;
    // Tone detection can only tighten the general limit, never raise it.
    if (tone) max_words = std::min(max_words, asr_param.pinyin_max_tonedet_words_nums);
    if (!check_reference_tokens(m_ref_words, max_words, words, kSource)) return 0;
    // Must run before process_w2p below, which is then given syllables and not characters.
    if (!preprocess_ch_words(m_ref_words)) {
        MODE_LOG(3, "%s failed, preprocess_ch_words error", kName);
        set_error_code(EC_REFERENCE_PREPROCESS, true);
        return 0;
    }
    // Readings of polyphones multiply into adaptation lines and alignment candidates.
    std::vector<std::string> texts;
    for (const word_t& w : m_ref_words) texts.push_back(w.word);
    const int limit = asr_param.dyn_net_max_dyn_net_pron_num;
    std::uint64_t product = 0;
    // A negative limit is taken as 0, which refuses every non-empty reference; cast directly it
    // would become a huge number and let everything through.
    if (!count_pinyin_combinations(texts, limit < 0 ? 0 : static_cast<std::uint64_t>(limit), product)) {
        MODE_LOG(3, "%s failed, reference pron combination num: %llu too more than thresh: %d", kName,
                 static_cast<unsigned long long>(product), limit);
        set_error_code(EC_TOO_MANY_PRONS, true);
        return 0;
    }
    if (m_base->process_w2p(m_ref_words, kPinyinModeId) == 0) {
        MODE_LOG(3, "%s failed, process w2p error!", kName);
        return 0;
    }
    if (!check_pronounced_tokens(m_ref_words, m_word_type_dict, words, kSource)) return 0;
    // Replaced, not appended: a second reference in one session must not pile its
    // syllables (and their combinations) onto the first one's.
    m_ref_words_text = texts;
    void* ch = channel();
    if (tone) MODE_LOG(0, "pinyin mode use asr_pinyin_handle");
    // Without tone detection or a merged reference the channel recognises against the reference
    // net alone. process_pron_evalluate tests the same condition and then skips both the merging
    // of pieces and the forced alignment.
    if (!tone && !m_base->is_merge_reference()) {
        MODE_LOG(0, "do simple eval");
        if (!use_reference_net_only(*m_base, ch, m_ref_words, kSource, kName)) return 0;
        if (m_base->asr_start(ch) == 0) return 0;
        // Speech under way is counted again from the restart.
        m_intake.recognition_restarted();
        m_reference_ready = true;
        return 1;
    }
    MODE_LOG(0, "pinyin mode detect tone or fine eval");
    // With the big language model the recognised syllables can differ freely from the reference.
    // That is why the evaluation of these two cases may have to join pieces or fall back on a
    // forced alignment.
    if (!use_big_lm(*m_base, ch, kSource, kName)) return 0;
    if (asr_param.sentence_mode_dynlm_adapt) {
        std::string adapt_text;
        // Each combination of readings becomes a line of its own with spaces between syllables:
        // "ni3 hao3|hao4" is adapted as "ni3 hao3" and "ni3 hao4". The limit checked above bounds
        // the size of this text.
        for (const auto& line : pinyin_combinations(m_ref_words_text)) {
            if (!adapt_text.empty()) adapt_text += "\n";
            for (std::size_t k = 0; k < line.size(); ++k) adapt_text += (k == 0 ? "" : " ") + line[k];
        }
        MODE_LOG(0, "pinyin mode lmdyn txt: %s", adapt_text.c_str());
        // A failed adaptation is logged and recognition starts all the same, with the language
        // model not adapted to this text.
        if (m_base->dyn_lm_adapt_process(ch, adapt_text, asr_param.pinyin_mode_dynlm_adapt_coeff, true) == 0)
            MODE_LOG(2, "%s failed,call dyn_lm_adapt_process failed", kName);
    }
    MODE_LOG(0, "dyn_lm_adapt_process success");
    if (m_base->asr_start(ch) == 0) return 0;
    m_intake.recognition_restarted();
    m_reference_ready = true;
    return 1;
}

// Since the reference and the parameters are cleared here, both must be given again after each
// call. Its own state goes first, so a failing channel reset still leaves no words or results
// behind.
int pron_evaluate_server_mode_pinyin::begin_session() {
    // Nothing of the earlier session outlives this call, whether or not the channels reset.
    m_base->clear_eval_res(m_eval_res);
    m_word_type_dict.clear();
    m_ref_words_text.clear();
    m_ref_words.clear();
    m_align_words.clear();
    m_intake.reset();
    m_dyn_params.clear();
    m_update_flag = false;
    m_reference_ready = false;
    if (m_base->reset_asr_resource() == 0) {
        MODE_LOG(3, "%s failed, call reset_asr_resource failed", "begin_session");
        return 0;
    }
    m_base->reset_session_param();
    return m_base->reset_vad_online();
}

// Audio is only taken in and decoded here. Nothing is scored while it streams, so the step reached
// does not matter and the result is passed on as it is.
int pron_evaluate_server_mode_pinyin::process(const char* pcm, std::size_t bytes) {
    const intake_outcome out = m_intake.process(*m_base, channel(), asr_param.sentence_mode_input_audio_max_mtm,
                                                asr_param.sample_rate, pcm, bytes, kSource);
    return out.result;
}

// Scoring runs only when the intake reports that the last chunk was decoded. Any other outcome
// already carries the value to return, and m_eval_res is left alone.
int pron_evaluate_server_mode_pinyin::end_session() {
    void* ch = channel();
    if (is_tone_detection()) MODE_LOG(0, "pinyin mode use asr_pinyin_handle");
    const intake_outcome out = m_intake.end(*m_base, ch, kSource);
    if (out.step != intake_step::chunk_decoded) return out.result;
    return process_pron_evalluate();
}

// Reads the final recognition, repairs it where the mode allows, aligns it with the reference,
// settles polyphones and scores. What it leaves in m_eval_res is raw: scores are not scaled yet
// and `word` holds the heard syllable.
int pron_evaluate_server_mode_pinyin::process_pron_evalluate() {
    static const char* const kName = "process_pron_evalluate";
    MODE_LOG(0, "PronMode : Pinyin");
    // A rejected (or missing) reference leaves nothing to score against: its words may
    // be the rejected text's while the syllables and the channel's set-up are an earlier
    // one's.
    if (!m_reference_ready) {
        m_base->clear_eval_res(m_eval_res);
        return pron_evaluate_mode_no_reference(kSource, kName);
    }
    const long long duration = speech_intake::whole_second_ms(m_intake.m_wav_data.size(), asr_param.sample_rate);
    if (static_cast<float>(duration) > asr_param.sentence_mode_input_audio_max_mtm) {
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_AUDIO_TOO_LONG;
        MODE_LOG(3, "%s failed ,input audio too long", kName);
        return 0;
    }
    m_align_words.clear();
    void* ch = channel();
    if (is_tone_detection()) MODE_LOG(0, "pinyin mode use asr_pinyin_handle");
    std::vector<word_t> hyp;
    if (m_base->get_asr_decode_result(ch, hyp, true) == 0) {
        MODE_LOG(3, "%s failed ,get_asr_decode_result failed", kName);
        return 0;
    }
    const auto texts_of = [](const std::vector<word_t>& words) {
        std::vector<std::string> texts;
        for (const word_t& w : words) texts.push_back(w.word);
        return texts;
    };
    std::vector<std::string> refs, hyps;
    std::vector<int> tags;
    // Recognition against the reference net is used as it came.
    if (!is_tone_detection() && !m_base->is_merge_reference()) {
        MODE_LOG(0, "do simple eval");
    } else {
        MODE_LOG(0, "pinyin mode detecet tone or fine eval");
        // This first alignment is only a probe to see whether anything matched. `hyp` may be
        // changed below, so the columns that get scored are computed again afterwards.
        align_text(m_ref_words_text, texts_of(hyp), refs, hyps, tags);
        const auto matched = std::count(tags.begin(), tags.end(), static_cast<int>(WT_MATCH));
        // With no syllable matched, the recognised words are dropped and the reference itself is
        // aligned to the audio, which gives phones with times and scores to work on.
        if (hyp.empty() || matched == 0) {
            MODE_LOG(0, "pinyin mode with detect tone decode result is empty");
            bool polyphone = false;
            for (const word_t& w : m_ref_words) polyphone = polyphone || w.word.find('|') != std::string::npos;
            std::vector<word_t> aligned;
            int done = 0;
            if (!polyphone) {
                done = m_base->asr_force_align(ch, m_ref_words, aligned, nullptr, 0);
            } else {
                // set_reference_text bounded these combinations.
                std::vector<std::vector<word_t>> groups;
                // Each combination of readings is offered as a candidate group with its own
                // pronunciations, and a single aligned list comes back.
                for (const auto& line : pinyin_combinations(m_ref_words_text)) {
                    std::vector<word_t> group(line.size());
                    for (std::size_t k = 0; k < line.size(); ++k) group[k].word = line[k];
                    if (m_base->process_w2p(group, kPinyinModeId) == 0) {
                        MODE_LOG(3, "%s failed, process w2p error!", kName);
                        return 0;
                    }
                    groups.push_back(std::move(group));
                }
                done = m_base->asr_force_align(ch, groups, aligned, nullptr, 0);
            }
            if (done == 0) {
                MODE_LOG(3, "%s failed, call asr_force_align failed", kName);
                set_error_code(EC_GENERIC, false);
                return 0;
            }
            hyp = std::move(aligned);
        }
        // Joins pieces such as xi1 and ang1 into xiang before the alignment that counts. Left
        // apart they could not match the one reference syllable they spell.
        preprocess_hyp_res(m_ref_words, hyp);
    }
    // An empty recognition is reported through the error code, while the return value stays 1.
    if (hyp.empty()) {
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_NO_RECOGNITION_RESULT;
        MODE_LOG(3, "%s failed ,decode result is empty", kName);
        return 1;
    }
    align_text(m_ref_words_text, texts_of(hyp), refs, hyps, tags);
    if (is_tone_detection()) {
        // `j` is the index of the current reference word. It moves on at the foot of the loop for
        // a match, deletion or substitution but not for an insertion, which has no reference word;
        // otherwise the resolved reading would be stored in the wrong entry.
        std::size_t j = 0;
        for (std::size_t i = 0; i < tags.size() && i < refs.size() && i < hyps.size(); ++i) {
            if (tags[i] == WT_MATCH && refs[i].find('|') != std::string::npos) {
                // Picks one reading of a matched polyphone in three passes, each used only when
                // the ones before found nothing: the same text, the same syllable without its
                // tone, then full similarity by the loose comparer. For "hao3|hao4", heard "hao4"
                // gives "hao4", while heard "hao2" gives "hao3", the first whose letters agree.
                const std::vector<std::string> alternatives = alternatives_of(refs[i]);
                const std::string heard = hyps[i];
                const std::string heard_toneless = toneless(heard);
                std::string resolved;
                for (const std::string& a : alternatives)
                    if (resolved.empty() && a == heard) resolved = a;
                for (const std::string& a : alternatives)
                    if (resolved.empty() && toneless(a) == heard_toneless) resolved = a;
                const auto loose = yk_asr_txt_pron_eval::Chinese_Comparer::Instance()->CompPinyin();
                for (const std::string& a : alternatives)
                    if (resolved.empty() &&
                        std::abs(loose(a, heard) - yk_asr_txt_pron_eval::ED_Comparer::word_sim_level_0) < 1e-6f)
                        resolved = a;
                if (!resolved.empty()) {
                    MODE_LOG(0, "polyphone %s resolved to %s by %s", refs[i].c_str(), resolved.c_str(), heard.c_str());
                    // The column becomes the entry's key and later its `rword`, which
                    // process_similar_prons compares with the heard syllable; a text still holding
                    // "|" would never equal it. The key in m_ref_words keeps the text as given.
                    refs[i] = resolved;
                    if (j < m_ref_words_text.size()) m_ref_words_text[j] = resolved;
                    if (j < m_ref_words.size()) m_ref_words[j].word = resolved;
                }
            }
            if (tags[i] == WT_MATCH || tags[i] == WT_DELETE || tags[i] == WT_SUBSTITUTE) ++j;
        }
    }
    // After a failed scoring the record is emptied, so finish_evaluation returns early and
    // get_result lends the empty result.
    if (!simple_pron_evalluate(refs, hyps, tags, hyp)) {
        MODE_LOG(2, "%s failed", kName);
        m_base->clear_eval_res(m_eval_res);
    }
    // Marks the record as raw. The finishing steps rewrite words and scale scores, so they must
    // run once per evaluation.
    m_update_flag = true;
    return 1;
}

// Fills three parallel columns: reference text, recognised text and tag. Under tone detection the
// loose comparer is used, so a match may still differ in its text, for example in tone. Later
// steps compare `word` with `key` to find such cases. Otherwise the strict comparer decides.
bool pron_evaluate_server_mode_pinyin::align_text(const std::vector<std::string>& ref,
                                                  const std::vector<std::string>& hyp, std::vector<std::string>& refs,
                                                  std::vector<std::string>& hyps, std::vector<int>& tags) {
    auto* comparer = yk_asr_txt_pron_eval::Chinese_Comparer::Instance();
    const auto comp = is_tone_detection() ? comparer->CompPinyin() : comparer->CompPinyinStrict();
    std::vector<yk_asr_txt_pron_eval::MatchStatus> statuses;
    refs.clear();
    hyps.clear();
    yk_asr_txt_pron_eval::EditDistance::Instance()->Process2(ref, hyp, &refs, &hyps, &statuses, comp);
    tags.assign(statuses.size(), WT_MATCH);
    bool ok = true;
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        tags[i] = match_status_to_tag(statuses[i]);
        if (tags[i] == k_unclassified_match_tag) ok = false;
    }
    if (!ok) MODE_LOG(3, "%s::%s failed ,unknow edit distance result tag", kClass, "align_text");
    return ok;
}

// Columns become entries, entries receive the recognised phones, the engine adjusts the scores,
// and the record is built. The adjustment must sit between the last two: before align_result the
// entries have no phones, and after process_score the record is already computed.
bool pron_evaluate_server_mode_pinyin::simple_pron_evalluate(std::vector<std::string>& refs,
                                                             std::vector<std::string>& hyps, std::vector<int>& tags,
                                                             const std::vector<word_t>& hyp) {
    MODE_LOG(0, "pinyin process simple pron evalluation");
    if (!set_align_reference(refs, hyps, tags, m_align_words)) return false;
    if (!align_result(hyp, m_align_words, false)) {
        MODE_LOG(3, "%s failed, call align_result failed", "simple_pron_evalluate");
        return false;
    }
    process_special_list_rescore(m_align_words);
    return process_score(m_align_words);
}

// In these entries `word` is what was heard and `key` is the expected syllable. In m_ref_words, by
// contrast, `word` is the expected syllable and `key` the text as given. An empty alignment
// returns false.
bool pron_evaluate_server_mode_pinyin::set_align_reference(std::vector<std::string>& refs,
                                                           std::vector<std::string>& hyps, std::vector<int>& tags,
                                                           std::vector<word_t>& list) {
    if (refs.size() != tags.size() || hyps.size() != tags.size()) {
        YK_LOG(3, "%s::%s failed invalid input param: %u %u,", kClass, "set_align_reference",
               static_cast<unsigned>(tags.size()), static_cast<unsigned>(refs.size()));
        return false;
    }
    list.clear();
    for (std::size_t i = 0; i < tags.size(); ++i) {
        word_t w;
        w.word = hyps[i];
        w.key = refs[i];
        w.type = tags[i];
        list.push_back(std::move(w));
    }
    return !list.empty();
}

bool pron_evaluate_server_mode_pinyin::set_align_reference(std::vector<std::string>& texts, std::vector<word_t>& list) {
    return evaluator().set_align_reference(texts, list);
}

bool pron_evaluate_server_mode_pinyin::matchs_to_reference(std::vector<std::string>& refs,
                                                           std::vector<std::string>& hyps, std::vector<int>& tags,
                                                           std::vector<std::string>& sequence, bool keep_deleted) {
    return evaluator().matchs_to_reference(refs, hyps, tags, sequence, keep_deleted);
}

bool pron_evaluate_server_mode_pinyin::revise_matchs(std::vector<std::string>& refs, std::vector<std::string>& hyps,
                                                     std::vector<int>& tags, bool& changed) {
    return evaluator().revise_matchs(refs, hyps, tags, changed);
}

// Hands the recognised words' phones to the entries in order. `force` is for a forced alignment,
// where a known reference word has audio even if it was tagged deleted: deletions and insertions
// then become matches. The scoring path here passes false.
bool pron_evaluate_server_mode_pinyin::align_result(const std::vector<word_t>& hyp, std::vector<word_t>& list,
                                                    bool force) {
    static const char* const kName = "align_result";
    for (const word_t& h : hyp) {
        if (!has_one_pron(h)) {
            MODE_LOG(3, "%s failed, hyp word pron : %s  invalid ", kName, h.to_string().c_str());
            return false;
        }
    }
    // Counts the entries that will take a recognised word, by the same rule as the switch below,
    // so the two must be changed together. Three matches, an insertion and an unforced deletion
    // need 4 words. The equality check afterwards is what keeps hyp[j++] within range.
    std::size_t consuming = 0;
    for (const word_t& e : list)
        if (e.type != WT_DELETE || (force && word_type(e.key) != WORD_TYPE_OOV)) ++consuming;
    for (const word_t& e : list) MODE_LOG(0, "AlignResult: AlignRef:%s   %d ", e.word.c_str(), e.type);
    for (const word_t& h : hyp) MODE_LOG(0, "AlignResult: Hypres: %s   %d ", h.word.c_str(), h.type);
    if (consuming != hyp.size()) {
        MODE_LOG(3, "%s failed, align word size: %u != decoder output words size: %u", kName,
                 static_cast<unsigned>(consuming), static_cast<unsigned>(hyp.size()));
        return false;
    }
    const bool tone = is_tone_detection();
    std::size_t j = 0;
    for (word_t& e : list) {
        const bool oov = word_type(e.key) == WORD_TYPE_OOV;
        switch (e.type) {
            case WT_MATCH: {
                const word_t& h = hyp[j++];
                // A match whose heard and expected texts differ gets a marker with the heard
                // syllable in front of its phones. Words joined by preprocess_hyp_res begin with a
                // marker already and are not marked twice.
                if (tone && e.word != e.key && !is_marker(h.prons[0].phones[0].name)) {
                    pron_t marked;
                    phone_t marker;
                    marker.name = "#" + e.word + "#";
                    marked.phones.push_back(marker);
                    marked.phones.insert(marked.phones.end(), h.prons[0].phones.begin(), h.prons[0].phones.end());
                    e.prons.assign(1, std::move(marked));
                } else {
                    e.prons = h.prons;
                }
                break;
            }
            case WT_INSERT:
                e.prons = hyp[j++].prons;
                if (force) e.type = WT_MATCH;
                break;
            case WT_SUBSTITUTE:
                // Only the tag changes for a word outside the vocabulary. Its recognised word is
                // still taken on the next line, so `j` stays in step.
                if (oov) e.type = WT_OOV;
                e.prons = hyp[j++].prons;
                break;
            case WT_DELETE:
                if (force && !oov) {
                    e.type = WT_MATCH;
                    e.prons = hyp[j++].prons;
                } else if (oov) {
                    // No recognised word is taken here, which agrees with the count made above.
                    e.type = WT_OOV;
                }
                break;
            default:
                break;
        }
    }
    return true;
}

void pron_evaluate_server_mode_pinyin::process_special_list_rescore(std::vector<word_t>& words) {
    m_base->process_score_optimization(words, kPinyinModeId);
}

// Looks up the exact text; one that is not in the dictionary counts as WORD_TYPE_NULL, not as out
// of vocabulary.
int pron_evaluate_server_mode_pinyin::word_type(const std::string& text) const {
    auto it = m_word_type_dict.find(text);
    return it == m_word_type_dict.end() ? WORD_TYPE_NULL : it->second;
}

float pron_evaluate_server_mode_pinyin::score_age_scale(float max_value, float min_value) const {
    sentence_eval_env env = mode_eval_env(m_base, kClass, kSource);
    env.score_coefficient = m_base->m_score_coefficient;
    return sentence_evaluator(env).score_age_scale(max_value, min_value);
}

float pron_evaluate_server_mode_pinyin::score_normalize(float x, float weight) {
    return sentence_evaluator::score_normalize(x, weight);
}

// The order matters: word scores fill the record, padding adjusts its times, and fluency is
// computed from the padded record. A failure in the first or last of these sets the generic error
// code and returns false.
bool pron_evaluate_server_mode_pinyin::process_score(std::vector<word_t>& list) {
    static const char* const kName = "process_score";
    m_base->clear_eval_res(m_eval_res);
    const float weight = score_age_scale(asr_param.score_pinyin_normalize_max_w, asr_param.score_pinyin_normalize_min_w);
    if (!compute_word_score(list, m_eval_res, m_intake.frame_offset(asr_param.sample_rate), weight)) {
        MODE_LOG(3, "%s failed, call compute_word_score failed", kName);
        set_error_code(EC_GENERIC, false);
        return false;
    }
    m_base->time_padding(m_eval_res, asr_param.nn_time_padding_btm);
    if (m_base->fluency_process_sentence(m_eval_res, asr_param.fluency_score_word_coefficient,
                                         asr_param.fluency_score_sent_silence_penalty,
                                         asr_param.fluency_score_sent_silence_min_mtm) == 0) {
        MODE_LOG(3, "%s failed, call fluency_process_sentence failed", kName);
        set_error_code(EC_GENERIC, false);
        return false;
    }
    for (YK_ASR_PronEval_Word& w : m_eval_res.words) {
        // Done after scoring, and before the next line tests the tag, so a matched word of this
        // type keeps its phones and accuracy although it is reported as WT_OOV.
        if (word_type(w.word) == WORD_TYPE_OOV_G2P) w.tag = WT_OOV;
        if (w.tag == WT_INSERT || w.tag == WT_DELETE || w.tag == WT_SUBSTITUTE) w.phones.clear();
    }
    return true;
}

// A word's accuracy is the mean of its phones, capped at 1. The record's accuracy is the mean over
// all phones of matched words, so long syllables weigh more. Phones of 0.8 and 0.6 in one word and
// 0.9 in another give words of 0.7 and 0.9, and a record of about 0.77.
bool pron_evaluate_server_mode_pinyin::compute_word_score(std::vector<word_t>& list, YKASR_PronEvalRes& record,
                                                          std::size_t frame_offset, float weight) {
    static const char* const kName = "compute_word_score";
    // Stays at -1 when no matched phone was scored, which keeps that case apart from a true score
    // of 0.
    record.pron_accuracy = -1.0f;
    double total = 0.0;
    std::size_t total_phones = 0, matched = 0;
    // Frames last 10 ms and count from the recognition's start, so the offset is added first:
    // offset 120 and frame 35 give 1550 ms. The sum is made in long long before it is narrowed.
    const auto ms = [frame_offset](int frame) {
        return static_cast<std::int32_t>((static_cast<long long>(frame_offset) + frame) * 10);
    };
    const float tone_coeff = asr_param.score_optimization_pinyin_mode_ch_sim_tone_coeff;
    for (word_t& e : list) {
        MODE_LOG(0, "Word: %s  tag: %s", e.to_string().c_str(), match_tag_to_cstr(e.type));
        YK_ASR_PronEval_Word word;
        word.word = e.word;
        word.rword = e.key;
        word.tag = static_cast<YK_ASR_PronEval_WordTag>(e.type);
        if (e.type == WT_MATCH || e.type == WT_SUBSTITUTE || e.type == WT_INSERT) {
            if (!has_one_pron(e)) {
                MODE_LOG(3, "%s failed, hyp word pron : %s  empty ", kName, e.to_string().c_str());
                return false;
            }
            const std::vector<phone_t>& phones = e.prons[0].phones;
            // A leading marker has no frames of its own, so the word begins at the first phone
            // behind it.
            const phone_t& first = is_marker(phones[0].name) && phones.size() >= 2 ? phones[1] : phones[0];
            word.mbtm = ms(first.begin_frame);
            word.metm = ms(phones.back().end_frame);
            // An insertion has no reference word. It is shown as "*" but keeps the times of the
            // audio it was heard in.
            if (e.type == WT_INSERT) word.word = "*";
            if (e.type == WT_MATCH) {
                float sum = 0.0f;
                std::size_t scored = 0;
                for (const phone_t& p : phones) {
                    YK_ASR_PronEval_Phone phone;
                    phone.phone = p.name;
                    // Markers are passed on to the result by name only. They are not counted in
                    // `scored`, or they would pull the word's mean down.
                    if (is_marker(p.name)) {
                        word.phones.push_back(std::move(phone));
                        continue;
                    }
                    const float average = sentence_evaluator::phone_frame_average(p);
                    MODE_LOG(0, "Phone: %d %s %d conf_sum: %.4f conf_frame_avage:%.4f", p.begin_frame, p.name.c_str(),
                             p.end_frame, p.score, average);
                    phone.mbtm = ms(p.begin_frame);
                    phone.metm = ms(p.end_frame);
                    phone.pron_accuracy = score_normalize(average, weight);
                    // A match accepted despite a differing text is scaled by the coefficient: with
                    // 0.5, a phone of 0.8 counts 0.4. The scaled value goes into both the word's
                    // and the record's mean.
                    if (e.word != e.key) phone.pron_accuracy *= tone_coeff;
                    phone.tag = WT_MATCH;
                    sum += phone.pron_accuracy;
                    total += phone.pron_accuracy;
                    ++scored;
                    word.phones.push_back(std::move(phone));
                }
                const float base_score = scored > 0 ? sum / static_cast<float>(scored) : 0.0f;
                MODE_LOG(0, "Word Score: base: %.3f   normalize: %.3f", base_score, base_score);
                word.pron_accuracy = base_score > 1.0f ? 1.0f : base_score;
                total_phones += scored;
                ++matched;
            }
        }
        record.words.push_back(std::move(word));
    }
    if (matched > 0 && total_phones > 0) record.pron_accuracy = static_cast<float>(total / static_cast<double>(total_phones));
    return true;
}

// Gives each matched word's phones two names, `phone` for what was heard and `rphone` for what was
// expected. It needs `word` to hold the heard syllable still, so it has to run before
// process_word_reference_map.
bool pron_evaluate_server_mode_pinyin::process_similar_prons(YKASR_PronEvalRes& record) {
    static const char* const kName = "process_similar_prons";
    if (!is_tone_detection()) return true;
    for (YK_ASR_PronEval_Word& w : record.words) {
        if (w.tag != WT_MATCH) continue;
        const std::string& heard = w.word;
        const std::string& expected = w.rword;
        if (heard == expected) {
            for (YK_ASR_PronEval_Phone& p : w.phones) p.rphone = p.phone;
            continue;
        }
        // Only the tone differs, so the heard phones are right apart from their tone digit. Heard
        // "ma3" for "ma1" turns a phone "a3" into `rphone` "a1", while a name without a digit is
        // the same in both.
        if (toneless(heard) == toneless(expected)) {
            for (YK_ASR_PronEval_Phone& p : w.phones) {
                p.rphone = p.phone;
                carry_tone(p.rphone, last_char(expected));
            }
            continue;
        }
        // For a different syllable the expected one is spelled into phones through w2p and the
        // mono conversion. If that fails, only this word is left as it was and the loop goes on.
        std::vector<word_t> ref(1);
        ref[0].word = expected;
        if (m_base->process_w2p(ref, kPinyinModeId) == 0 || ref.empty() || m_base->mono_convert(ref) == 0) {
            MODE_LOG(3, "%s failed, process w2p error!", kName);
            continue;
        }
        const char tone = last_char(heard);
        const std::vector<phone_t> none;
        const std::vector<phone_t>& r = ref[0].prons.empty() ? none : ref[0].prons[0].phones;
        std::vector<YK_ASR_PronEval_Phone>& p = w.phones;
        MODE_LOG(0, "%s, ref size:%d res size: %d", kName, static_cast<int>(r.size()), static_cast<int>(p.size()));
        if (r.empty() || p.empty()) continue;
        // Both names come from the expected syllable, and `phone` then takes the heard tone; times
        // and scores stay. When the sizes differ and neither side has exactly one phone, no case
        // applies and the phones are left unchanged.
        if (r.size() == p.size()) {
            for (std::size_t k = 0; k < r.size(); ++k) {
                p[k].phone = r[k].name;
                p[k].rphone = r[k].name;
                carry_tone(p[k].phone, tone);
            }
            MODE_LOG(0, "similar_prons case 1, size equal");
        } else if (r.size() == 1) {
            // Several heard phones shrink to the one expected: it starts where the first began,
            // ends where the last ended and takes their mean accuracy, so 0.6 and 0.8 give 0.7.
            YK_ASR_PronEval_Phone one = p.front();
            float sum = 0.0f;
            for (const YK_ASR_PronEval_Phone& q : p) sum += q.pron_accuracy;
            one.phone = r[0].name;
            one.rphone = r[0].name;
            one.pron_accuracy = sum / static_cast<float>(p.size());
            one.metm = p.back().metm;
            carry_tone(one.phone, tone);
            p.assign(1, std::move(one));
            MODE_LOG(0, "similar_prons case 2, ref equal 1");
        } else if (p.size() == 1) {
            const YK_ASR_PronEval_Phone single = p.front();
            // One heard phone is cut into equal time slices, one per expected phone, each with the
            // full accuracy. The division rounds down, so the last slice runs to the original end:
            // 100 to 200 ms in three parts gives 100-133, 133-166 and 166-200.
            const std::int32_t slice = (single.metm - single.mbtm) / static_cast<std::int32_t>(r.size());
            std::vector<YK_ASR_PronEval_Phone> copies;
            for (std::size_t k = 0; k < r.size(); ++k) {
                YK_ASR_PronEval_Phone c = single;
                c.phone = r[k].name;
                c.rphone = r[k].name;
                c.mbtm = single.mbtm + static_cast<std::int32_t>(k) * slice;
                c.metm = k + 1 == r.size() ? single.metm : c.mbtm + slice;
                carry_tone(c.phone, tone);
                copies.push_back(std::move(c));
            }
            p = std::move(copies);
            MODE_LOG(0, "similar_prons case 3, res equal 1");
        }
    }
    return true;
}

// Puts the reference text as given, characters included, back into `word`, while `rword` keeps the
// expected syllable. It overwrites the heard syllable, so steps that need that one must come
// earlier.
void pron_evaluate_server_mode_pinyin::process_word_reference_map(YKASR_PronEvalRes& record) {
    static const char* const kName = "process_word_reference_map";
    std::size_t valid = 0;
    for (const YK_ASR_PronEval_Word& w : record.words)
        if (w.tag != WT_INSERT) ++valid;
    // The loop below walks m_ref_words with `j`, so there must be one entry for each non-inserted
    // word. On a mismatch the record is left unmapped.
    if (valid != m_ref_words.size()) {
        MODE_LOG(3, "%s failed, result valid word num %d != reference word num:%u", kName, static_cast<int>(valid),
                 static_cast<unsigned>(m_ref_words.size()));
        return;
    }
    std::size_t j = 0;
    for (YK_ASR_PronEval_Word& w : record.words) {
        if (w.tag == WT_INSERT)
            w.rword = w.word;
        else if (w.tag == WT_MATCH || w.tag == WT_DELETE || w.tag == WT_SUBSTITUTE || w.tag == WT_OOV)
            w.word = m_ref_words[j++].key;
    }
}

void pron_evaluate_server_mode_pinyin::process_completion(YKASR_PronEvalRes& record) {
    sentence_evaluator::process_completion(record);
}

void pron_evaluate_server_mode_pinyin::process_mono_convert(YKASR_PronEvalRes& record) { m_base->mono_convert(record); }

// Turns the raw record into the one to be shown. It is put off until the result is asked for or
// the reference is about to be replaced, because it still reads m_ref_words and the parameters of
// the evaluated reference. An empty or already finished record is left alone, so repeated calls do
// not scale scores twice.
void pron_evaluate_server_mode_pinyin::finish_evaluation() {
    if (m_eval_res.words.empty() || !m_update_flag) return;
    m_update_flag = false;
    m_eval_res.sentence_id = -1;
    m_eval_res.reftext_id = -1;
    process_completion(m_eval_res);
    process_mono_convert(m_eval_res);
    process_similar_prons(m_eval_res);
    process_word_reference_map(m_eval_res);
    sentence_evaluator::finish_scaling(m_eval_res, asr_param.score_scale);
    // Expected syllables are reported only under tone detection. The clearing comes last because
    // the mapping step above writes `rword` too.
    if (!is_tone_detection())
        for (YK_ASR_PronEval_Word& w : m_eval_res.words) w.rword.clear();
}

// Lends a pointer into this object, not a copy: the next reference, evaluation or begin_session
// may change what it shows. There is one record in each case; without words it is the empty
// result. Either pointer may be null.
int pron_evaluate_server_mode_pinyin::get_result(const YKASR_PronEvalRes** records, std::size_t* count) {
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

namespace yk_asr_pronunciation_evaluate {

// Repairs recognitions that split a syllable. If the reference words are found in order at word
// starts, nothing changes. Otherwise the toneless texts are joined without spaces and each
// reference word is looked for across word borders: xi1 ang1 joins to "xiang" and becomes one word
// for a reference xiang1. Recognised words that fit no reference word are kept in their order.
bool pron_evaluate_server_mode_pinyin::preprocess_hyp_res(const std::vector<word_t>& refs, std::vector<word_t>& hyp) {
    static const char* const kName = "preprocess_hyp_res";
    if (hyp.empty()) return true;
    std::vector<std::string> ref_tl, hyp_tl;
    for (const word_t& r : refs) ref_tl.push_back(toneless(r.word));
    for (const word_t& h : hyp) hyp_tl.push_back(toneless(h.word));

    // Valid when each reference syllable starts a recognised one, in order. The search
    // goes on from the end of each match, so no recognised word serves twice.
    std::string line;
    // Offsets where a recognised syllable begins; "ni hao" gives 0 and 3. They rule out a hit in
    // the middle of a syllable, and the spaces keep a hit from spanning two.
    std::set<std::size_t> starts;
    for (std::size_t i = 0; i < hyp_tl.size(); ++i) {
        if (i > 0) line += ' ';
        starts.insert(line.size());
        line += hyp_tl[i];
    }
    bool valid = true;
    std::size_t pos = 0;
    for (const std::string& r : ref_tl) {
        const std::size_t at = line.find(r, pos);
        if (at == std::string::npos || starts.count(at) == 0) {
            valid = false;
            break;
        }
        pos = at + r.size();
    }
    if (valid) {
        MODE_LOG(0, "%s, get valid hyps, do not need to optimize hyps", kName);
        return true;
    }

    std::string joined;
    // owner[b] is the index of the recognised word that byte b of `joined` came from: for xi1 ang1
    // it is 0 0 1 1 1. It turns a text hit back into a range of words.
    std::vector<std::size_t> owner;
    starts.clear();
    for (std::size_t i = 0; i < hyp_tl.size(); ++i) {
        starts.insert(joined.size());
        joined += hyp_tl[i];
        owner.insert(owner.end(), hyp_tl[i].size(), i);
    }
    // Digits only: nothing to spell a reference with, keep the recognition as it is.
    if (joined.empty()) return true;
    std::vector<word_t> merged;
    std::size_t next = 0;
    pos = 0;
    for (std::size_t k = 0; k < refs.size(); ++k) {
        const std::string& r = ref_tl[k];
        if (r.empty()) continue;
        const std::size_t at = joined.find(r, pos);
        // A reference word that is not found, or found inside a syllable, is passed over without
        // moving `pos`. The recognised words it would have covered are copied later, before the
        // next hit or by the last loop.
        if (at == std::string::npos || starts.count(at) == 0) continue;
        // The pieces must spell the reference word whole: xi1 ang1 spell xiang, not xian.
        const std::size_t end = at + r.size();
        if (end != joined.size() && starts.count(end) == 0) continue;
        const std::size_t first = owner[at];
        const std::size_t last = owner[at + r.size() - 1];
        // Words between the previous hit and this one belong to no reference word and go over
        // unchanged, which keeps the time order.
        for (std::size_t i = next; i < first; ++i) merged.push_back(hyp[i]);
        word_t copy = hyp[first];
        // A hit within one recognised word keeps that word exactly as heard; only a real join is
        // rebuilt.
        if (first != last) {
            // The letters come from the reference and the tone from the audio: xi1 ang4 for a
            // reference xiang1 becomes "xiang4", so a wrong tone still shows.
            copy.word = refs[k].word;
            // The last piece's tone is the one heard, the neutral one included.
            carry_tone(copy.word, last_char(hyp[last].word));
            std::vector<phone_t> phones;
            // Each piece's phones follow a marker with its own syllable, as in #xi1#, its phones,
            // #ang1#, its phones. The result can thus show what was heard, and the leading marker
            // tells align_result not to add another.
            for (std::size_t i = first; i <= last; ++i) {
                phone_t marker;
                marker.name = "#" + hyp[i].word + "#";
                phones.push_back(marker);
                if (!hyp[i].prons.empty())
                    phones.insert(phones.end(), hyp[i].prons[0].phones.begin(), hyp[i].prons[0].phones.end());
            }
            // The first piece may have come without a pronunciation, and the next line writes to
            // prons[0].
            if (copy.prons.empty()) copy.prons.emplace_back();
            copy.prons[0].phones = std::move(phones);
            MODE_LOG(0, "%s, merge hyps %zu-%zu into %s", kName, first, last, copy.word.c_str());
        }
        merged.push_back(std::move(copy));
        pos = at + r.size();
        next = last + 1;
    }
    // Copies what follows the last hit. The bound is the last recognised word with anything
    // besides digits, since words of digits alone have no bytes in `owner`.
    for (std::size_t i = next; i <= owner.back(); ++i) merged.push_back(hyp[i]);
    hyp = std::move(merged);
    return true;
}

}  // namespace yk_asr_pronunciation_evaluate
