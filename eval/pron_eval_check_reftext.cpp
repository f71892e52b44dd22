/*
 * Decides whether a reference text can be evaluated by sending it through a chain of checks that
 * stops at the first to fail: mode, encoding, tokenising, limits, presence of words, invalid
 * tokens and pronunciation look-up. Two endings are kept apart: a verdict returns 1 with the
 * record's tag, while a step that could not do its work returns 0 and leaves the caller's pointer
 * alone. The record is a member reused by the next check. Its word list must match the looked-up
 * words index for index, or out-of-vocabulary tags land on the wrong entry.
 */
#include "eval/pron_eval_check_reftext.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "base/logger.h"
#include "base/str_util.h"
#include "eval/error_code.h"
#include "eval/modes/mode_table.h"
#include "eval/modes/mode_util.h"
#include "eval/modes/pron_evaluate_server_mode_dialogue_en.h"
#include "eval/modes/pron_evaluate_server_mode_pinyin.h"
#include "eval/modes/word_type.h"
#include "eval/pron_eval_param.h"
#include "eval/pron_evaluate_server_base.h"

namespace yk_asr_pronunciation_evaluate {

namespace {
constexpr const char* kSource = "src/pron_eval_check_reftext";
constexpr const char* kCheck = "check_reference_text";
// Same value as WORD_TYPE_OOV. Invalid tokens and words without a pronunciation both carry it, so
// one comparison serves the pass after tokenising and the one after the look-up.
constexpr int kOovWordType = 1033;
constexpr int kOovTag = 3;

// Replaces every placeholder by the words of its alternatives, in order; false when there
// was none.
bool expand_placeholders(std::vector<word_t>& words) {
    // Leaves before anything is moved, so a list without placeholders stays as it was.
    if (std::none_of(words.begin(), words.end(),
                     [](const word_t& w) { return w.type == WORD_TYPE_CANDIDATE_GROUP; }))
        return false;
    std::vector<word_t> out;
    for (word_t& w : words) {
        if (w.type != WORD_TYPE_CANDIDATE_GROUP) {
            // Moving empties the source entry, which does no harm because `words` is replaced as a
            // whole at the end.
            out.push_back(std::move(w));
            continue;
        }
        // Each phone of an alternative holds a whole word in its name here. A placeholder with
        // alternatives of two phones and one phone becomes three plain words in its place, and one
        // without phones disappears.
        for (const pron_t& alternative : w.prons) {
            for (const phone_t& said : alternative.phones) {
                word_t plain;
                plain.word = said.name;
                plain.key = w.key;
                out.push_back(std::move(plain));
            }
        }
    }
    words = std::move(out);
    return true;
}

// Pinyin with tone detection takes at most "pinyin.max_tonedet_words_nums" words: true
// when a reference has more.
bool over_tone_detection_limit(const std::vector<std::vector<word_t>>& references) {
    // The smaller setting wins, so a tone-detection limit above the sentence limit cannot raise
    // it; the defaults 15 and 4 give 4.
    const int limit = std::min(asr_param.sentence_max_words_num,
                               asr_param.pinyin_max_tonedet_words_nums);
    for (const auto& ref : references)
        if (ref.size() > word_limit(limit)) return true;
    return false;
}

// References that hold a word: the sentences a paragraph or multi-sentence mode keeps.
std::size_t sentence_count(const std::vector<std::vector<word_t>>& references) {
    // References of 5, 0 and 2 words count as 2, so an empty piece between separators uses up none
    // of the sentence allowance.
    return static_cast<std::size_t>(std::count_if(references.begin(), references.end(),
                                                  [](const auto& r) { return !r.empty(); }));
}
}  // namespace

// A macro rather than a function, so that __FUNCTION__ and __LINE__ expand at the place that logs.
#define CHECK_LOG(level, ...) YK_RICH_LOG(level, kSource, __FUNCTION__, __LINE__, __VA_ARGS__)

pron_eval_check_reftext::pron_eval_check_reftext(pron_evaluate_server_base* base) : m_base(base) {}

// Each return of 1 passes through here, which sets the tag and the caller's pointer together.
// Words listed so far stay in the record: verdicts 1, 2 and 4 come before any is added and so
// carry an empty list, verdict 3 a list with the tagged words.
int pron_eval_check_reftext::verdict(int tag, const YK_ASR_PronEval_CheckRes** out) {
    m_check_res.tag = tag;
    *out = &m_check_res;
    return 1;
}

int pron_eval_check_reftext::check_reference_text(const char* text, std::size_t len, int lang,
                                                  int mode, const YK_ASR_PronEval_CheckRes** out) {
    // Cleared ahead of every exit, so a check that ends early cannot show the words of the
    // previous one. The tag is rewritten only by a verdict, so after a return of 0 it still
    // belongs to an earlier check.
    m_check_res.words.clear();
    // Tested before the text is looked at, so free talk passes even with a null or badly encoded
    // text.
    if (mode == 5) {
        CHECK_LOG(0, "%s, freetalk mode do not need reftxt", kCheck);
        return verdict(0, out);
    }
    if (!check_evaluation_mode(lang, mode)) {
        CHECK_LOG(3, "%s failed, function not support wrong pron_mode", kCheck);
        return 0;
    }
    // A null pointer must not reach the string constructor with a length; it becomes the empty
    // text, which passes the encoding check and goes on to the tokeniser.
    const std::string reference = text == nullptr ? std::string() : std::string(text, len);
    if (!check_reftxt_encoding(reference)) {
        CHECK_LOG(3, "%s failed, input %s check_reftxt_encoding failed", kCheck, reference.c_str());
        // Bad encoding is an answer about the text and therefore a verdict, unlike a tokenising
        // failure below, which returns 0.
        return verdict(1, out);
    }
    CHECK_LOG(0, "%s, reftxt check_reftxt_encoding success", kCheck);

    std::vector<std::vector<word_t>> references;
    if (!check_preprocess_reftxt(reference, mode, references)) {
        CHECK_LOG(3, "%s failed, check_preprocess_reftxt failed", kCheck);
        return 0;
    }
    if (mode == 4 && lang == 1 && sentence_count(references) > 1) {
        // As the paragraph mode itself refuses them.
        CHECK_LOG(3, "%s failed, chinese proneval do not support multi refs", kCheck);
        set_error_code(EC_REFERENCE_PREPROCESS, true);
        return 0;
    }
    // Used twice: for the tighter word limit just below, and later to decide whether characters
    // are accepted at all.
    const bool tone_detection = mode == 8 && asks_tone_detection(reference);
    CHECK_LOG(0, "%s, check reftext word limit pron mode: %d", kCheck, mode);
    if (check_word_limit(references, mode) == 0 ||
        (tone_detection && over_tone_detection_limit(references))) {
        CHECK_LOG(3, "%s, test the word num limit of different evaluation modes failed", kCheck);
        return verdict(4, out);
    }

    // The limits above apply to single references, so they had to be tested before this step,
    // which joins all words into one list and loses the sentence boundaries.
    std::vector<word_t> words;
    for (const auto& ref : references) words.insert(words.end(), ref.begin(), ref.end());
    // A text of no words exceeds no word limit and so gets this far. Past this point the list has
    // a first element, which the pinyin branch relies on.
    if (words.empty()) {
        CHECK_LOG(3, "%s, check_preprocess_reftxt did not get valid input", kCheck);
        return verdict(2, out);
    }
    CHECK_LOG(0, "%s, test the word num limit of different evaluation modes success", kCheck);

    // First pass, over what the tokeniser itself marked. The loop runs to the end before the
    // verdict, so the record lists every word and tags each bad one, not just the first.
    bool any_oov = false;
    for (const word_t& w : words) {
        YK_ASR_PronEval_CheckWord check_word;
        check_word.word = w.word;
        if (w.type == kOovWordType) {
            check_word.tag = kOovTag;
            any_oov = true;
            CHECK_LOG(0, "%s, reftxt preprocess_reference_text find invalid input: %s tag: %d",
                      kCheck, w.word.c_str(), kOovTag);
        }
        m_check_res.words.push_back(check_word);
    }
    if (any_oov) {
        CHECK_LOG(3, "%s, reftxt preprocess_reference_text failed", kCheck);
        return verdict(3, out);
    }
    CHECK_LOG(0, "%s, reftxt preprocess_reference_text success", kCheck);

    // Filled by the user-defined word step and handed to the restoring step after the look-up.
    // Where the first is skipped, `substituted` stays false and the second does nothing.
    std::vector<word_t> saved;
    bool substituted = false;
    if (!process_chinese_user_define_word(words, saved, substituted, lang, mode)) {
        CHECK_LOG(3, "%s failed, process user define word error!", kCheck);
        return 0;
    }

    // A dialogue placeholder's alternatives are words to say, not a pronunciation: they are
    // looked up (and listed) one by one, as the answers they make are evaluated.
    const bool expanded = mode == 6 && expand_placeholders(words);
    // Pinyin takes Chinese characters only with tone detection, and never mixed with
    // syllables (as the pinyin mode refuses them, with 100109); characters are looked up as
    // characters, from which that mode reads their syllables.
    bool characters = false;
    // The first word sets the kind and one word of the other kind makes the text mixed: two
    // characters followed by a syllable are refused even with tone detection. Taking the front is
    // valid because neither the user-defined step nor the expansion above touches a pinyin text.
    if (mode == 8) {
        characters = pinyin_word_is_characters(words.front());
        const bool mixed = std::any_of(words.begin(), words.end(), [&](const word_t& w) {
            return pinyin_word_is_characters(w) != characters;
        });
        if (mixed || (characters && !tone_detection)) {
            CHECK_LOG(3, "%s failed, pinyin reference of %s", kCheck,
                      mixed ? "characters and syllables" : "characters without tone detection");
            set_error_code(EC_REFERENCE_PREPROCESS, true);
            return 0;
        }
    }
    const int w2p_ok = mode == 8 && !characters ? m_base->process_w2p(words, mode)
                                                : m_base->process_w2p(words);
    if (w2p_ok == 0) {
        CHECK_LOG(3, "%s failed, process w2p error!", kCheck);
        return 0;
    }
    // Comparing sizes is not enough: a placeholder with a single alternative of one word expands
    // to one word, so the size stays the same while the text changes. Rebuilding loses no tags,
    // since a word tagged in the first pass would already have ended the check.
    if (expanded || words.size() != m_check_res.words.size()) {
        CHECK_LOG(2, "%s, w2p res size: %zu != preprocess reference_text size: %zu", kCheck,
                  words.size(), m_check_res.words.size());
        m_check_res.words.clear();
        for (const word_t& w : words) {
            YK_ASR_PronEval_CheckWord check_word;
            check_word.word = w.word;
            m_check_res.words.push_back(check_word);
        }
    }
    // Comes after the rebuild, which would overwrite restored texts, and before the second pass,
    // whose log lines then show the restored words.
    process_chinese_restore_user_define_word(m_check_res, saved, substituted);

    // The two lists have the same length here: rebuilt above when the step changed it.
    any_oov = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i].type != kOovWordType) continue;
        m_check_res.words[i].tag = kOovTag;
        any_oov = true;
        CHECK_LOG(0, "%s, w2p find oov word: %s", kCheck, m_check_res.words[i].word.c_str());
    }
    if (any_oov) {
        CHECK_LOG(3, "%s, reftxt w2p oov check filed", kCheck);
        return verdict(3, out);
    }
    CHECK_LOG(0, "%s, reftxt w2p oov check success", kCheck);
    return verdict(0, out);
}

