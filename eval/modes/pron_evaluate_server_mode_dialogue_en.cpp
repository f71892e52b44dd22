/*
 * Scores a spoken answer against a set of acceptable answers. The reference text is split into
 * sentences and their placeholders are multiplied out into candidate answers; during the session
 * the recognised words of each utterance are collected, and at the end they are aligned with each
 * candidate, one is chosen and a single result record is built. Key phrases then decide
 * completion, while unkey phrases, when heard, replace the scoring with a zero result.
 * begin_session clears references and phrases, so both have to be set after it and before
 * end_session. Candidate texts, candidate words and the sentence map share one index and have to
 * be filled and cleared together.
 */
#include "eval/modes/pron_evaluate_server_mode_dialogue_en.h"

#include <cmath>
#include <cstdint>

#include "base/logger.h"
#include "base/str_util.h"
#include "eval/error_code.h"
#include "eval/modes/mode_util.h"
#include "eval/modes/pron_evaluate_server_mode_paragrapha_en.h"
#include "eval/modes/sentence_evaluator.h"
#include "eval/modes/utterance_scoring.h"
#include "eval/modes/word_type.h"
#include "eval/pron_eval_param.h"
#include "eval/pron_evaluate_server_base.h"

namespace yk_asr_pronunciation_evaluate {

namespace {
constexpr const char* kSource = "src/yk_asr_pron_eval_server_mode_dialogue_en";
constexpr const char* kClass = "pron_evaluate_server_mode_dialogue_en";
constexpr int kDialogueTextId = 6;

std::size_t placeholder_count(const std::vector<word_t>& words) {
    std::size_t n = 0;
    for (const word_t& w : words)
        if (w.type == WORD_TYPE_CANDIDATE_GROUP) ++n;
    return n;
}

// Candidate answers the words expand to, saturating instead of overflowing.
std::uint64_t expansion_size(const std::vector<word_t>& words) {
    // The product of the group sizes: groups of 3 and 4 alternatives give 12 answers, and words
    // without a group give 1. A group without alternatives makes the product 0, which is also why
    // `k` is tested before the division. Dividing the maximum by `k` detects the overflow before
    // the multiplication happens.
    std::uint64_t n = 1;
    for (const word_t& w : words) {
        if (w.type != WORD_TYPE_CANDIDATE_GROUP) continue;
        const std::uint64_t k = w.prons.size();
        if (k != 0 && n > UINT64_MAX / k) return UINT64_MAX;
        n *= k;
    }
    return n;
}

// A negative setting is read as 0, which refuses any placeholder; cast directly it would become an
// enormous limit.
std::size_t placeholder_limit() {
    return static_cast<std::size_t>(asr_param.candidate_refs_group_num < 0 ? 0 : asr_param.candidate_refs_group_num);
}
}  // namespace

// Returns 0 for a sentence with too many placeholders, because expand_candidate_refs refuses such
// a sentence and it adds no answers to the total.
std::uint64_t dialogue_answer_count(const std::vector<word_t>& tokens) {
    return placeholder_count(tokens) <= placeholder_limit() ? expansion_size(tokens) : 0;
}

// A macro rather than a function, so that the function name and line in the log are those of the
// place that logs.
#define MODE_LOG(level, ...) YK_RICH_LOG(level, kSource, __FUNCTION__, __LINE__, __VA_ARGS__)

pron_evaluate_server_mode_dialogue_en::pron_evaluate_server_mode_dialogue_en(pron_evaluate_server_base* base)
    : m_base(base), m_stream(true, kSource), m_oov(kSource) {}

// Asked of the base at each use instead of being kept, so this class holds no channel pointer of
// its own that could go stale.
void* pron_evaluate_server_mode_dialogue_en::channel() const {
    return m_base->get_asr_handle(pron_evaluate_server_base::ASR_BASE);
}

const char* pron_evaluate_server_mode_dialogue_en::tag_to_cstr(int tag) { return utterance_tag_to_cstr(tag); }

void pron_evaluate_server_mode_dialogue_en::print_score(const YKASR_PronEvalRes& res, const char* title) {
    utterance_print_score(res, title);
}

// ---------------------------------------------------------------------------------
// Candidate answers and key phrases

int pron_evaluate_server_mode_dialogue_en::expand_candidate_refs(const std::vector<word_t>& words,
                                                                 std::vector<std::vector<word_t>>& candidates) {
    const std::size_t groups = placeholder_count(words);
    if (groups > placeholder_limit()) {
        MODE_LOG(3, "%s, multi refs group cnt: %d max refs group cnt: %d", "expand_candidate_refs",
                 static_cast<int>(groups), asr_param.candidate_refs_group_num);
        return 0;
    }
    // One empty candidate to start from: with an empty list the loops below would have nothing to
    // extend and no answer would come out.
    candidates.assign(1, {});
    for (const word_t& w : words) {
        if (w.type == WORD_TYPE_CANDIDATE_GROUP) {
            std::vector<std::vector<word_t>> next;
            for (const auto& c : candidates) {
                for (const pron_t& alt : w.prons) {
                    std::vector<word_t> extended = c;
                    // An alternative keeps its words in the names of its phones. Each becomes an
                    // entry of its own, so that it can be aligned with a recognised word, and
                    // takes over the placeholder's key.
                    for (const phone_t& p : alt.phones) {
                        word_t piece;
                        piece.word = p.name;
                        piece.key = w.key;
                        extended.push_back(std::move(piece));
                    }
                    next.push_back(std::move(extended));
                }
            }
            candidates = std::move(next);
        } else {
            // Only the text and the key are copied; the other fields keep their defaults, and
            // alignment reads just the text.
            word_t plain;
            plain.word = w.word;
            plain.key = w.key;
            for (auto& c : candidates) c.push_back(plain);
        }
    }
    return 1;
}

int pron_evaluate_server_mode_dialogue_en::process_parse_sentences_txt(const char* text, std::size_t len,
                                                                       std::vector<std::string>* words) {
    static const char* const kName = "process_parse_sentences_txt";
    // A null text is turned into an empty string, since a std::string must not be built from a
    // null pointer.
    const std::string all(text == nullptr ? "" : std::string(text, len));
    MODE_LOG(0, "parse sentence txt: %s", all.c_str());
    m_candidate_texts.clear();
    // A second reference in one session replaces the first: indices must stay aligned.
    m_candidates.clear();
    m_candidate_sentence_map.clear();
    std::vector<std::string> pieces;
    base_tools::str_util::split_gbk(all, pieces, "#|");
    // A setting of 0 or less gives a limit of 0, and then the first sentence that has an answer is
    // refused.
    const std::uint64_t limit =
        asr_param.dyn_net_max_dyn_net_pron_num > 0 ? static_cast<std::uint64_t>(asr_param.dyn_net_max_dyn_net_pron_num) : 0;
    std::uint64_t total = 0;
    // `c` numbers the candidates over the whole text and `s` the sentences they came from. Skipped
    // sentences take no number: if the second of three is skipped, the third is number 1.
    int c = 0, s = 0;
    std::vector<word_t> kept_words;
    for (const std::string& piece : pieces) {
        std::vector<word_t> tokens;
        // An unreadable sentence is only skipped; the reference as a whole fails later if no
        // candidate is left.
        if (m_base->preprocess_reference_text(piece.data(), piece.size(), tokens, kDialogueTextId) == 0) {
            MODE_LOG(3, "preprocess_reference_text failed,skip this sentence . input str: %s", piece.c_str());
            continue;
        }
        if (tokens.empty()) continue;
        // Counted before expanding: placeholders multiply the answers.
        const std::uint64_t n = dialogue_answer_count(tokens);
        // The sum saturates like the product does, so a wrapped total cannot slip under the limit.
        // Too many answers refuse the whole text and not just this sentence; candidates stored
        // from earlier sentences stay behind, and `m_reference_ready` keeps them from being
        // scored.
        total = n > UINT64_MAX - total ? UINT64_MAX : total + n;
        if (total > limit) {
            MODE_LOG(3, "%s failed, too many candidate answers: more than %llu", kName,
                     static_cast<unsigned long long>(limit));
            set_error_code(EC_TOO_MANY_PRONS, true);
            return 0;
        }
        std::vector<std::vector<word_t>> expanded;
        if (expand_candidate_refs(tokens, expanded) == 0) {
            MODE_LOG(3, "expand_candidate_refs failed, skip this sentence. input str: %s", piece.c_str());
            continue;
        }
        for (auto& cand : expanded) {
            // The text has to be joined before the candidate is moved into the list, because the
            // move leaves `cand` without its words.
            const std::string joined = join_word_texts(cand);
            m_candidate_texts.push_back(joined);
            m_candidates.push_back(std::move(cand));
            m_candidate_sentence_map[c] = s;
            MODE_LOG(0, "parse sentence group: %d : %s ", s, joined.c_str());
            ++c;
        }
        ++s;
        // The tokens are kept in their unexpanded form for the check of unknown words after the
        // loop, so each alternative is looked at once and not once per candidate.
        kept_words.insert(kept_words.end(), tokens.begin(), tokens.end());
    }
    MODE_LOG(0, "parse sentence word group size: %d real group size: %d", c, s);
    if (c == 0) {
        MODE_LOG(3, "%s failed, no valid refs", kName);
        set_error_code(EC_NO_VALID_REFERENCE, true);
        return 0;
    }
    // Runs after all sentences were read, so that `words` can report the unknown words of the
    // whole text in one call. The reference is refused although its candidates are already stored.
    if (report_oov_tokens(kept_words, words, kSource, kName)) {
        MODE_LOG(3, "%s failed, find oov invalid ref input", kName);
        set_error_code(EC_OOV_REFERENCE, true);
        return 0;
    }
    return 1;
}

int pron_evaluate_server_mode_dialogue_en::set_reference_text(const char* text, std::size_t len,
                                                              std::vector<std::string>* words) {
    // Cleared first, so that a refusal at any later point leaves the session without a reference,
    // whatever the candidate lists still hold.
    m_reference_ready = false;
    if (process_parse_sentences_txt(text, len, words) == 0) {
        MODE_LOG(3, "process_parse_sentences_txt failed!");
        return 0;
    }
    // A failed adaptation is only logged: the answers stand from here on.
    m_reference_ready = true;
    std::string joined;
    // The recogniser is adapted to each expanded answer, one per line, so a sentence with
    // placeholders contributes all its combinations.
    for (const std::string& t : m_candidate_texts) joined += t + "\n\r";
    MODE_LOG(0, "begin do dyn lm adapt process : %s", joined.c_str());
    if (!joined.empty() && m_base->dyn_lm_adapt_process(channel(), joined) == 0)
        MODE_LOG(3, "%s call dyn_lm_adapt_process failed", "set_reference_text");
    return 1;
}

// Reads groups separated by "#", each with phrases separated by "|". An empty text or the literal
// "NULL" succeeds without touching the phrases set before; any other text replaces them.
int pron_evaluate_server_mode_dialogue_en::process_parse_key_phrase_txt(const std::string& text) {
    static const char* const kName = "process_parse_key_phrase_txt";
    if (text.empty() || text == "NULL") return 1;
    MODE_LOG(0, "parse key phrase txt: %s", text.c_str());
    m_key_phrase_groups.clear();
    m_unkey_phrases.clear();
    std::vector<std::string> group_pieces;
    base_tools::str_util::split_gbk(text, group_pieces, "#");
    int group = 0, key_count = 0;
    for (const std::string& gp : group_pieces) {
        std::vector<std::string> phrase_pieces;
        base_tools::str_util::split_gbk(gp, phrase_pieces, "|");
        std::vector<key_phrase> phrases;
        for (const std::string& pp : phrase_pieces) {
            std::map<std::string, std::string> params;
            if (m_base->preprocess_reference_text_read_params(pp.data(), pp.size(), params) == 0) {
                MODE_LOG(3, "%s, read parameters from the reference text failed", kName);
                return 0;
            }
            // A placeholder has no text of its own: the phrase is looked for in each of its
            // alternatives' words.
            key_phrase phrase;
            // A phrase that cannot be read is left out and its group goes on without it, so the
            // group is later judged by its remaining phrases.
            if (!utterance_read_key_phrase(*m_base, pp, kDialogueTextId, phrase, kSource, kName)) continue;
            const std::string joined = utterance_phrase_words(phrase, true);
            // A phrase marked `f_ukey` as "true" goes into one list for the whole text, whatever
            // group it stood in, and does not count towards its group.
            auto it = params.find("f_ukey");
            if (it != params.end() && it->second == "true") {
                m_unkey_phrases.push_back(std::move(phrase));
            } else {
                phrases.push_back(std::move(phrase));
                ++key_count;
            }
            MODE_LOG(0, "parse phrase: %s", joined.c_str());
        }
        // A group with nothing but unkey phrases is not stored, so group indices count only the
        // groups that have key phrases.
        if (!phrases.empty()) {
            MODE_LOG(0, "key phrase group: %d size: %u", group++, static_cast<unsigned>(phrases.size()));
            m_key_phrase_groups.push_back(std::move(phrases));
        }
    }
    MODE_LOG(0, "parse key phrase size: %d", key_count);
    MODE_LOG(0, "parse key phrase group size: %u", static_cast<unsigned>(m_key_phrase_groups.size()));
    MODE_LOG(0, "parse unkey phrase size: %d", static_cast<int>(m_unkey_phrases.size()));
    return 1;
}

int pron_evaluate_server_mode_dialogue_en::set_key_phrase_text(const std::string& text) {
    if (process_parse_key_phrase_txt(text) == 0) {
        MODE_LOG(3, "%s call process_parse_key_phrase_txt failed", "set_key_phrase_text");
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------------
// Session

int pron_evaluate_server_mode_dialogue_en::begin_session() {
    // Nothing of the earlier session outlives this call, whether or not the channels reset.
    m_base->clear_eval_res(m_cur_result);
    m_results.clear();
    m_session_hyp_words.clear();
    m_hyp_words.clear();
    m_stream.reset();
    m_ref_words.clear();
    m_candidates.clear();
    m_candidate_texts.clear();
    m_key_phrase_groups.clear();
    // An earlier exercise's unkey phrases and candidates must not judge this answer.
    m_unkey_phrases.clear();
    m_candidate_sentence_map.clear();
    m_unkey_hit = false;
    m_reference_ready = false;
    m_sentence_num = 0;
    m_best_ref_idx = 0;
    // Comes after the clearing above, so a failed reset leaves an empty session and not the
    // previous one's result. The reference is gone by then as well, and each session needs it set
    // again.
    if (m_base->reset_asr_resource() == 0) {
        MODE_LOG(3, "%s failed, call reset_asr_resource failed", "begin_session");
        return 0;
    }
    m_base->reset_session_param();
    return m_base->reset_vad_online();
}

int pron_evaluate_server_mode_dialogue_en::collect_utterance() {
    if (m_base->get_asr_decode_result(channel(), m_hyp_words, true) == 0) return 0;
    // The recogniser counts frames from the start of the utterance. They are shifted to the
    // session's start before the words are collected, because the later confirmation cuts its
    // stretches out of the whole session's audio by these times.
    pron_evaluate_server_mode_paragrapha_en::hyp_res_time_revise(m_hyp_words, m_stream.speech_offset());
    m_session_hyp_words.insert(m_session_hyp_words.end(), m_hyp_words.begin(), m_hyp_words.end());
    return 1;
}

// Buffers the audio and works through every frame it completes, so one call may finish no
// utterance or several. No result is built here: words only collect until end_session, since the
// choice of an answer needs the whole session.
int pron_evaluate_server_mode_dialogue_en::process(const char* pcm, std::size_t bytes) {
    if (pcm == nullptr || bytes == 0) return 1;
    m_stream.buffer(pcm, bytes);
    void* ch = channel();
    for (;;) {
        const utterance_event ev = m_stream.next_frame(*m_base, ch);
        if (ev == utterance_event::no_frame) break;
        if (ev == utterance_event::failed) return 0;
        // An utterance ended by a fault is collected like a normal one before the call fails, so
        // the words heard up to the fault are still there for end_session.
        if (ev == utterance_event::ended || ev == utterance_event::ended_by_fault) {
            if (collect_utterance() == 0) return 0;
            ++m_sentence_num;
            MODE_LOG(0, "New Sentence.. %d", m_sentence_num);
            if (ev == utterance_event::ended_by_fault) {
                yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_VAD;
                MODE_LOG(3, "%s failed, vad process failed in speech", "process");
                return 0;
            }
        }
    }
    m_base->clear_eval_res(m_cur_result);
    return 1;
}

int pron_evaluate_server_mode_dialogue_en::end_session() {
    static const char* const kName = "end_session";
    // Audio that stopped in mid-speech has an utterance still open; it is finished and collected
    // here, otherwise its words would be missing from the alignment. `step` comes back with the
    // name of the call that failed, for the log.
    if (m_stream.in_speech()) {
        const char* step = "";
        if (m_stream.finish(*m_base, channel(), step) == 0) {
            MODE_LOG(3, "%s failed,call %s failed", kName, step);
            return 0;
        }
        if (collect_utterance() == 0) {
            MODE_LOG(3, "%s failed, call get_asr_decode_result failed", kName);
            return 0;
        }
    }
    m_results.clear();
    // A rejected (or missing) reference leaves an earlier text's answers, or part of the
    // rejected one's, to choose from. A session that recognised nothing keeps its
    // no-speech result.
    if (!m_reference_ready && !m_session_hyp_words.empty()) {
        m_base->clear_eval_res(m_cur_result);
        return pron_evaluate_mode_no_reference(kSource, kName);
    }
    add_global_statistic_result();
    // After an unkey hit the record is already complete: it has no words to look for key phrases
    // in and no accuracies to scale.
    if (m_unkey_hit || m_results.empty()) return 1;
    YKASR_PronEvalRes& res = m_results.front();
    if (!m_key_phrase_groups.empty()) {
        int group = 0;
        // process_post picks the group and hands it back through `group`; the hits are then filled
        // in for that group alone, so the two calls have to stay in this order. Both read the
        // matched words of the finished record.
        process_post(res, group);
        process_keyword_match_info(res, false, group);
    }
    process_score_rescale(res);
    return 1;
}

// Lends pointers into `m_results` without copying, so the records last only until begin_session or
// end_session changes that list.
int pron_evaluate_server_mode_dialogue_en::get_result(const YKASR_PronEvalRes** records, std::size_t* count) {
    return utterance_lend_results(m_results, records, count);
}

// ---------------------------------------------------------------------------------
// Answer scoring

void pron_evaluate_server_mode_dialogue_en::add_global_statistic_result() {
    // Builds the one record of the session in three stages: the search for unkey phrases, the
    // choice of a candidate, and the scoring of the chosen one.
    m_base->clear_eval_res(m_cur_result);
    for (const word_t& h : m_session_hyp_words) {
        YK_ASR_PronEval_Word w;
        w.word = h.word;
        // The recognised words are all tagged as matches, because the unkey search below reads
        // only matched words and has to see everything that was said.
        w.tag = WT_MATCH;
        m_cur_result.words.push_back(w);
    }
    // Done before any alignment, as a hit makes the choice of an answer pointless. The outcome
    // comes back in `m_unkey_hit`; the return value does not tell it.
    process_keyword_match_info(m_cur_result, true, 0);
    if (m_unkey_hit) {
        MODE_LOG(0, "process_keyword_match_info match unkey word");
        m_results.assign(1, m_cur_result);
        m_base->clear_eval_res(m_cur_result);
        return;
    }
    const float w = score_age_scale(asr_param.score_sentence_normalize_max_w, asr_param.score_sentence_normalize_min_w);
    const float b = score_age_scale(asr_param.score_sentence_normalize_max_b, asr_param.score_sentence_normalize_min_b);
    const auto count = [](const std::vector<word_t>& aligned, int type) {
        int n = 0;
        for (const word_t& e : aligned)
            if (e.type == type) ++n;
        return n;
    };
    std::vector<std::vector<word_t>> aligned(m_candidates.size());
    std::vector<int> matches(m_candidates.size(), 0);
    int most = 0;
    // First pass: align every candidate by text only and note the highest match count, which the
    // second pass uses as its bar.
    for (std::size_t g = 0; g < m_candidates.size(); ++g) {
        std::vector<std::string> refs;
        for (const word_t& c : m_candidates[g]) refs.push_back(c.word);
        align_hyp_ref_words(m_session_hyp_words, refs, aligned[g]);
        matches[g] = count(aligned[g], WT_MATCH);
        if (matches[g] > most) most = matches[g];
    }
    // Words the free recognition cannot give are read alone over their audio in every answer
    // that could still be chosen (a confirmation only turns substitutions and deletions into
    // matches), so that such a word counts in the choice as the answer's other words do.
    m_oov.forget_alignments();
    std::vector<bool> confirmed(m_candidates.size(), false);
    for (std::size_t g = 0; g < m_candidates.size(); ++g) {
        // The sum is the most matches this answer can reach. With `most` at 4, an answer of 2
        // matches and 1 substitution can get to 3 at best and is passed over, which saves its
        // forced alignments; one that can just reach 4 stays, since it could still tie.
        if (matches[g] + count(aligned[g], WT_SUBSTITUTE) + count(aligned[g], WT_DELETE) < most) continue;
        // Candidates of one sentence often share words, and a word already aligned over the same
        // stretch is not aligned again but takes its earlier outcome.
        m_oov.confirm(*m_base, channel(), m_stream.session_audio(), w, asr_param.dialogue_mode_oov_confirm_threshold,
                      aligned[g], m_candidates[g]);
        const int before = matches[g];
        matches[g] = count(aligned[g], WT_MATCH);
        confirmed[g] = matches[g] != before;
    }
    // Sum of the matched words' accuracies (0-1 each): how well the answer fits the audio.
    const auto fit = [w](const std::vector<word_t>& entries) {
        // Calculated only to settle ties: matched words of 0.9 and 0.8 sum to 1.7 and beat 0.9 and
        // 0.6 with 1.5. The scores go into a throwaway word, so the record is not touched, and a
        // word that cannot be scored adds nothing.
        double sum = 0.0;
        for (const word_t& e : entries) {
            if (e.type != WT_MATCH) continue;
            YK_ASR_PronEval_Word probe;
            double phones = 0.0;
            int phone_count = 0;
            if (utterance_score_matched_word(e, probe, w, 1.0f, phones, phone_count)) sum += probe.pron_accuracy;
        }
        return sum;
    };
    int best_matches = 0;
    float best_share = -1.0f;
    std::size_t best = m_candidates.size();
    for (std::size_t g = 0; g < m_candidates.size(); ++g) {
        // The match count decides first and the share of the answer's words second: 4 of 10 beats
        // 3 of 3, but 3 of 3 beats 3 of 5. An empty candidate gets a share of 0 to avoid a
        // division by zero.
        const float share = m_candidates[g].empty()
                                ? 0.0f
                                : static_cast<float>(matches[g]) / static_cast<float>(m_candidates[g].size());
        // `best_share` starts at -1, so the first candidate wins even without a match. If nothing
        // matches anywhere, an answer is therefore still chosen and has its words reported.
        bool wins = matches[g] > best_matches || (matches[g] == best_matches && share >= best_share);
        // A tie with a confirmed word in it: a word like the one said can reach the threshold
        // too, with a lower accuracy, so the better fit wins. Otherwise the later answer does.
        if (wins && best < m_candidates.size() && matches[g] == best_matches && share == best_share &&
            (confirmed[g] || confirmed[best]))
            wins = fit(aligned[g]) >= fit(aligned[best]);
        if (wins) {
            best = g;
            best_matches = matches[g];
            best_share = share;
            m_ref_words = m_candidates[g];
            // Translates the candidate's index into the number of its sentence, which is what the
            // record reports; -1 stands for a candidate without an entry.
            auto it = m_candidate_sentence_map.find(static_cast<int>(g));
            m_best_ref_idx = it == m_candidate_sentence_map.end() ? -1 : it->second;
        }
    }
    std::vector<word_t> best_aligned;
    if (best < aligned.size()) best_aligned = std::move(aligned[best]);
    m_base->clear_eval_res(m_cur_result);
    // The order matters: the phones are removed only after the words have been scored and the
    // first fluency pass is done, and the overall accuracy has to be there before it is copied
    // into the score.
    compute_word_score(best_aligned, m_cur_result, w, b);
    process_fluency(m_cur_result, false);
    m_base->remove_phones(m_cur_result);
    process_completion(m_cur_result);
    process_fluency(m_cur_result, true);
    process_word_reference_map(m_cur_result);
    utterance_overall_accuracy(m_cur_result);
    // The score stays 0-1: only the accuracies are scaled afterwards.
    m_cur_result.score = m_cur_result.pron_accuracy;
    m_cur_result.sentence_id = -1;
    m_cur_result.reftext_id = m_best_ref_idx;
    utterance_settle_empty(m_cur_result);
    m_results.assign(1, m_cur_result);
    m_base->clear_eval_res(m_cur_result);
}

// Aligns texts only, then gives each entry the phones of the recognised word it stands for.
// Without recognised words it returns 0 and leaves `aligned` as it was, which is empty for the
// caller in this class.
int pron_evaluate_server_mode_dialogue_en::align_hyp_ref_words(const std::vector<word_t>& hyp,
                                                               const std::vector<std::string>& refs,
                                                               std::vector<word_t>& aligned) {
    if (hyp.empty()) return 0;
    std::vector<std::string> texts;
    for (const word_t& h : hyp) texts.push_back(h.word);
    aligned.clear();
    std::vector<std::string> ref_strs, hyp_strs;
    std::vector<int> tags;
    sentence_evaluator(mode_eval_env(m_base, kClass, kSource)).align_text(refs, texts, ref_strs, hyp_strs, tags);
    // `next` walks through the recognised words and moves on for every tag but a deletion. For the
    // reference "a x c" and the heard "a c", the tags are match, deletion, match: "x" stays
    // without phones and "c" takes the second heard word's. An insertion uses up a word as well,
    // though its text becomes "*".
    std::size_t next = 0;
    for (std::size_t i = 0; i < tags.size() && i < ref_strs.size(); ++i) {
        word_t e;
        e.type = tags[i];
        e.word = tags[i] == WT_INSERT ? std::string("*") : ref_strs[i];
        if (tags[i] != WT_DELETE) {
            if (next < hyp.size()) e.prons = hyp[next].prons;
            ++next;
        }
        aligned.push_back(std::move(e));
    }
    std::string ref_line;
    for (const std::string& r : refs) ref_line += r + " ";
    std::string hyp_line;
    for (const std::string& t : texts) hyp_line += t + " ";
    MODE_LOG(0, "REF : %s ", ref_line.c_str());
    MODE_LOG(0, "HYP : %s ", hyp_line.c_str());
    for (const word_t& e : aligned) MODE_LOG(0, "AlignRes: %s  %d ", e.word.c_str(), e.type);
    return 1;
}

int pron_evaluate_server_mode_dialogue_en::compute_word_score(std::vector<word_t>& aligned, YKASR_PronEvalRes& res,
                                                              float w, float b) {
    (void)b;
    return utterance_score_words(aligned, res, m_sentence_num, w, true, kSource);
}

void pron_evaluate_server_mode_dialogue_en::process_completion(YKASR_PronEvalRes& res) {
    utterance_completion(res, 0.0f, 0.0f, kSource);
}

void pron_evaluate_server_mode_dialogue_en::process_word_reference_map(YKASR_PronEvalRes& res) {
    utterance_map_reference(res, m_ref_words, kSource);
}

// Chooses the key phrase group that the answer fits. The first group with all its phrases found
// ends the search and sets completion to 1; otherwise completion stays -1 and the group with the
// largest share is handed back.
int pron_evaluate_server_mode_dialogue_en::process_post(YKASR_PronEvalRes& res, int& group) {
    res.pron_completion = -1.0f;
    const std::string text = utterance_matched_text(res);
    MODE_LOG(0, "hyp: %s", text.c_str());
    int best = 0;
    float best_share = 0.0f;
    bool whole = false;
    for (std::size_t g = 0; g < m_key_phrase_groups.size() && !whole; ++g) {
        const auto& phrases = m_key_phrase_groups[g];
        int found = 0;
        for (const auto& phrase : phrases) {
            const std::string p = utterance_phrase_log_text(phrase);
            if (utterance_phrase_found(text, phrase)) {
                ++found;
                MODE_LOG(0, "check group: %d key phrase : %s ok ", static_cast<int>(g), p.c_str());
            } else {
                MODE_LOG(0, "check group: %d key phrase : %s failed", static_cast<int>(g), p.c_str());
            }
        }
        if (!phrases.empty() && found == static_cast<int>(phrases.size())) {
            MODE_LOG(0, "Matched key phrase group:%d  in hyp str: %s", static_cast<int>(g), text.c_str());
            best = static_cast<int>(g);
            whole = true;
            break;
        }
        const float share = phrases.empty() ? 0.0f : static_cast<float>(found) / static_cast<float>(phrases.size());
        // With 1 of 3 phrases found in group 0 and 1 of 2 in group 1, the shares are 0.33 and 0.5
        // and group 1 is taken. The strict comparison keeps the earlier group on a tie, and group
        // 0 remains when nothing was found.
        if (found > 0 && share > best_share) {
            best = static_cast<int>(g);
            best_share = share;
        }
    }
    group = best;
    if (whole) res.pron_completion = 1.0f;
    return 1;
}

// Serves two searches: with `unkey` set it looks for the unwanted phrases and ignores `group`,
// otherwise it marks the key phrases of that group. It returns 1 in every case.
int pron_evaluate_server_mode_dialogue_en::process_keyword_match_info(YKASR_PronEvalRes& res, bool unkey, int group) {
    static const char* const kName = "process_keyword_match_info";
    if (unkey) {
        res.ukeyword_hits.assign(m_unkey_phrases.size(), 0.0f);
        // The text starts with a space and each word adds one after it, so the first and the last
        // word are delimited just like those in between.
        std::string text = " ";
        for (const auto& w : res.words)
            if (w.tag == WT_MATCH) text += w.word + " ";
        MODE_LOG(0, "%s, hyp for ukey search: %s", kName, text.c_str());
        bool hit = false;
        for (std::size_t p = 0; p < m_unkey_phrases.size(); ++p) {
            if (!utterance_phrase_found(text, m_unkey_phrases[p])) continue;
            MODE_LOG(0, "%s, find ukey phrase: %s", kName,
                     utterance_phrase_log_text(m_unkey_phrases[p]).c_str());
            res.ukeyword_hits[p] = 1.0f;
            hit = true;
        }
        // A hit wipes words and scores but leaves `ukeyword_hits`, so the record still tells which
        // phrase was heard. The flag makes end_session stop before key phrases and rescaling.
        if (hit) {
            res.words.clear();
            res.pron_accuracy = 0.0f;
            res.pron_fluency = -1.0f;
            res.pron_completion = -1.0f;
            res.sentence_id = -1;
            res.reftext_id = -1;
            res.score = 0.0f;
            res.keyword_hits.clear();
            m_unkey_hit = true;
        }
        return 1;
    }
    // A group outside the list leaves the record unchanged and is no failure.
    if (group < 0 || static_cast<std::size_t>(group) >= m_key_phrase_groups.size()) return 1;
    const auto& phrases = m_key_phrase_groups[static_cast<std::size_t>(group)];
    MODE_LOG(0, "%s, hyp for key search: %s", kName, utterance_matched_text(res).c_str());
    utterance_key_phrase_hits(res, phrases, kSource, kName);
    return 1;
}

float pron_evaluate_server_mode_dialogue_en::score_age_scale(float max_value, float min_value) const {
    return utterance_age_scale(m_base->m_score_coefficient, max_value, min_value);
}

float pron_evaluate_server_mode_dialogue_en::score_normalize(float x, float w, float) {
    // The divisor is half of pi, the limit of the arctangent, so values from 0 upwards map to 0 up
    // to 1. For x = 1, a weight of 1 gives 0.785 / 1.571 = 0.5 and a weight of 2 gives about 0.70:
    // a larger weight climbs faster.
    return std::atan(w * x) / 1.5707963f;
}

void pron_evaluate_server_mode_dialogue_en::process_fluency(YKASR_PronEvalRes& res, bool overall) {
    utterance_fluency(*m_base, res, overall);
}

void pron_evaluate_server_mode_dialogue_en::process_score_rescale(YKASR_PronEvalRes& res) {
    utterance_score_rescale(res);
}

// Scores recognised words without a reference: each is retyped as a match in the caller's list,
// and the result goes to `m_cur_result`, which is cleared first and stays empty when there is
// nothing to score.
int pron_evaluate_server_mode_dialogue_en::align_asr_result(std::vector<word_t>& hyp, bool utterance_end,
                                                            bool final_align) {
    m_base->clear_eval_res(m_cur_result);
    if (hyp.empty()) return 1;
    // In mid-utterance the list is first cut by utterance_drop_delay_words; when that reports
    // nothing to go on with, the call still succeeds with an empty result.
    if (!utterance_end && !final_align && !utterance_drop_delay_words(hyp)) return 1;
    for (word_t& h : hyp) h.type = WT_MATCH;
    const float w = score_age_scale(asr_param.score_sentence_normalize_max_w, asr_param.score_sentence_normalize_min_w);
    const float b = score_age_scale(asr_param.score_sentence_normalize_max_b, asr_param.score_sentence_normalize_min_b);
    compute_word_score(hyp, m_cur_result, w, b);
    process_fluency(m_cur_result, false);
    m_base->remove_phones(m_cur_result);
    return 1;
}

void pron_evaluate_server_mode_dialogue_en::match_word_sequence(std::vector<YK_ASR_PronEval_Word>& words,
                                                                const std::vector<std::string>& phrase) {
    if (phrase.empty()) return;
    // Tags the first place where the phrase stands word for word and stops there; other words keep
    // their tags. In "a b a c" the phrase "a c" fails at 0 and 1 and tags words 2 and 3. Adding
    // the sizes in the condition, instead of subtracting them, keeps the unsigned arithmetic right
    // when the phrase is longer than the text.
    for (std::size_t i = 0; i + phrase.size() <= words.size(); ++i) {
        std::size_t k = 0;
        for (; k < phrase.size(); ++k) {
            MODE_LOG(0, "%s : %s ", words[i + k].word.c_str(), phrase[k].c_str());
            if (words[i + k].word != phrase[k]) break;
        }
        // Tags are set only once the whole phrase has matched, so a partial match leaves no trace.
        if (k == phrase.size()) {
            for (std::size_t j = 0; j < k; ++j) {
                words[i + j].tag = WT_MATCH;
                MODE_LOG(0, "Set : %s Matched", words[i + j].word.c_str());
            }
            return;
        }
    }
}

}  // namespace yk_asr_pronunciation_evaluate
