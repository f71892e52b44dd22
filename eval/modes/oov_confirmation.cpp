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

// A neighbour whose times are its own: a deletion may carry the word before it.
bool recognised(const word_t& w) { return (w.type == WT_MATCH || w.type == WT_SUBSTITUTE) && timed(w); }

// Frames of timed `a` that lie inside timed `b`'s span (0 or less when they do not meet).
int frames_inside(const word_t& a, const word_t& b) {
    return std::min(a.prons[0].phones.back().end_frame, b.prons[0].phones.back().end_frame) -
           std::max(a.prons[0].phones.front().begin_frame, b.prons[0].phones.front().begin_frame);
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
    if (e.type == WT_SUBSTITUTE && timed(e)) {
        const int own_begin = e.prons[0].phones.front().begin_frame;
        const int own_end = e.prons[0].phones.back().end_frame;
        begin = has_prev ? std::max(prev, own_begin - reach) : own_begin - reach;
        end = has_next ? std::min(next, own_end + reach) : own_end + reach;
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

bool oov_insertion_covered(const word_t& insertion, const word_t& word) {
    if (!timed(insertion) || !timed(word)) return false;
    const int inside = frames_inside(insertion, word);
    return inside > 0 && 2 * inside > insertion.prons[0].phones.back().end_frame -
                                           insertion.prons[0].phones.front().begin_frame;
}

std::vector<word_t> oov_place_confirmed(const std::vector<word_t>& aligned,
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
        words.push_back(&c->second);
        // A substitute wholly beside the word aligned alone is a word the free recognition
        // heard there: it stays, as an inserted word. Any overlap makes it its reading of it.
        const word_t& own = aligned[i];
        bool left = false, left_before = false;
        if (own.type == WT_SUBSTITUTE && timed(own)) {
            const int begin = own.prons[0].phones.front().begin_frame;
            left = own.prons[0].phones.back().end_frame > begin && frames_inside(own, word) <= 0;
            left_before = begin < word.prons[0].phones.front().begin_frame;
        }
        word_t inserted;
        if (left) {
            inserted = own;
            inserted.type = WT_INSERT;
            inserted.word = "*";
            inserted.key = "*";
        }
        if (left && left_before) placed.push_back(inserted);
        placed.push_back(std::move(word));
        if (left && !left_before) placed.push_back(std::move(inserted));
    }
    // The free recognition heard the confirmed words as inserted words over the same audio;
    // left in, the result would report that speech twice.
    std::vector<word_t> kept;
    kept.reserve(placed.size());
    for (word_t& e : placed) {
        const bool covered = e.type == WT_INSERT && std::any_of(words.begin(), words.end(), [&e](const word_t* w) {
                                 return oov_insertion_covered(e, *w);
                             });
        if (!covered) kept.push_back(std::move(e));
    }
    return kept;
}

#define CONFIRM_LOG(level, ...) YK_RICH_LOG(level, m_log_source, kName, __LINE__, __VA_ARGS__)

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
    const std::uint64_t rate = asr_param.sample_rate > 0 ? static_cast<std::uint64_t>(asr_param.sample_rate) : 16000;
    const std::size_t frame = static_cast<std::size_t>(rate * 2 / 100);  // bytes of 10 ms
    // A failed alignment only leaves its word as it was: the session's code stays.
    const int code = yk_asr_pronunciation_evaluate_error_code_201708271822;
    bool aligned_alone = false;
    std::vector<std::pair<std::size_t, word_t>> confirmed_at;  // entry and the word aligned alone
    std::vector<word_t> original;                            // the entries as the recognition gave them
    for (std::size_t i = 0; i < aligned.size(); ++i) {
        if (!oov_confirm_candidate(aligned[i], m_vocabulary)) continue;
        int begin = 0, end = 0;
        if (!oov_confirm_span(aligned, i, kConfirmReachFrames, kConfirmMinFrames, begin, end)) continue;
        std::size_t from = static_cast<std::size_t>(begin) * frame;
        std::size_t length = static_cast<std::size_t>(end - begin) * frame;
        pron_evaluate_server_base::clamp_speech_span(from, length, audio.size());
        if (length < static_cast<std::size_t>(kConfirmMinFrames) * frame) continue;
        const word_t& ref = refs[ref_of[i]];
        const auto key = std::make_tuple(ref.word, begin, end);
        const auto known = m_outcomes.find(key);
        if (known != m_outcomes.end()) {
            if (!known->second.confirmed) continue;
            if (confirmed_at.empty()) original = aligned;
            aligned[i].type = WT_MATCH;
            aligned[i].prons = known->second.prons;
            confirmed_at.emplace_back(i, aligned[i]);
            continue;
        }
        outcome& found = m_outcomes[key];  // not confirmed until shown otherwise
        std::vector<word_t> out;
        aligned_alone = true;
        if (base.asr_force_align(channel, std::vector<std::string>{ref.word}, refs, out, audio.data() + from, length) ==
            0) {
            CONFIRM_LOG(2, "%s: forced alignment of [%s] failed", kName, ref.word.c_str());
            continue;
        }
        const auto heard = std::find_if(out.begin(), out.end(), [&ref](const word_t& o) {
            return o.word == ref.word && o.prons.size() == 1 && !o.prons[0].phones.empty();
        });
        if (heard == out.end()) continue;
        word_t confirmed = aligned[i];
        confirmed.prons = heard->prons;
        const int shift = static_cast<int>(from / frame);
        for (phone_t& p : confirmed.prons[0].phones) {
            p.begin_frame += shift;
            p.end_frame += shift;
        }
        YK_ASR_PronEval_Word probe;
        double sum = 0.0;
        int count = 0;
        if (!utterance_score_matched_word(confirmed, probe, w, 1.0f, sum, count)) continue;
        const bool match = probe.pron_accuracy >= threshold;
        CONFIRM_LOG(0, "%s: [%s] %s over frames %d-%d: %.3f (threshold %.3f)", kName, ref.word.c_str(),
                    match ? "confirmed" : "not confirmed", begin, end, probe.pron_accuracy, threshold);
        if (!match) continue;
        found.confirmed = true;
        found.prons = confirmed.prons;
        confirmed.type = WT_MATCH;
        if (confirmed_at.empty()) original = aligned;
        confirmed_at.emplace_back(i, confirmed);
        // Later words' spans start from this one's edges.
        aligned[i] = std::move(confirmed);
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