// Only the listed pairs are refused; an unknown mode number passes here and has no word limit
// either. The mode numbers of this class are not those of the pron_eval_mode enum: pinyin is 8
// here and 6 there, free talk 5 here and 3 there.
bool pron_eval_check_reftext::check_evaluation_mode(int lang, int mode) {
    const bool refused = lang != 0 ? (mode == 1 || mode == 6) : mode == 8;
    if (!refused) return true;
    CHECK_LOG(3, "function not support");
    set_error_code(EC_NOT_SUPPORTED, true);
    return false;
}

// Walks the text in steps of one or two bytes. 41 C4 E3 passes: 41 is ASCII, C4 is a lead byte and
// takes E3 as its trail. 41 C4 fails because the lead has no partner.
bool pron_eval_check_reftext::check_reftxt_encoding(const std::string& text) {
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and
        // pass as ASCII.
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) continue;
        if (lead < 0x81 || lead > 0xFE || i + 1 >= n) return false;
        const auto trail = static_cast<unsigned char>(text[++i]);
        if (trail < 0x40 || trail > 0xFE || trail == 0x7F) return false;
    }
    return true;
}

bool pron_eval_check_reftext::check_preprocess_reftxt(
    const std::string& text, int mode, std::vector<std::vector<word_t>>& references) {
    references.clear();
    std::vector<std::string> pieces;
    // The paragraph mode cuts its text into sentences as the candidate modes do; whole,
    // a text with a separator would not even parse.
    if (mode == 2 || mode == 4 || mode == 6 || mode == 7) {
        // A GBK trail byte can be 0x7C, the code of "|", so the cut has to respect character pairs
        // rather than look at single bytes.
        base_tools::str_util::split_gbk(text, pieces, "#|");
    } else {
        pieces.push_back(text);
    }
    // Each candidate of mode 2 is held to one word, just like the text of mode 0, and is tokenised
    // the same way.
    const int tokenising_mode = mode == 2 ? 0 : mode;
    for (const std::string& piece : pieces) {
        std::vector<word_t> words;
        // The first piece that fails ends the work. `references` then holds only the pieces before
        // it, so the caller must not use it after false.
        if (m_base->preprocess_reference_text(piece.data(), piece.size(), words, tokenising_mode) ==
            0) {
            CHECK_LOG(3, "%s, preprocess_reference_text failed, word.size()=%zu",
                      "check_preprocess_reftxt", words.size());
            return false;
        }
        references.push_back(std::move(words));
    }
    return true;
}

