/*
 * Aligns freely recognised speech with a reference text and scores the words that match. process
 * cuts the audio into utterances and, with a single reference, aligns as they arrive and may
 * publish a middle result; end_session closes the last utterance and scores all utterances' words
 * against the best candidate. Both go through align_asr_result, which moves a cursor through a
 * long reference, keeps the best evaluation of a short one and can replay a repeated evaluation
 * from a memo. begin_session must precede the reference and the key phrases, since it clears both.
 */
#include "eval/modes/pron_evaluate_server_mode_paragrapha_en.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "base/decimal.h"
#include "base/logger.h"
#include "base/str_util.h"
#include "eval/error_code.h"
#include "eval/modes/match_tag.h"
#include "eval/modes/mode_table.h"
#include "eval/modes/mode_util.h"
#include "eval/modes/sentence_evaluator.h"
#include "eval/modes/utterance_scoring.h"
#include "eval/modes/word_type.h"
#include "eval/pron_eval_param.h"
#include "eval/pron_evaluate_server_base.h"
#include "text/edit_distance.h"
#include "text/english_comparer.h"

namespace yk_asr_pronunciation_evaluate {

namespace {
constexpr const char* kSource = "src/yk_asr_pron_eval_server_mode_paragrapha_en";
constexpr const char* kClass = "pron_evaluate_server_mode_paragrapha_en";
// The channel is picked with this mode's own id 4, whereas the reference is tokenised under id 7,
// as in multi-sentence mode, and the key phrases under id 6.
constexpr int kParagraphModeId = 4;
constexpr int kMultiSentenceTextId = 7;
constexpr int kDialogueTextId = 6;

// A reference word outside the free recognition's vocabulary is looked for up to 1 s
// beyond what the recognition gave in its place, in at least 0.1 s of audio.
constexpr int kConfirmReachFrames = 100;
constexpr int kConfirmMinFrames = 10;

// Carries no channel and no word lists, so it serves for aligning texts only.
sentence_evaluator aligner(pron_evaluate_server_base* base) {
    return sentence_evaluator(mode_eval_env(base, kClass, kSource));
}

// The session audio's sample rate (16 kHz when none is set).
std::uint64_t sample_rate() {
    return asr_param.sample_rate > 0 ? static_cast<std::uint64_t>(asr_param.sample_rate) : 16000;
}

// Only the first pronunciation is looked at. Code below that reads prons[0].phones.front() or
// back() relies on this test having passed, as both are undefined on an empty vector.
bool timed(const word_t& w) { return !w.prons.empty() && !w.prons[0].phones.empty(); }

// A neighbour whose times are its own: a deletion carries the word before it.
bool recognised(const word_t& w) { return (w.type == WT_MATCH || w.type == WT_SUBSTITUTE) && timed(w); }
}  // namespace

// Picks reference words the free recognition could not have produced: they come out as substituted
// or deleted however well they were read. A word found in the vocabulary keeps its verdict. The
// list must be sorted, because the look-up is a binary search.
bool paragraph_confirm_candidate(const word_t& entry, const std::vector<std::string>& vocabulary) {
    if (entry.type != WT_SUBSTITUTE && entry.type != WT_DELETE) return false;
    if (entry.word.empty() || entry.word == "*") return false;
    return !std::binary_search(vocabulary.begin(), vocabulary.end(), entry.word);
}

// Finds where in the audio, in 10 ms frames, the word of entry i may lie: between the nearest
// recognised words on both sides, and no further than reach from the speech that stands in its
// place. begin and end are meaningful only on a true return.
bool paragraph_confirm_span(const std::vector<word_t>& aligned, std::size_t i, int reach, int min_frames, int& begin,
                            int& end) {
    if (i >= aligned.size()) return false;
    const word_t& e = aligned[i];
    bool has_prev = false, has_next = false;
    int prev = 0, next = 0;
    // The decrement sits in the condition so the unsigned index stops after 0; for i = 0 the loop
    // doesn't run. Insertions and deletions are passed over and never bound the span.
    for (std::size_t j = i; j-- > 0;) {
        if (!recognised(aligned[j])) continue;
        prev = aligned[j].prons[0].phones.back().end_frame;
        has_prev = true;
        break;
    }
    for (std::size_t j = i + 1; j < aligned.size(); ++j) {
        if (!recognised(aligned[j])) continue;
        next = aligned[j].prons[0].phones.front().begin_frame;
        has_next = true;
        break;
    }
    // A timed substitute has a place of its own, widened by reach but not into its neighbours.
    // With reach 100, own frames 230-260 and neighbours ending at 200 and starting at 300, the
    // span is 200-300; without neighbours it would be 130-360.
    if (e.type == WT_SUBSTITUTE && timed(e)) {
        const int own_begin = e.prons[0].phones.front().begin_frame;
        const int own_end = e.prons[0].phones.back().end_frame;
        begin = has_prev ? std::max(prev, own_begin - reach) : own_begin - reach;
        end = has_next ? std::min(next, own_end + reach) : own_end + reach;
    } else {
        // A deletion has no times of its own, so at least one neighbour must anchor it. Before a
        // first recognised word starting at frame 80, with reach 100, the span is -20 to 80 and is
        // then cut to 0-80.
        if (!has_prev && !has_next) return false;
        begin = has_prev ? prev : next - reach;
        end = has_next ? next : prev + reach;
        // A gap longer than both reaches is a pause, not a word the recognition missed.
        if (end - begin > 2 * reach) return false;
    }
    // The start is cut to the beginning of the audio before the length is tested. Neighbours that
    // touch or overlap give a zero or negative length, which the minimum rejects too.
    if (begin < 0) begin = 0;
    return end - begin >= min_frames;
}

// True when more than half of the insertion lies within the word; exactly half is not enough. An
// insertion over frames 100-140 is covered by a word over 115-180 (25 of 40 frames) but not by one
// over 125-180 (15 of 40).
bool paragraph_insertion_covered(const word_t& insertion, const word_t& word) {
    if (!timed(insertion) || !timed(word)) return false;
    const int begin = insertion.prons[0].phones.front().begin_frame;
    const int end = insertion.prons[0].phones.back().end_frame;
    const int inside = std::min(end, word.prons[0].phones.back().end_frame) -
                       std::max(begin, word.prons[0].phones.front().begin_frame);
    return inside > 0 && 2 * inside > end - begin;
}

// Returns a new alignment in which the confirmed words replace the entries at their indexes. The
// indexes refer to aligned as passed in, so that must be the list from before any replacement; a
// confirmed word without phones leaves its entry unchanged.
std::vector<word_t> paragraph_place_confirmed(const std::vector<word_t>& aligned,
                                              const std::vector<std::pair<std::size_t, word_t>>& confirmed) {
    std::vector<word_t> placed;
    std::vector<const word_t*> words;
    for (std::size_t i = 0; i < aligned.size(); ++i) {
        const auto c = std::find_if(confirmed.begin(), confirmed.end(),
                                    [i](const std::pair<std::size_t, word_t>& p) { return p.first == i; });
        if (c == confirmed.end() || !timed(c->second)) {
            placed.push_back(aligned[i]);
            continue;
        }
        word_t word = c->second;
        word.type = WT_MATCH;
        // Points into confirmed, which stays put for the whole call; a pointer into placed would
        // dangle once that vector grows.
        words.push_back(&c->second);
        // A substitute the word aligned alone was found beside is a word the free recognition
        // heard there: it stays, as an inserted word. One mostly inside was its reading of it.
        const word_t& own = aligned[i];
        bool left = false, left_before = false;
        if (own.type == WT_SUBSTITUTE && timed(own)) {
            const int begin = own.prons[0].phones.front().begin_frame;
            const int end = own.prons[0].phones.back().end_frame;
            const int inside = std::min(end, word.prons[0].phones.back().end_frame) -
                               std::max(begin, word.prons[0].phones.front().begin_frame);
            // Kept when at most a quarter of the substitute overlaps the confirmed word. For a
            // substitute over frames 100-140, a word starting at 130 shares 10 frames and the
            // substitute stays; one starting at 120 shares 20 and it goes. A gap between the two
            // gives a negative overlap, counted as 0.
            left = end > begin && 4 * std::max(inside, 0) <= end - begin;
            left_before = begin < word.prons[0].phones.front().begin_frame;
        }
        word_t inserted;
        if (left) {
            inserted = own;
            inserted.type = WT_INSERT;
            // The keys were assigned before this function runs, so the new insertion must receive
            // the one insertions carry by hand; its copied key would still name the reference
            // word.
            inserted.word = "*";
            inserted.key = "*";
        }
        // The insertion goes on the side where it was heard, which keeps the entries in time
        // order.
        if (left && left_before) placed.push_back(inserted);
        placed.push_back(std::move(word));
        if (left && !left_before) placed.push_back(std::move(inserted));
    }
    // The free recognition heard the confirmed words as inserted words over the same audio;
    // left in, the result would report that speech twice.
    std::vector<word_t> kept;
    kept.reserve(placed.size());
    for (word_t& e : placed) {
        // The word confirmed beside a kept substitute overlaps at most a quarter of it and so
        // can't remove it here, but another confirmed word lying over the same audio still can.
        const bool covered = e.type == WT_INSERT && std::any_of(words.begin(), words.end(), [&e](const word_t* w) {
                                 return paragraph_insertion_covered(e, *w);
                             });
        if (!covered) kept.push_back(std::move(e));
    }
    return kept;
}

#define MODE_LOG(level, ...) YK_RICH_LOG(level, kSource, __FUNCTION__, __LINE__, __VA_ARGS__)

pron_evaluate_server_mode_paragrapha_en::pron_evaluate_server_mode_paragrapha_en(pron_evaluate_server_base* base)
    : m_base(base), m_stream(true, kSource) {}

void* pron_evaluate_server_mode_paragrapha_en::channel() const {
    return channel_of_mode(*m_base, kParagraphModeId);
}

// Chooses between two ways of streaming. Up to the limit, each evaluation aligns all speech so far
// with the whole reference; above it, only the current utterance is aligned, from the cursor
// onwards. With several candidates the tokens stay empty until one is chosen, so this is false
// until then.
bool pron_evaluate_server_mode_paragrapha_en::long_reference() const {
    return m_ref_tokens.size() > word_limit(asr_param.sentence_max_words_num);
}

const char* pron_evaluate_server_mode_paragrapha_en::tag_to_cstr(int tag) { return utterance_tag_to_cstr(tag); }

void pron_evaluate_server_mode_paragrapha_en::print_score(const YKASR_PronEvalRes& res, const char* title) {
    utterance_print_score(res, title);
}

// Moves phone times from the start of the utterance to the start of the session. It adds to what
// is there, so it must run exactly once on each decoded result; a second run would shift the words
// twice.
int pron_evaluate_server_mode_paragrapha_en::hyp_res_time_revise(std::vector<word_t>& words, std::uint64_t offset) {
    // Turns a byte offset into 10 ms frames at two bytes per sample: at 16 kHz, 64000 bytes give
    // 64000 * 100 / 16000 / 2 = 200 frames, or 2 s. Multiplying first keeps the integer division
    // from losing precision.
    const int shift = static_cast<int>(offset * 100 / sample_rate() / 2);
    for (word_t& w : words) {
        if (w.prons.empty()) continue;
        for (phone_t& p : w.prons[0].phones) {
            p.begin_frame += shift;
            p.end_frame += shift;
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------------
// Reference and key phrases

int pron_evaluate_server_mode_paragrapha_en::process_parse_sentences_txt(const char* text, std::size_t len,
                                                                         std::vector<std::string>* words) {
    static const char* const kName = "process_parse_sentences_txt";
    const std::string all(text == nullptr ? "" : std::string(text, len));
    MODE_LOG(0, "parse sentence txt: %s", all.c_str());
    // The four lists are filled together and share one index per accepted candidate; skipped
    // pieces take none. A failure may leave them partly filled, which is why the reference counts
    // only once set_reference_text has marked it ready.
    m_ref_groups.clear();
    m_group_ref_words.clear();
    m_group_ref_tokens.clear();
    m_group_user_words.clear();
    std::vector<std::string> pieces;
    base_tools::str_util::split_gbk(all, pieces, "#|");
    std::vector<word_t> every_word;
    int group = 0;
    for (const std::string& piece : pieces) {
        std::vector<word_t> tokens;
        if (m_base->preprocess_reference_text(piece.data(), piece.size(), tokens, kMultiSentenceTextId) == 0) {
            MODE_LOG(3, "preprocess_reference_text failed,skip this sentence . input str: %s", piece.c_str());
            continue;
        }
        if (tokens.empty()) continue;
        if (m_ref_groups.size() == k_max_reference_sentences) {
            MODE_LOG(3, "%s failed, more than %zu sentences in the reference", kName, k_max_reference_sentences);
            yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_TOO_MANY_WORDS;
            return 0;
        }
        // This limit differs from the one in long_reference: a text over the sentence limit but
        // within this one is accepted and then followed with the cursor.
        if (tokens.size() > word_limit(asr_param.paragrapha_max_words_num)) {
            MODE_LOG(3, "%s  failed  too more words detected in reference string inputed", kName);
            yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_TOO_MANY_WORDS;
            return 0;
        }
        std::vector<word_t> saved;
        bool substituted = false;
        if (m_base->process_user_define_word(tokens, saved, substituted) == 0) {
            MODE_LOG(3, "%s failed, process user define word error!", kName);
            return 0;
        }
        // One replaced word in one candidate is enough to turn restoring on, and it stays on until
        // begin_session.
        if (substituted) m_restore_user_word = true;
        std::vector<word_t> assigned;
        // Must run before saved and tokens are moved into the lists below. The words assigned here
        // are what the speech is aligned with, while the tokens supply the keys of the results.
        m_base->assign_user_define_word(saved, tokens, assigned);
        const std::string joined = join_word_texts(tokens);
        m_ref_groups.emplace_back(static_cast<int>(tokens.size()), joined);
        m_group_ref_words.push_back(std::move(assigned));
        m_group_user_words.push_back(std::move(saved));
        // Copied before the move that follows, so the vocabulary check after the loop sees the
        // words of all candidates at once.
        every_word.insert(every_word.end(), tokens.begin(), tokens.end());
        m_group_ref_tokens.push_back(std::move(tokens));
        MODE_LOG(0, "parse sentence group: %d : %s ", group++, joined.c_str());
    }
    MODE_LOG(0, "parse sentence word group size: %u", static_cast<unsigned>(m_ref_groups.size()));
    if (m_ref_groups.empty()) {
        MODE_LOG(3, "%s failed, no valid refs", kName);
        set_error_code(EC_NO_VALID_REFERENCE, true);
        return 0;
    }
    if (report_oov_tokens(every_word, words, kSource, kName)) {
        MODE_LOG(3, "%s failed, find oov invalid ref input", kName);
        set_error_code(EC_OOV_REFERENCE, true);
        return 0;
    }
    m_multi_refs = m_ref_groups.size() > 1;
    // With eval_lang_type 1, Chinese, a text with more than one candidate is rejected as a whole;
    // no candidate is picked out of it.
    if (m_multi_refs && asr_param.eval_lang_type == 1) {
        MODE_LOG(3, "%s failed, chinese proneval do not support multi refs", kName);
        set_error_code(EC_REFERENCE_PREPROCESS, true);
        return 0;
    }
    // A single candidate becomes the working reference at once, so speech can be aligned while it
    // streams. With several, the choice waits for the complete recognition in find_best_reference.
    if (!m_multi_refs) {
        m_ref_words = m_group_ref_words[0];
        m_ref_tokens = m_group_ref_tokens[0];
    }
    return 1;
}

int pron_evaluate_server_mode_paragrapha_en::set_reference_text(const char* text, std::size_t len,
                                                                std::vector<std::string>* words) {
    // Lowered first: a rejected text leaves the mode without a reference, even if an earlier one
    // had been accepted.
    m_reference_ready = false;
    // The last and the best evaluation were aligned against the words this call replaces.
    m_memo = eval_memo{};
    m_base->clear_eval_res(m_best_result);
    m_best_hyp_words.clear();
    if (process_parse_sentences_txt(text, len, words) == 0) {
        MODE_LOG(3, "process_parse_sentences_txt failed!");
        return 0;
    }
    // A failed adaptation is only logged: the reference stands from here on.
    m_reference_ready = true;
    void* ch = channel();
    MODE_LOG(0, "paragrapha mode amodel: %d", ch == m_base->get_asr_handle(pron_evaluate_server_base::ASR_DNN) ? 0 : 1);
    // Without adaptation the reference is complete at this point; the alignment compares texts and
    // needs no grammar of its own.
    if (!asr_param.paragrapha_mode_dynlm_adapt) return 1;
    // A channel holds one mixed grammar and each adaptation replaces the last, so the
    // sentences go in together, one per line, as the other many-sentence modes do; a
    // sentence by itself would leave only the last one adapted.
    std::string adaptation;
    for (const auto& [count, joined] : m_ref_groups) {
        // The limit applies to each sentence by itself: with a limit of 50, candidates of 30 and
        // 80 words lead to an adaptation on the first alone. The long one can still be chosen and
        // scored.
        if (count > asr_param.paragrapha_paragrapha_max_adapt_words_num) {
            MODE_LOG(0, "reference words num more than max adapt words num do not lm adapt");
            continue;
        }
        adaptation += joined + "\n\r";
    }
    // Every sentence was over the limit. That is a success, and the channel's grammar is left
    // untouched.
    if (adaptation.empty()) return 1;
    MODE_LOG(0, "Begin do dynlm adapting");
    if (m_base->dyn_lm_adapt_process(ch, adaptation, asr_param.paragrapha_mode_dynlm_adapt_coeff, false) == 0)
        MODE_LOG(2, "%s failed,call dyn_lm_adapt_process failed", "set_reference_text");
    MODE_LOG(0, "Do dynlm adapting OK");
    return 1;
}

int pron_evaluate_server_mode_paragrapha_en::process_parse_key_phrase_txt(const std::string& text) {
    // An empty text or the word NULL keeps the phrases already set. The list is cleared only
    // below, so a real text replaces the earlier phrases and does not add to them.
    if (text.empty() || text == "NULL") return 1;
    MODE_LOG(0, "parse key phrase txt: %s", text.c_str());
    m_key_phrases.clear();
    std::vector<std::string> pieces;
    base_tools::str_util::split_gbk(text, pieces, "#|");
    for (const std::string& piece : pieces) {
        // A placeholder has no text of its own: the phrase is looked for in each of its
        // alternatives' words.
        key_phrase phrase;
        // An unreadable piece is dropped and the rest are kept, so m_key_phrases may hold fewer
        // phrases than the text has pieces.
        if (!utterance_read_key_phrase(*m_base, piece, kDialogueTextId, phrase, kSource,
                                       "process_parse_key_phrase_txt"))
            continue;
        MODE_LOG(0, "parse key phrase: %s", utterance_phrase_words(phrase, false).c_str());
        m_key_phrases.push_back(std::move(phrase));
    }
    MODE_LOG(0, "parse key phrase size: %u", static_cast<unsigned>(m_key_phrases.size()));
    return 1;
}

int pron_evaluate_server_mode_paragrapha_en::set_key_phrase_text(const std::string& text) {
    if (process_parse_key_phrase_txt(text) == 0) {
        MODE_LOG(3, "%s call process_parse_key_phrase_txt failed", "set_key_phrase_text");
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------------
// Session

int pron_evaluate_server_mode_paragrapha_en::begin_session() {
    // Nothing of the earlier session outlives this call, whether or not the channels reset.
    m_base->clear_eval_res(m_cur_result);
    m_base->clear_eval_res(m_best_result);
    m_results.clear();
    m_hyp_words.clear();
    m_best_hyp_words.clear();
    m_stream.reset();
    m_ref_words.clear();
    m_ref_tokens.clear();
    m_group_user_words.clear();
    m_group_ref_words.clear();
    m_group_ref_tokens.clear();
    m_sentence_hyps.clear();
    m_ref_groups.clear();
    m_key_phrases.clear();
    m_restore_user_word = false;
    m_multi_refs = false;
    m_reference_ready = false;
    m_ref_bidx = 0;
    m_last_ref_bidx = 0;
    m_sentence_num = 0;
    m_best_ref_idx = 0;
    // The memo is matched on words, cursor, utterance number and coefficient, not on the
    // reference. Left in place, it could answer the same words with scores from the last session's
    // text.
    m_memo = eval_memo{};
    m_evaluations = 0;
    // A channel that keeps the last session's grammars would decode against them.
    if (m_base->reset_asr_resource() == 0) {
        MODE_LOG(3, "%s failed, call reset_asr_resource failed", "begin_session");
        return 0;
    }
    m_base->reset_session_param();
    return m_base->reset_vad_online();
}

// Joins the finished utterances and the one under way. Their times already count from the session
// start, so no shift is needed. It must be called before the current utterance is added to
// m_sentence_hyps, or its words would appear twice.
std::vector<word_t> pron_evaluate_server_mode_paragrapha_en::all_hyp_words() const {
    std::vector<word_t> all;
    for (const auto& s : m_sentence_hyps) all.insert(all.end(), s.begin(), s.end());
    all.insert(all.end(), m_hyp_words.begin(), m_hyp_words.end());
    return all;
}

int pron_evaluate_server_mode_paragrapha_en::build_middle_result() {
    if (m_base->get_asr_decode_result(channel(), m_hyp_words, false) == 0) return 0;
    hyp_res_time_revise(m_hyp_words, m_stream.speech_offset());
    // A long reference is aligned with the current utterance only; the words of earlier ones lie
    // behind the cursor.
    if (long_reference()) return align_asr_result(m_hyp_words, false, false);
    std::vector<word_t> all = all_hyp_words();
    if (all.empty()) return 1;
    const word_t& last = all.back();
    // The pause test below compares the ends of the last two phones, so a word with fewer than two
    // is aligned as an ordinary middle result.
    if (last.prons.empty() || last.prons[0].phones.size() <= 1) return align_asr_result(all, false, false);
    const std::vector<phone_t>& phones = last.prons[0].phones;
    const long long last_end = 10LL * phones.back().end_frame;
    const long long prev_end = 10LL * phones[phones.size() - 2].end_frame;
    const long long now = m_stream.audio_ms();
    // As the mode has always done: the long-phone case adds the 300 ms instead of
    // subtracting them.
    const long long gap = last_end - prev_end <= 300 ? now - last_end : now - prev_end + 300;
    MODE_LOG(0, "last word end time: %d the wav time %d the time differce %d", static_cast<int>(last_end),
             static_cast<int>(now), static_cast<int>(gap));
    // After a long enough pause the words are treated as a finished utterance, so they are no
    // longer handled as a middle result's. With phones ending at 4900 and 5000 ms and 5600 ms of
    // audio, the gap is 600; had the earlier phone ended at 4500, it would be 5600 - 4500 + 300 =
    // 1400.
    return align_asr_result(all, gap >= asr_param.paragrapha_last_word_delay_time, false);
}

int pron_evaluate_server_mode_paragrapha_en::process(const char* pcm, std::size_t bytes) {
    if (pcm == nullptr || bytes == 0) return 1;
    m_stream.buffer(pcm, bytes);
    // Only the working result is emptied. m_results stays, so get_result goes on lending the last
    // published middle result when this call yields no words.
    m_base->clear_eval_res(m_cur_result);
    void* ch = channel();
    // A rejected (or missing) reference leaves an earlier text's words, or part of the
    // rejected one's, to align against: nothing is evaluated while streaming.
    const bool middle = m_base->is_output_middle_result() && !m_multi_refs && m_reference_ready;
    bool pending_middle = false;  // the last block's middle result, built after the loop
    bool fault = false;
    for (;;) {
        const utterance_event ev = m_stream.next_frame(*m_base, ch);
        if (ev == utterance_event::no_frame) break;
        // Each event discards what the one before produced, so what is published after the loop
        // belongs to the call's last event. An utterance's closing result is replaced as soon as
        // another event follows it.
        m_base->clear_eval_res(m_cur_result);
        pending_middle = false;
        if (ev == utterance_event::failed) return 0;
        if (ev == utterance_event::ended || ev == utterance_event::ended_by_fault) {
            if (m_base->get_asr_decode_result(ch, m_hyp_words, false) == 0) return 0;
            hyp_res_time_revise(m_hyp_words, m_stream.speech_offset());
            // With several candidates, or no accepted one, the words are only collected here;
            // end_session deals with them.
            if (!m_multi_refs && m_reference_ready) {
                // The long path passes m_hyp_words itself, so compound words joined by the
                // alignment are stored in that form. The short path aligns a joined copy and
                // stores the words as decoded.
                if (long_reference()) {
                    align_asr_result(m_hyp_words, true, false);
                } else {
                    std::vector<word_t> all = all_hyp_words();
                    align_asr_result(all, true, false);
                }
            }
            // Counted after the alignment, because the result takes m_sentence_num as its sentence
            // id and the memo compares it.
            ++m_sentence_num;
            m_sentence_hyps.push_back(m_hyp_words);
            m_hyp_words.clear();
            MODE_LOG(0, "New Sentence.. %d", m_sentence_num);
            // The utterance is stored before the loop is left, so the final evaluation still
            // includes it although this call reports a failure.
            if (ev == utterance_event::ended_by_fault) {
                fault = true;
                break;
            }
            continue;
        }
        if (ev == utterance_event::fed && middle) {
            // A long reference's middle result changes nothing but the published one, so
            // only the call's last block needs it.
            if (long_reference() && middle_result_shortcuts()) {
                pending_middle = true;
            } else if (build_middle_result() == 0) {
                return 0;
            }
        }
    }
    // Any later event clears the flag, so this runs only if the last one was a fed block, and it
    // sees everything the call has recognised.
    if (pending_middle && build_middle_result() == 0) return 0;
    if (middle && !m_cur_result.words.empty()) {
        if (m_restore_user_word) process_restore_user_define_word(m_cur_result, m_last_ref_bidx);
        // get_result reads m_results and not the working result, which the next call clears.
        m_results.assign(1, m_cur_result);
        m_base->clear_eval_res(m_cur_result);
    }
    if (fault) {
        // The detector failed in speech: the utterance is kept, the rest of the audio waits.
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_VAD;
        MODE_LOG(3, "%s failed, vad process failed in speech", "process");
        return 0;
    }
    return 1;
}

int pron_evaluate_server_mode_paragrapha_en::end_session() {
    static const char* const kName = "end_session";
    // Utterances that ended during process are already stored; only one still open has to be
    // finished and decoded. It is not aligned by itself, since the final evaluation covers all
    // words together.
    if (m_stream.in_speech()) {
        void* ch = channel();
        const char* step = "";
        if (m_stream.finish(*m_base, ch, step) == 0) {
            MODE_LOG(3, "%s failed,call %s failed", kName, step);
            return 0;
        }
        if (m_base->get_asr_decode_result(ch, m_hyp_words, false) == 0) {
            MODE_LOG(3, "%s failed,call get_asr_decode_result failed", kName);
            return 0;
        }
        hyp_res_time_revise(m_hyp_words, m_stream.speech_offset());
        m_sentence_hyps.push_back(m_hyp_words);
        m_hyp_words.clear();
    }
    m_results.clear();
    // A rejected (or missing) reference leaves nothing to align against; a session that
    // recognised nothing keeps its no-speech result.
    bool heard = false;
    for (const auto& s : m_sentence_hyps) heard = heard || !s.empty();
    if (!m_reference_ready && heard) {
        m_base->clear_eval_res(m_cur_result);
        return pron_evaluate_mode_no_reference(kSource, kName);
    }
    return add_global_statistic_result();
}

// Works on storage held in m_results, which process, end_session and begin_session change, so the
// caller must be done with the records before calling those.
int pron_evaluate_server_mode_paragrapha_en::get_result(const YKASR_PronEvalRes** records, std::size_t* count) {
    return utterance_lend_results(m_results, records, count);
}

// ---------------------------------------------------------------------------------
// Alignment and scoring

int pron_evaluate_server_mode_paragrapha_en::align_asr_result(std::vector<word_t>& hyp, bool utterance_end,
                                                              bool final_align) {
    // With neither flag set this is a middle result, with utterance_end the cursor may advance,
    // and with final_align the whole session is scored. When there is nothing to score it still
    // returns 1 and leaves an empty result.
    m_base->clear_eval_res(m_cur_result);
    const bool middle = !utterance_end && !final_align;
    if (!utterance_words_to_score(hyp, middle, kSource)) return 1;
    const int ref_count = static_cast<int>(m_ref_words.size());
    if (m_ref_bidx >= ref_count && !final_align) {
        MODE_LOG(0, "to reference end m_ref_bidx : %u m_ref_words : %u", static_cast<unsigned>(m_ref_bidx),
                 static_cast<unsigned>(ref_count));
        m_ref_bidx = ref_count;
    }
    // The final evaluation and short references start over at the first reference word. Only a
    // long reference that is still streaming continues where the last utterance stopped.
    if (final_align || !long_reference()) m_ref_bidx = 0;
    if (m_ref_bidx < 0) m_ref_bidx = 0;

    const bool memo_on = !final_align && middle_result_shortcuts();
    // A hit must also put back the words and both cursor values, because a full evaluation changes
    // them. m_best_result needs no replay: the identical evaluation has already been compared with
    // it.
    if (memo_on && m_memo.valid && m_memo.utterance_end == utterance_end && m_memo.cursor == m_ref_bidx &&
        m_memo.sentence_num == m_sentence_num && m_memo.coefficient == m_base->m_score_coefficient &&
        utterance_same_words(m_memo.hyp_in, hyp)) {
        hyp = m_memo.hyp_out;
        m_ref_bidx = m_memo.ref_bidx;
        m_last_ref_bidx = m_memo.last_ref_bidx;
        m_cur_result = m_memo.result;
        return 1;
    }
    eval_memo memo;
    if (memo_on) {
        // Taken before the alignment, which may join words in hyp; the next call is compared with
        // the words as they came in.
        memo.hyp_in = hyp;
        memo.utterance_end = utterance_end;
        memo.cursor = m_ref_bidx;
        memo.sentence_num = m_sentence_num;
        memo.coefficient = m_base->m_score_coefficient;
    }
    ++m_evaluations;

    const std::vector<word_t> refs(m_ref_words.begin() + (m_ref_bidx < ref_count ? m_ref_bidx : ref_count),
                                   m_ref_words.end());
    std::vector<word_t> aligned;
    align_hyp_ref_words(hyp, refs, aligned);
    // Each entry except an insertion uses up one reference token. From cursor 10, a match, an
    // insertion and a substitute get the key of token 10, the insertion's own text and the key of
    // token 11. This relies on m_ref_words and m_ref_tokens having the same order.
    std::size_t counter = static_cast<std::size_t>(m_ref_bidx);
    for (word_t& e : aligned) {
        if (e.type == WT_INSERT) {
            e.key = e.word;
        } else if (counter < m_ref_tokens.size()) {
            e.key = m_ref_tokens[counter++].key;
        }
    }
    // Runs after the keys are set, as confirmed words are copied from these entries, and before
    // scoring, so they are scored like any other match. Streaming results go without it.
    if (final_align) confirm_out_of_vocabulary(aligned, refs);
    if (!aligned.empty()) {
        // Moves the cursor just past the last matched reference word. From 10, with match,
        // insertion, substitute, match, deletion, the last match is at 3 with one insertion before
        // it, so the cursor becomes 10 + 3 - 1 + 1 = 13. The trailing deletion may still be read
        // in the next utterance; without a match the cursor stays.
        if (utterance_end) {
            int last = -1, inserts_before = 0, inserts = 0;
            for (std::size_t i = 0; i < aligned.size(); ++i) {
                if (aligned[i].type == WT_MATCH) {
                    last = static_cast<int>(i);
                    inserts_before = inserts;
                }
                if (aligned[i].type == WT_INSERT) ++inserts;
            }
            if (last >= 0) {
                m_last_ref_bidx = m_ref_bidx;
                m_ref_bidx += last - inserts_before + 1;
            }
        }
        // A similarity of 1 means no adjustment. Short results from the optimisation are filled up
        // with it, so each entry has a value.
        std::vector<float> sims(aligned.size(), 1.0f);
        if (asr_param.score_optimization_paragrapha_mode_ch_subs_score_threshold > 1.0f) {
            MODE_LOG(0, "close paragrapha mode similarity optimization");
        } else {
            m_base->process_score_optimization(aligned, 4, sims);
            sims.resize(aligned.size(), 1.0f);
        }
        // Both values depend on the base's score coefficient, which is why the memo compares that
        // as well.
        const float w = score_age_scale(asr_param.score_sentence_normalize_max_w, asr_param.score_sentence_normalize_min_w);
        const float b = score_age_scale(asr_param.score_sentence_normalize_max_b, asr_param.score_sentence_normalize_min_b);
        YKASR_PronEvalRes fresh;
        m_base->clear_eval_res(fresh);
        compute_word_score(aligned, fresh, w, b, sims);
        if (!long_reference()) {
            process_completion(fresh);
            MODE_LOG(0,
                     "process cur_result completion: %.3f accuracy %.3f best_result completion: %.3f accuracy %.3f",
                     fresh.pron_completion, fresh.pron_accuracy, m_best_result.pron_completion,
                     m_best_result.pron_accuracy);
            // Higher completion wins, and accuracy decides only between practically equal
            // completions. This keeps the best evaluation of the session when a later one aligns
            // worse.
            if (fresh.pron_completion > m_best_result.pron_completion ||
                (std::fabs(fresh.pron_completion - m_best_result.pron_completion) < FLT_EPSILON &&
                 fresh.pron_accuracy > m_best_result.pron_accuracy)) {
                m_best_result = fresh;
                m_best_hyp_words = hyp;
                MODE_LOG(1, "process update cur_result.");
            }
            if (final_align) {
                // If the best evaluation came from fewer words than the session holds, the full
                // one replaces it: a best from 8 words gives way to a final one over 10. With as
                // many words or more, the earlier best is reported.
                if (m_best_hyp_words.size() < hyp.size()) m_best_result = fresh;
                fresh = m_best_result;
            }
        }
        m_cur_result = std::move(fresh);
        process_fluency(m_cur_result, false);
        // Completion compares the word threshold with accuracies before scaling.
        if (final_align) process_completion(m_cur_result);
        process_score_rescale(m_cur_result);
        m_base->remove_phones(m_cur_result);
        if (!final_align) {
            // While streaming, entries after the last match are cut off, because the reader may
            // not have got there yet: match, substitute, match, deletion, deletion keeps three.
            // Without any match nothing is left, and process then publishes no middle result.
            std::size_t keep = 0;
            for (std::size_t i = 0; i < m_cur_result.words.size(); ++i)
                if (m_cur_result.words[i].tag == WT_MATCH) keep = i + 1;
            m_cur_result.words.resize(keep);
            m_cur_result.pron_accuracy = -1.0f;
        }
    }
    if (memo_on) {
        // Saved after the alignment, so a replay hands back the words in the joined form a full
        // run would leave.
        memo.valid = true;
        memo.hyp_out = hyp;
        memo.ref_bidx = m_ref_bidx;
        memo.last_ref_bidx = m_last_ref_bidx;
        memo.result = m_cur_result;
        m_memo = std::move(memo);
    }
    return 1;
}

// Gives reference words unknown to the recogniser a second chance. Each is force-aligned alone
// against the audio around its place, scored like a matched word, and turned into a match if its
// accuracy reaches the threshold. A threshold above 1 switches this off, and it applies to
// eval_lang_type 0 only. Failures along the way leave the alignment as it was.
void pron_evaluate_server_mode_paragrapha_en::confirm_out_of_vocabulary(std::vector<word_t>& aligned,
                                                                         const std::vector<word_t>& refs) {
    static const char* const kName = "confirm_out_of_vocabulary";
    const float threshold = asr_param.paragrapha_mode_oov_confirm_threshold;
    if (asr_param.eval_lang_type != 0 || threshold > 1.0f) return;
    // Without a substituted or deleted word there is nothing to confirm, so the vocabulary isn't
    // fetched and the channel isn't touched.
    bool any = false;
    for (const word_t& e : aligned) any = any || e.type == WT_SUBSTITUTE || e.type == WT_DELETE;
    if (!any) return;
    // Every entry but an insertion stands for the next reference word.
    std::vector<std::size_t> ref_of(aligned.size(), 0);
    std::size_t r = 0;
    // For a match, an insertion and a deletion this gives 0, unused and 1. The index is relative
    // to refs, not to the full reference.
    for (std::size_t i = 0; i < aligned.size(); ++i)
        if (aligned[i].type != WT_INSERT) ref_of[i] = r++;
    // If the counts differ, an entry can't be tied to its reference word, and a wrong word might
    // be confirmed.
    if (r != refs.size()) {
        MODE_LOG(2, "%s skipped, %zu aligned reference words for %zu", kName, r, refs.size());
        return;
    }
    void* ch = channel();
    // The word list is kept for as long as the channel stays the same. An empty list, as after a
    // failed look-up, is asked for again next time.
    if (ch != m_vocabulary_channel || m_vocabulary.empty()) {
        m_vocabulary_channel = ch;
        if (m_base->get_network_words(ch, m_vocabulary) == 0)
            MODE_LOG(2, "%s skipped, the channel does not list its words", kName);
    }
    if (m_vocabulary.empty()) return;
    const std::string& audio = m_stream.session_audio();
    const std::size_t frame = static_cast<std::size_t>(sample_rate() * 2 / 100);  // bytes of 10 ms
    const float w = score_age_scale(asr_param.score_sentence_normalize_max_w, asr_param.score_sentence_normalize_min_w);
    // A failed alignment only leaves its word as it was: the session's code stays.
    const int code = yk_asr_pronunciation_evaluate_error_code_201708271822;
    bool aligned_alone = false;
    std::vector<std::pair<std::size_t, word_t>> confirmed_at;
    std::vector<word_t> found;  // the entries as the free recognition gave them
    for (std::size_t i = 0; i < aligned.size(); ++i) {
        if (!paragraph_confirm_candidate(aligned[i], m_vocabulary)) continue;
        int begin = 0, end = 0;
        if (!paragraph_confirm_span(aligned, i, kConfirmReachFrames, kConfirmMinFrames, begin, end)) continue;
        // Frames become byte positions: at 16 kHz a frame is 320 bytes, so frame 200 starts at
        // byte 64000.
        std::size_t from = static_cast<std::size_t>(begin) * frame;
        std::size_t length = static_cast<std::size_t>(end - begin) * frame;
        pron_evaluate_server_base::clamp_speech_span(from, length, audio.size());
        // Tested again because fitting the span to the recorded audio may have shortened it.
        if (length < static_cast<std::size_t>(kConfirmMinFrames) * frame) continue;
        const word_t& ref = refs[ref_of[i]];
        std::vector<word_t> out;
        // Set before the call, so the channel is put back even when the alignment fails.
        aligned_alone = true;
        if (m_base->asr_force_align(ch, std::vector<std::string>{ref.word}, refs, out, audio.data() + from, length) ==
            0) {
            MODE_LOG(2, "%s: forced alignment of [%s] failed", kName, ref.word.c_str());
            continue;
        }
        // Only an entry with exactly this text, a single pronunciation and at least one phone can
        // be timed and scored.
        const auto heard = std::find_if(out.begin(), out.end(), [&ref](const word_t& o) {
            return o.word == ref.word && o.prons.size() == 1 && !o.prons[0].phones.empty();
        });
        if (heard == out.end()) continue;
        word_t confirmed = aligned[i];
        confirmed.prons = heard->prons;
        // The aligned phones count from the start of the excerpt. The shift uses from and not
        // begin, since the fitting above may have moved the start.
        const int shift = static_cast<int>(from / frame);
        for (phone_t& p : confirmed.prons[0].phones) {
            p.begin_frame += shift;
            p.end_frame += shift;
        }
        YK_ASR_PronEval_Word probe;
        double sum = 0.0;
        int count = 0;
        // A trial score: sum and count are thrown away, and compute_word_score scores the
        // confirmed word again for the result. The similarity of 1 leaves the score unadjusted.
        if (!utterance_score_matched_word(confirmed, probe, w, 1.0f, sum, count)) continue;
        const bool match = probe.pron_accuracy >= threshold;
        MODE_LOG(0, "%s: [%s] %s over frames %d-%d: %.3f (threshold %.3f)", kName, ref.word.c_str(),
                 match ? "confirmed" : "not confirmed", begin, end, probe.pron_accuracy, threshold);
        if (!match) continue;
        confirmed.type = WT_MATCH;
        // Copied before the first replacement. The placing step needs the substitutes with their
        // own times, while aligned takes the confirmed words to narrow the spans that follow.
        if (confirmed_at.empty()) found = aligned;
        confirmed_at.emplace_back(i, confirmed);
        // Later words' spans start from this one's edges.
        aligned[i] = std::move(confirmed);
    }
    if (!confirmed_at.empty()) {
        const std::size_t before = aligned.size() - confirmed_at.size();
        aligned = paragraph_place_confirmed(found, confirmed_at);
        MODE_LOG(0, "%s: %zu words confirmed, %zu other entries for %zu", kName, confirmed_at.size(),
                 aligned.size() - confirmed_at.size(), before);
    }
    // The channel goes back to the free recognition's set-up.
    if (aligned_alone) use_big_lm(*m_base, ch, kSource, kName);
    // Put back after the language model call too, so a code set by that step is dropped along with
    // those of failed alignments.
    yk_asr_pronunciation_evaluate_error_code_201708271822 = code;
}

int pron_evaluate_server_mode_paragrapha_en::align_text(const std::vector<word_t>& refs, const std::vector<word_t>& hyp,
                                                        std::vector<std::string>& ref_strs,
                                                        std::vector<std::string>& hyp_strs, std::vector<int>& tags,
                                                        float* similarity) {
    aligner(m_base).align_text(refs, hyp, ref_strs, hyp_strs, tags, similarity);
    return 1;
}

// Produces one entry per alignment column, with the reference word's text and the times of what
// was recognised there. hyp may come back changed when compound words were joined. An empty hyp
// returns 0 and leaves aligned as it was.
int pron_evaluate_server_mode_paragrapha_en::align_hyp_ref_words(std::vector<word_t>& hyp,
                                                                 const std::vector<word_t>& refs,
                                                                 std::vector<word_t>& aligned) {
    if (hyp.empty()) return 0;
    aligned.clear();
    std::vector<std::string> ref_strs, hyp_strs;
    std::vector<int> tags;
    align_text(refs, hyp, ref_strs, hyp_strs, tags, nullptr);
    if (asr_param.eval_lang_type == 0 && ref_strs.size() == hyp_strs.size() && tags.size() == ref_strs.size()) {
        std::vector<word_t> columns(ref_strs.size());
        std::size_t next = 0;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            columns[i].word = hyp_strs[i];
            // Deleted columns have no recognised word, so hyp advances only on the others; this
            // keeps each word with its own phones.
            if (tags[i] != WT_DELETE && next < hyp.size()) columns[i].prons = hyp[next++].prons;
        }
        if (process_comb_word(ref_strs, columns, tags)) {
            std::vector<word_t> merged;
            // Leaves out deleted columns, which have no phones, and the emptied halves of joined
            // compounds. The columns no longer fit afterwards, so the texts are aligned a second
            // time.
            for (word_t& c : columns)
                if (!c.word.empty() && !c.prons.empty()) merged.push_back(std::move(c));
            hyp = std::move(merged);
            align_text(refs, hyp, ref_strs, hyp_strs, tags, nullptr);
            MODE_LOG(0, "dealing with possible matching errors caused by compound words.");
        }
    }
    std::size_t next = 0;
    for (std::size_t i = 0; i < tags.size() && i < ref_strs.size(); ++i) {
        word_t e;
        e.type = tags[i];
        if (tags[i] == WT_INSERT) {
            // An inserted word is shown as an asterisk but keeps the times of the speech heard
            // there.
            e.word = "*";
        } else {
            e.word = ref_strs[i];
        }
        if (tags[i] != WT_DELETE) {
            if (next < hyp.size()) e.prons = hyp[next].prons;
            ++next;
        } else if (!aligned.empty()) {
            // A deletion borrows the phones of the entry before it: for reference \"a b c\" read
            // as \"a c\", the entry for b carries the times of a. A deletion at the very start has
            // none.
            e.prons = aligned.back().prons;
        }
        aligned.push_back(std::move(e));
    }
    MODE_LOG(0, "REF : %s ", join_word_texts(refs).c_str());
    MODE_LOG(0, "HYP : %s ", join_word_texts(hyp).c_str());
    for (const word_t& e : aligned) MODE_LOG(0, "AlignRes: %s  %d ", e.word.c_str(), e.type);
    return 1;
}

// Joins two neighbouring columns that together spell a hyphenated reference word. For
// \"well-known\" heard as \"well\" and \"known\", the column tagged as substitute takes the full
// word and both sets of phones, and the other is emptied. Returns true if anything was joined,
// which tells the caller to align again.
bool pron_evaluate_server_mode_paragrapha_en::process_comb_word(const std::vector<std::string>& refs,
                                                                std::vector<word_t>& columns,
                                                                const std::vector<int>& tags) {
    if (refs.size() != columns.size() || tags.size() != columns.size()) return false;
    bool merged = false;
    const auto append_phones = [](word_t& to, const word_t& from) {
        if (to.prons.empty() || from.prons.empty()) return;
        to.prons[0].phones.insert(to.prons[0].phones.end(), from.prons[0].phones.begin(), from.prons[0].phones.end());
    };
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string& r = refs[i];
        const std::string& t = columns[i].word;
        if (tags[i] != WT_SUBSTITUTE || t.empty() || r.find('-') == std::string::npos) continue;
        const std::size_t at = r.find(t);
        if (at == std::string::npos) continue;
        if (at == 0) {
            if (i + 1 < columns.size() && (tags[i + 1] == WT_INSERT || tags[i + 1] == WT_SUBSTITUTE) &&
                t + "-" + columns[i + 1].word == r) {
                // The substitute holds the first half, so the phones of the next column are added
                // behind its own and stay in time order.
                columns[i].word = r;
                append_phones(columns[i], columns[i + 1]);
                columns[i + 1].word.clear();
                columns[i + 1].prons.clear();
                merged = true;
            }
        } else if (at + t.size() == r.size() && i >= 1 && tags[i - 1] == WT_INSERT &&
                   columns[i - 1].word + "-" + t == r) {
            columns[i].word = r;
            // Here the substitute holds the second half. Its phones are added behind those of the
            // column before and the lists are then swapped, so the joined word again runs from
            // first to second half.
            append_phones(columns[i - 1], columns[i]);
            std::swap(columns[i].prons, columns[i - 1].prons);
            columns[i - 1].word.clear();
            columns[i - 1].prons.clear();
            merged = true;
        }
    }
    return merged;
}

// Makes one candidate the working reference by setting words, tokens and index together. It runs
// for a single reference too, where it picks candidate 0 again; if none qualifies, the current
// reference stays.
int pron_evaluate_server_mode_paragrapha_en::find_best_reference(const std::vector<word_t>& hyp) {
    int best_matches = 0;
    float best_score = -1.0f;
    for (std::size_t g = 0; g < m_group_ref_words.size(); ++g) {
        MODE_LOG(0, "the ref text: %s", g < m_ref_groups.size() ? m_ref_groups[g].second.c_str() : "");
        std::vector<std::string> ref_strs, hyp_strs;
        std::vector<int> tags;
        float similarity = 0.0f;
        align_text(m_group_ref_words[g], hyp, ref_strs, hyp_strs, tags, &similarity);
        int matches = 0;
        for (int t : tags)
            if (t == WT_MATCH) ++matches;
        // Most matches win, then the higher similarity: 5 matches at 0.6 beat 4 at 0.9. An equal
        // pair keeps the earlier candidate, and the start at -1 lets one without matches through.
        if (matches > best_matches || (matches == best_matches && similarity > best_score)) {
            m_ref_tokens = m_group_ref_tokens[g];
            m_ref_words = m_group_ref_words[g];
            m_best_ref_idx = static_cast<int>(g);
            best_matches = matches;
            best_score = similarity;
            MODE_LOG(0, "find best ref: %s match_num: %d align_score: %.2f",
                     g < m_ref_groups.size() ? m_ref_groups[g].second.c_str() : "", matches, similarity);
        }
    }
    return 1;
}

// Writes one result word per aligned entry and scores the matched ones. Overall accuracy is the
// mean over phones, not words: sums of 1.8 over two phones and 2.4 over four give 4.2 / 6 = 0.70,
// where the mean of the two words would be 0.75.
int pron_evaluate_server_mode_paragrapha_en::compute_word_score(std::vector<word_t>& aligned, YKASR_PronEvalRes& res,
                                                                float w, float b,
                                                                const std::vector<float>& similarities) {
    res.pron_accuracy = -1.0f;
    res.pron_completion = 0.0f;
    res.score = 0.0f;
    res.sentence_id = m_sentence_num;
    res.reftext_id = -1;
    res.words.clear();
    double phone_sum = 0.0;
    int phone_count = 0, scored = 0;
    score_normalize(0.0f, w, b);
    for (std::size_t i = 0; i < aligned.size(); ++i) {
        const word_t& e = aligned[i];
        const float sim = i < similarities.size() ? similarities[i] : 1.0f;
        MODE_LOG(0, "Word: %s   tag: %s  sim score: %f", e.word.c_str(), match_tag_to_cstr(e.type), sim);
        YK_ASR_PronEval_Word word;
        word.word = e.word;
        word.rword = e.key;
        word.mbtm = word.metm = -1;
        word.pron_accuracy = word.pron_fluency = -1.0f;
        word.tag = static_cast<YK_ASR_PronEval_WordTag>(e.type);
        word.keyword_tag = 0;
        res.words.push_back(word);
        YK_ASR_PronEval_Word& out = res.words.back();
        if (e.type == WT_MATCH) {
            // Remembered so that a word whose match is withdrawn below also leaves the overall
            // accuracy.
            const double sum_before = phone_sum;
            const int count_before = phone_count;
            if (!utterance_score_matched_word(e, out, w, sim, phone_sum, phone_count)) {
                MODE_LOG(3, "%s failed, hyp word pron : %s  invalid ", "compute_word_score", e.to_string().c_str());
                return 0;
            }
            ++scored;
            // A similarity below 1 marks a match that rests on likeness and not on the same word.
            // If its accuracy misses the threshold it becomes a substitute again: its phones and
            // score are removed and the totals go back to their values before it.
            if (sim < 1.0f && out.pron_accuracy < asr_param.score_optimization_paragrapha_mode_ch_subs_score_threshold) {
                MODE_LOG(0,
                         "Word label: %s rlabel: %s score: %.3f, similarity: %.3f, score less than threshold and "
                         "restore tag to WT_SUBSTITUTE",
                         out.word.c_str(), out.rword.c_str(), out.pron_accuracy, sim);
                out.phones.clear();
                out.tag = WT_SUBSTITUTE;
                out.pron_accuracy = -1.0f;
                phone_sum = sum_before;
                phone_count = count_before;
                --scored;
            }
        } else if ((e.type == WT_INSERT || e.type == WT_SUBSTITUTE) && !e.prons.empty() &&
                   !e.prons[0].phones.empty()) {
            // Frames become milliseconds, so frame 120 is 1200. Deleted words keep -1, because the
            // phones they carry belong to the word before.
            out.mbtm = e.prons[0].phones.front().begin_frame * 10;
            out.metm = e.prons[0].phones.back().end_frame * 10;
        }
    }
    // Stays at -1 when no word was scored, which tells that case from an accuracy of 0.
    if (scored > 0 && phone_count > 0) res.pron_accuracy = static_cast<float>(phone_sum / phone_count);
    return 1;
}

float pron_evaluate_server_mode_paragrapha_en::score_age_scale(float max_value, float min_value) const {
    return utterance_age_scale(m_base->m_score_coefficient, max_value, min_value);
}

float pron_evaluate_server_mode_paragrapha_en::score_normalize(float x, float w, float b) {
    YK_LOG(0, "W: %.3f  B: %.3f", w, b);
    // Dividing the arctangent by half pi keeps the value between -1 and 1: w * x = 1 gives 0.5,
    // and larger products approach 1 without reaching it.
    return std::atan(w * x) / 1.5707963f;
}

void pron_evaluate_server_mode_paragrapha_en::process_completion(YKASR_PronEvalRes& res) {
    float s = 0.0f, d = 0.0f, i = 0.0f;
    std::vector<std::string> parts;
    // The setting holds three numbers joined by hyphens, so \"0.3-0.1-0\" gives s = 0.3 and d =
    // 0.1. As the hyphen is the separator, negative values can't be written. Any other number of
    // parts leaves the coefficients at zero.
    base_tools::str_util::split(asr_param.paragrapha_mode_completion_coef_sdi, parts, "-");
    if (parts.size() == 3) {
        s = static_cast<float>(base_tools::read_double(parts[0].c_str()));
        d = static_cast<float>(base_tools::read_double(parts[1].c_str()));
        i = static_cast<float>(base_tools::read_double(parts[2].c_str()));
    } else {
        MODE_LOG(2, "asr_param.paragrapha_mode_completion_coef_sdi : %s  : invalid completion using default coef 0-0-0",
                 asr_param.paragrapha_mode_completion_coef_sdi.c_str());
    }
    MODE_LOG(0, "completion s-d-i: %.3f-%.3f-%.3f", s, d, i);
    utterance_completion(res, s, d, kSource);
}

void pron_evaluate_server_mode_paragrapha_en::process_fluency(YKASR_PronEvalRes& res, bool overall) {
    utterance_fluency(*m_base, res, overall);
}

void pron_evaluate_server_mode_paragrapha_en::process_score_rescale(YKASR_PronEvalRes& res) {
    utterance_score_rescale(res);
}

void pron_evaluate_server_mode_paragrapha_en::process_word_reference_map(YKASR_PronEvalRes& res) {
    utterance_map_reference(res, m_ref_tokens, kSource);
}

void pron_evaluate_server_mode_paragrapha_en::process_restore_user_define_word(YKASR_PronEvalRes& res, int start) {
    // While streaming, the index is still the 0 set by begin_session, which fits because only a
    // single reference is evaluated then. The final evaluation sets it to the chosen candidate.
    if (m_best_ref_idx < 0 || static_cast<std::size_t>(m_best_ref_idx) >= m_group_user_words.size()) return;
    std::vector<word_t>& saved = m_group_user_words[static_cast<std::size_t>(m_best_ref_idx)];
    // start is the reference position of the result's first word. The saved words follow the
    // reference order, so with start 12 the first 12 are left out; otherwise the result would be
    // paired with words from the beginning.
    if (start > 0) {
        // Limited to both lists, so the iterator below can't pass the end of saved.
        std::size_t from = static_cast<std::size_t>(start);
        if (from > m_ref_words.size()) from = m_ref_words.size();
        if (from > saved.size()) from = saved.size();
        std::vector<word_t> rest(saved.begin() + static_cast<std::ptrdiff_t>(from), saved.end());
        m_base->restore_user_define_word(res, rest);
    } else {
        m_base->restore_user_define_word(res, saved);
    }
}

int pron_evaluate_server_mode_paragrapha_en::process_keyword_match_info(YKASR_PronEvalRes& res) {
    static const char* const kName = "process_keyword_match_info";
    if (m_key_phrases.empty()) return 1;
    utterance_key_phrase_hits(res, m_key_phrases, kSource, kName);
    return 1;
}

int pron_evaluate_server_mode_paragrapha_en::add_global_statistic_result() {
    m_results.clear();
    m_base->clear_eval_res(m_cur_result);
    std::vector<word_t> all;
    for (const auto& s : m_sentence_hyps) all.insert(all.end(), s.begin(), s.end());
    // Has to come before the alignment, which reads the words and tokens of the chosen candidate
    // and decides by their number whether the reference is long.
    find_best_reference(all);
    if (align_asr_result(all, true, true) == 0) {
        MODE_LOG(3, "%s failed,call align_asr_result failed", "add_global_statistic_result");
        return 0;
    }
    // Reference keys are mapped while the result still has the words used for alignment; the
    // user's own words are put back afterwards.
    process_word_reference_map(m_cur_result);
    if (m_restore_user_word) process_restore_user_define_word(m_cur_result, 0);
    // Completion was taken inside the final alignment, before scaling.
    process_fluency(m_cur_result, true);
    // Looks at the result after the user words were restored, so the phrases are compared with the
    // words as they will be reported.
    process_keyword_match_info(m_cur_result);
    utterance_overall_accuracy(m_cur_result);
    m_cur_result.sentence_id = -1;
    // With several candidates this names the one chosen; a single reference is 0.
    m_cur_result.reftext_id = m_multi_refs ? m_best_ref_idx : 0;
    const float a = m_cur_result.pron_accuracy;
    const float c = m_cur_result.pron_completion;
    // Equals a * c * (2 - c), so an incomplete reading loses less than with the plain product: a =
    // 0.8 and c = 0.5 give 0.2 + 0.4 = 0.6 and not 0.4. A complete reading scores its accuracy,
    // and zero completion gives 0.
    m_cur_result.score = c * ((1.0f - c) * a) + a * c;
    utterance_settle_empty(m_cur_result);
    // Exactly one record is published, even when nothing was recognised. The working result is
    // cleared right after, because a moved-from object has no dependable contents.
    m_results.push_back(std::move(m_cur_result));
    m_base->clear_eval_res(m_cur_result);
    return 1;
}

}  // namespace yk_asr_pronunciation_evaluate
