#include "eval/modes/oov_confirmation.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/logger.h"
#include "eval/error_code.h"
#include "eval/modes/sentence_evaluator.h"
#include "eval/modes/utterance_scoring.h"
#include "eval/pron_eval_param.h"
#include "eval/pron_eval_word_tag.h"
#include "eval/pron_evaluate_server_base.h"

namespace yk_asr_pronunciation_evaluate {

namespace {
// A reference word outside the free recognition's vocabulary is looked for up to 1 s
// beyond what the recognition gave in its place, in at least 0.1 s of audio.
constexpr int kConfirmReachFrames = 100;
constexpr int kConfirmMinFrames = 10;

bool timed(const word_t& w) { return !w.prons.empty() && !w.prons[0].phones.empty(); }

// The first and the end frame of timed `w`.
int begin_of(const word_t& w) { return w.prons[0].phones.front().begin_frame; }
int end_of(const word_t& w) { return w.prons[0].phones.back().end_frame; }

// A neighbour whose times are its own: a deletion may carry the word before it.
bool recognised(const word_t& w) { return (w.type == WT_MATCH || w.type == WT_SUBSTITUTE) && timed(w); }

// Frames of timed `a` that lie inside timed `b`'s span (0 or less when they do not meet).
int frames_inside(const word_t& a, const word_t& b) {
    return std::min(end_of(a), end_of(b)) - std::max(begin_of(a), begin_of(b));
}
}  // namespace

bool oov_confirm_candidate(const word_t& entry, const std::vector<std::string>& vocabulary) {
    if (entry.type != WT_SUBSTITUTE && entry.type != WT_DELETE) return false;
    if (entry.word.empty() || entry.word == "*") return false;
    return !std::binary_search(vocabulary.begin(), vocabulary.end(), entry.word);
}

bool oov_confirm_span(const std::vector<word_t>& aligned, std::size_t i, int reach, int min_frames, int& begin,
                      int& end) {
    if (i >= aligned.size()) return false;
    const word_t& e = aligned[i];
    bool has_prev = false, has_next = false;
    int prev = 0, next = 0;
    for (std::size_t j = i; j-- > 0;) {
        if (!recognised(aligned[j])) continue;
        prev = end_of(aligned[j]);
        has_prev = true;
        break;
    }
    for (std::size_t j = i + 1; j < aligned.size(); ++j) {
        if (!recognised(aligned[j])) continue;
        next = begin_of(aligned[j]);
        has_next = true;
        break;
    }
    if (e.type == WT_SUBSTITUTE && timed(e)) {
        begin = has_prev ? std::max(prev, begin_of(e) - reach) : begin_of(e) - reach;
        end = has_next ? std::min(next, end_of(e) + reach) : end_of(e) + reach;
    } else {
        if (!has_prev && !has_next) return false;
        begin = has_prev ? prev : next - reach;
        end = has_next ? next : prev + reach;
        // A gap longer than both reaches is a pause, not a word the recognition missed.
        if (end - begin > 2 * reach) return false;
    }
    if (begin < 0) begin = 0;
    return end - begin >= min_frames;
}

std::size_t oov_confirm_partner(const std::vector<word_t>& aligned, std::size_t i,
                                const std::vector<std::string>& vocabulary) {
    const std::size_t none = aligned.size();
    if (i >= aligned.size() || !oov_confirm_candidate(aligned[i], vocabulary)) return none;
    std::size_t j = i + 1;
    while (j < aligned.size() && aligned[j].type == WT_INSERT) ++j;
    if (j >= aligned.size() || !oov_confirm_candidate(aligned[j], vocabulary)) return none;
    return recognised(aligned[i]) && recognised(aligned[j]) ? none : j;
}

bool oov_confirm_shared_span(const std::vector<word_t>& aligned, std::size_t i, std::size_t j, int reach,
                             int min_frames, int& begin, int& end) {
    int first_begin = 0, first_end = 0, second_begin = 0, second_end = 0;
    const bool first = oov_confirm_span(aligned, i, reach, min_frames, first_begin, first_end);
    const bool second = oov_confirm_span(aligned, j, reach, min_frames, second_begin, second_end);
    if (!first && !second) return false;
    begin = !first ? second_begin : !second ? first_begin : std::min(first_begin, second_begin);
    end = !first ? second_end : !second ? first_end : std::max(first_end, second_end);
    return true;
}

bool oov_insertion_covered(const word_t& insertion, const word_t& word) {
    if (!timed(insertion) || !timed(word)) return false;
    const int inside = frames_inside(insertion, word);
    return inside > 0 && 2 * inside > end_of(insertion) - begin_of(insertion);
}

namespace {
// Cuts the phones of timed `e` to the longer of its stretches before and after `word`'s
// frames (a phone cut short keeps its share of a known score). False when nothing is left.
bool cut_outside(word_t& e, const word_t& word) {
    const int from = begin_of(word), to = end_of(word);
    const bool keep_before = from - begin_of(e) >= end_of(e) - to;
    std::vector<phone_t> kept;
    for (phone_t p : e.prons[0].phones) {
        const int frames = p.end_frame - p.begin_frame;
        const int b = keep_before ? p.begin_frame : std::max(p.begin_frame, to);
        const int en = keep_before ? std::min(p.end_frame, from) : p.end_frame;
        if (en <= b) continue;
        if (p.score >= 0.0f && frames > 0 && en - b < frames)
            p.score = p.score * static_cast<float>(en - b) / static_cast<float>(frames);
        p.begin_frame = b;
        p.end_frame = en;
        kept.push_back(std::move(p));
    }
    e.prons[0].phones = std::move(kept);
    return !e.prons[0].phones.empty();
}
}  // namespace

std::vector<word_t> oov_place_confirmed(const std::vector<word_t>& aligned,
                                        const std::vector<std::pair<std::size_t, word_t>>& confirmed) {
    std::vector<word_t> placed;
    std::vector<word_t> moved;  // the recognition's words that become inserted words, placed by time below
    std::vector<const word_t*> words;
    for (const auto& c : confirmed)
        if (c.first < aligned.size() && timed(c.second)) words.push_back(&c.second);
    const auto as_inserted = [](const word_t& own) {
        word_t inserted = own;
        inserted.type = WT_INSERT;
        inserted.word = "*";
        inserted.key = "*";
        return inserted;
    };
    for (std::size_t i = 0; i < aligned.size(); ++i) {
        const auto c = std::find_if(confirmed.begin(), confirmed.end(),
                                    [i](const std::pair<std::size_t, word_t>& p) { return p.first == i; });
        const word_t& own = aligned[i];
        if (c == confirmed.end() || !timed(c->second)) {
            // A substitute wholly before a confirmed word of an earlier reference word, or
            // wholly after one of a later word, cannot be its word's reading there: the
            // word was not said, and the recognition heard a word of its own.
            const bool out_of_order =
                own.type == WT_SUBSTITUTE && timed(own) &&
                std::any_of(confirmed.begin(), confirmed.end(), [i, &own](const std::pair<std::size_t, word_t>& p) {
                    if (!timed(p.second)) return false;
                    return (p.first > i && begin_of(own) >= end_of(p.second)) ||
                           (p.first < i && end_of(own) <= begin_of(p.second));
                });
            placed.push_back(own);
            if (out_of_order) {
                placed.back().type = WT_DELETE;
                moved.push_back(as_inserted(own));
            }
            continue;
        }
        word_t word = c->second;
        word.type = WT_MATCH;
        // A substitute wholly beside the word aligned alone is a word the free recognition
        // heard there: it stays, as an inserted word. Any overlap makes it its reading of it.
        if (own.type == WT_SUBSTITUTE && timed(own) && end_of(own) > begin_of(own) && frames_inside(own, word) <= 0)
            moved.push_back(as_inserted(own));
        placed.push_back(std::move(word));
    }
    // Each word the recognition heard beside a confirmed word goes where its audio lies:
    // before the first word heard later (deletions have no audio of their own).
    for (word_t& m : moved) {
        auto at = std::find_if(placed.begin(), placed.end(), [&m](const word_t& e) {
            return e.type != WT_DELETE && timed(e) && begin_of(e) > begin_of(m);
        });
        placed.insert(at, std::move(m));
    }
    // The free recognition heard the confirmed words as inserted words over the same audio;
    // left in, the result would report that speech twice. A substitute another reference
    // word was confirmed over was the recognition's reading of that word: its own word
    // was not said. What is left of either beside a confirmed word keeps only its audio
    // outside that word, so that no two words' times overlap.
    std::vector<word_t> kept;
    kept.reserve(placed.size());
    for (word_t& e : placed) {
        if (e.type != WT_INSERT && e.type != WT_SUBSTITUTE) {
            kept.push_back(std::move(e));
            continue;
        }
        bool gone = std::any_of(words.begin(), words.end(),
                                [&e](const word_t* w) { return oov_insertion_covered(e, *w); });
        for (const word_t* w : words)
            if (!gone && timed(e) && frames_inside(e, *w) > 0) gone = !cut_outside(e, *w);
        if (gone && e.type == WT_SUBSTITUTE) e.type = WT_DELETE;
        if (!gone || e.type == WT_DELETE) kept.push_back(std::move(e));
    }
    return kept;
}

#define CONFIRM_LOG(level, ...) YK_RICH_LOG(level, m_log_source, kName, __LINE__, __VA_ARGS__)

const oov_confirmation::outcome* oov_confirmation::align_alone(pron_evaluate_server_base& base, void* channel,
                                                               const std::string& audio, float w, const word_t& word,
                                                               int begin, int end, const std::vector<word_t>& refs,
                                                               bool& aligned_alone) {
    static const char* const kName = "confirm_out_of_vocabulary";
    const std::uint64_t rate = asr_param.sample_rate > 0 ? static_cast<std::uint64_t>(asr_param.sample_rate) : 16000;
    const std::size_t frame = static_cast<std::size_t>(rate * 2 / 100);  // bytes of 10 ms
    if (begin < 0 || end <= begin) return nullptr;
    std::size_t from = static_cast<std::size_t>(begin) * frame;
    std::size_t length = static_cast<std::size_t>(end - begin) * frame;
    pron_evaluate_server_base::clamp_speech_span(from, length, audio.size());
    if (length < static_cast<std::size_t>(kConfirmMinFrames) * frame) return nullptr;
    const auto key = std::make_tuple(word.word, begin, end);
    const auto known = m_outcomes.find(key);
    if (known != m_outcomes.end()) return &known->second;
    outcome& found = m_outcomes[key];  // not found until shown otherwise
    std::vector<word_t> out;
    aligned_alone = true;
    if (base.asr_force_align(channel, std::vector<std::string>{word.word}, refs, out, audio.data() + from, length) ==
        0) {
        CONFIRM_LOG(2, "%s: forced alignment of [%s] failed", kName, word.word.c_str());
        return &found;
    }
    const auto heard = std::find_if(out.begin(), out.end(), [&word](const word_t& o) {
        return o.word == word.word && o.prons.size() == 1 && !o.prons[0].phones.empty();
    });
    if (heard == out.end()) return &found;
    word_t timed_word = word;
    timed_word.prons = heard->prons;
    const int shift = static_cast<int>(from / frame);
    for (phone_t& p : timed_word.prons[0].phones) {
        p.begin_frame += shift;
        p.end_frame += shift;
    }
    YK_ASR_PronEval_Word probe;
    double sum = 0.0;
    int count = 0;
    if (!utterance_score_matched_word(timed_word, probe, w, 1.0f, sum, count)) return &found;
    found.found = true;
    found.accuracy = probe.pron_accuracy;
    found.prons = std::move(timed_word.prons);
    return &found;
}

void oov_confirmation::confirm(pron_evaluate_server_base& base, void* channel, const std::string& audio, float w,
                               float threshold, std::vector<word_t>& aligned, const std::vector<word_t>& refs) {
    static const char* const kName = "confirm_out_of_vocabulary";
    if (asr_param.eval_lang_type != 0 || threshold > 1.0f) return;
    bool any = false;
    for (const word_t& e : aligned) any = any || e.type == WT_SUBSTITUTE || e.type == WT_DELETE;
    if (!any) return;
    // Every entry but an insertion stands for the next reference word.
    std::vector<std::size_t> ref_of(aligned.size(), 0);
    std::size_t r = 0;
    for (std::size_t i = 0; i < aligned.size(); ++i)
        if (aligned[i].type != WT_INSERT) ref_of[i] = r++;
    if (r != refs.size()) {
        CONFIRM_LOG(2, "%s skipped, %zu aligned reference words for %zu", kName, r, refs.size());
        return;
    }
    if (channel != m_vocabulary_channel || m_vocabulary.empty()) {
        m_vocabulary_channel = channel;
        if (base.get_network_words(channel, m_vocabulary) == 0)
            CONFIRM_LOG(2, "%s skipped, the channel does not list its words", kName);
    }
    if (m_vocabulary.empty()) return;
    // A failed alignment only leaves its word as it was: the session's code stays.
    const int code = yk_asr_pronunciation_evaluate_error_code_201708271822;
    bool aligned_alone = false;
    std::vector<std::pair<std::size_t, word_t>> confirmed_at;  // entry and the word aligned alone
    std::vector<word_t> original;                            // the entries as the recognition gave them
    const auto accept = [&](std::size_t i, const outcome& found) {
        if (confirmed_at.empty()) original = aligned;
        aligned[i].type = WT_MATCH;
        aligned[i].prons = found.prons;
        // Later words' spans start from this one's edges.
        confirmed_at.emplace_back(i, aligned[i]);
    };
    const auto confirm_alone = [&](std::size_t i) {
        int begin = 0, end = 0;
        if (!oov_confirm_span(aligned, i, kConfirmReachFrames, kConfirmMinFrames, begin, end)) return;
        const word_t& ref = refs[ref_of[i]];
        const outcome* found = align_alone(base, channel, audio, w, ref, begin, end, refs, aligned_alone);
        if (found == nullptr || !found->found) return;
        const bool match = found->accuracy >= threshold;
        CONFIRM_LOG(0, "%s: [%s] %s over frames %d-%d: %.3f (threshold %.3f)", kName, ref.word.c_str(),
                    match ? "confirmed" : "not confirmed", begin, end, found->accuracy, threshold);
        if (match) accept(i, *found);
    };
    std::vector<bool> done(aligned.size(), false);
    for (std::size_t i = 0; i < aligned.size(); ++i) {
        if (done[i] || !oov_confirm_candidate(aligned[i], m_vocabulary)) continue;
        done[i] = true;
        const std::size_t j = oov_confirm_partner(aligned, i, m_vocabulary);
        int begin = 0, end = 0;
        if (j < aligned.size() &&
            oov_confirm_shared_span(aligned, i, j, kConfirmReachFrames, kConfirmMinFrames, begin, end)) {
            // Both words over the audio they share: the better one takes it, and the other is
            // looked for beside it.
            const word_t& a = refs[ref_of[i]];
            const word_t& b = refs[ref_of[j]];
            const outcome* first = align_alone(base, channel, audio, w, a, begin, end, refs, aligned_alone);
            const outcome* second = align_alone(base, channel, audio, w, b, begin, end, refs, aligned_alone);
            const float first_accuracy = first != nullptr && first->found ? first->accuracy : -1.0f;
            const float second_accuracy = second != nullptr && second->found ? second->accuracy : -1.0f;
            const bool second_wins = second_accuracy > first_accuracy;
            CONFIRM_LOG(0, "%s: [%s] %.3f and [%s] %.3f over frames %d-%d (threshold %.3f)", kName, a.word.c_str(),
                        first_accuracy, b.word.c_str(), second_accuracy, begin, end, threshold);
            // Only a word the alignment found can take the audio, whatever the threshold.
            const outcome* winner = second_wins ? second : first;
            if (winner != nullptr && winner->found && winner->accuracy >= threshold) {
                accept(second_wins ? j : i, *winner);
                done[j] = true;
                confirm_alone(second_wins ? i : j);
                continue;
            }
        }
        confirm_alone(i);
    }
    if (!confirmed_at.empty()) {
        const std::size_t before = original.size();
        aligned = oov_place_confirmed(original, confirmed_at);
        CONFIRM_LOG(0, "%s: %zu words confirmed, %zu entries for %zu", kName, confirmed_at.size(), aligned.size(),
                    before);
    }
    // The channel goes back to the free recognition's set-up.
    if (aligned_alone) use_big_lm(base, channel, m_log_source, kName);
    yk_asr_pronunciation_evaluate_error_code_201708271822 = code;
}

}  // namespace yk_asr_pronunciation_evaluate