// The word limit applies to each reference by itself: with a limit of 200, two paragraph sentences
// of 150 words each respect it although they total 300.
int pron_eval_check_reftext::check_word_limit(std::vector<std::vector<word_t>>& references,
                                              int mode) {
    std::size_t limit = 0;
    switch (mode) {
        case 0:
        case 1:
        case 2:
            limit = 1;
            break;
        case 3:
        case 7:
        case 8:
            limit = word_limit(asr_param.sentence_max_words_num);
            break;
        case 4:
            limit = word_limit(asr_param.paragrapha_max_words_num);
            break;
        case 6: {
            // No word limit, but as many answers as the dialogue mode takes.
            const auto most =
                static_cast<std::uint64_t>(std::max(asr_param.dyn_net_max_dyn_net_pron_num, 0));
            std::uint64_t answers = 0;
            for (const auto& ref : references) {
                const std::uint64_t n = dialogue_answer_count(ref);
                // The sum saturates instead of wrapping. With 5 answers so far and n = UINT64_MAX
                // - 3, a plain addition would give 1 and slip under the limit.
                answers = n > UINT64_MAX - answers ? UINT64_MAX : answers + n;
            }
            return answers > most ? 0 : 1;
        }
        default:
            return 1;
    }
    if ((mode == 4 || mode == 7) && sentence_count(references) > k_max_reference_sentences)
        return 0;
    for (const auto& ref : references)
        if (ref.size() > limit) return 0;
    return 1;
}

bool pron_eval_check_reftext::asks_tone_detection(const std::string& text) {
    // The text's own command block switches tone detection on; the text has been tokenised,
    // so its block reads.
    std::map<std::string, std::string> params;
    // An unreadable block, a missing key and a value other than exactly "true" all count as no
    // tone detection.
    if (m_base->preprocess_reference_text_read_params(text.data(), text.size(), params) == 0)
        return false;
    const auto tone = params.find("f_tdet");
    return tone != params.end() && tone->second == "true";
}

bool pron_eval_check_reftext::process_chinese_user_define_word(std::vector<word_t>& words,
                                                               std::vector<word_t>& saved,
                                                               bool& substituted, int lang,
                                                               int mode) {
    // A skipped case counts as success and leaves both outputs untouched, so the caller has to
    // pass them in empty and false.
    if (lang == 0 || mode == 1 || mode == 5 || mode == 6 || mode == 8) return true;
    return m_base->process_user_define_word(words, saved, substituted) != 0;
}

void pron_eval_check_reftext::process_chinese_restore_user_define_word(
    YK_ASR_PronEval_CheckRes& res, std::vector<word_t>& saved, bool substituted) {
    if (!substituted) return;
    // The engine base restores texts in an evaluation result, not in a check record. The check
    // words are therefore copied into a temporary result, and only their texts are taken back; the
    // tags in `res` stay as they are.
    YKASR_PronEvalRes temporary;
    for (const YK_ASR_PronEval_CheckWord& w : res.words) {
        YK_ASR_PronEval_Word word;
        word.word = w.word;
        word.tag = static_cast<YK_ASR_PronEval_WordTag>(5);
        temporary.words.push_back(word);
    }
    m_base->restore_user_define_word(temporary, saved);
    // Bounded by both sizes, so neither list is read past its end should their lengths differ
    // after the call.
    for (std::size_t i = 0; i < res.words.size() && i < temporary.words.size(); ++i)
        res.words[i].word = temporary.words[i].word;
}

}  // namespace yk_asr_pronunciation_evaluate
