#pragma once

// Reference words outside the free recognition's vocabulary (English). The utterance
// modes score the free recognition's words, and its loop can never give such a word, so
// a correct reading of it is another word or nothing there. At the session end each such
// reference word that the final alignment replaced (or left out) is aligned alone over
// its stretch of the session audio, and becomes a match with those phones when its
// accuracy reaches the mode's threshold.
//
// Times: 10-ms frames counted from the session's start, as the recognised phones count
// them after the modes shift them; the audio is the session's, 16-bit mono PCM at
// `asr_param.sample_rate`, from its first byte.

#include <cstddef>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "eval/word_t.h"

namespace yk_asr_pronunciation_evaluate {

class pron_evaluate_server_base;

/// Whether an aligned entry is a reference word to read again by a forced alignment: a
/// substitution or deletion whose word is not in `vocabulary` (sorted), which the free
/// recognition could never have given.
bool oov_confirm_candidate(const word_t& entry, const std::vector<std::string>& vocabulary);
/// The frames [begin, end) a reference word at aligned[i] is aligned over: from the end of
/// the nearest recognised neighbour before it (a match or substitution; insertions in
/// between are taken in) to the begin of the nearest one after it; no further than
/// `reach` frames beyond the substitute's own span (a deletion: beyond the neighbour's
/// edge) on a side without neighbour or with a far one, never before frame 0. False when
/// the span is shorter than `min_frames`.
bool oov_confirm_span(const std::vector<word_t>& aligned, std::size_t i, int reach, int min_frames, int& begin,
                      int& end);
/// The reference entry after aligned[i] (inserted words between skipped) when both are
/// candidates (`oov_confirm_candidate`) and one of them has no audio of its own (a
/// deletion or an untimed substitute): the recognition's audio then stands for either
/// word, and which one the word aligner gave it to is a guess. aligned.size() when none.
std::size_t oov_confirm_partner(const std::vector<word_t>& aligned, std::size_t i,
                                const std::vector<std::string>& vocabulary);
/// The frames [begin, end) both words of a pair (i before j) are aligned over: from the
/// first begin to the last end of their `oov_confirm_span`s, either of which may be
/// missing. False when neither has a span.
bool oov_confirm_shared_span(const std::vector<word_t>& aligned, std::size_t i, std::size_t j, int reach,
                             int min_frames, int& begin, int& end);
/// Whether more than half of an inserted word's frames lie inside the frames of `word`
/// (both timed by their first pronunciation's phones): the recognition's reading of audio
/// that a reference word aligned alone was found in. False when either has no phones.
bool oov_insertion_covered(const word_t& insertion, const word_t& word);

/// The aligned entries once the words in `confirmed` (an entry's index and that reference
/// word aligned alone over its audio) take their places as matches. A substitute none of
/// whose frames lie inside its confirmed word stays as an inserted word, and so does one
/// left as it was that lies wholly before the confirmed word of an earlier reference word
/// or wholly after that of a later one (its word becomes a deletion); such inserted words
/// go before the first entry heard later. Then every inserted word a confirmed word covers
/// (`oov_insertion_covered`) goes, and every substitute left as it was whose audio a
/// confirmed word covers so becomes a deletion (that word took the audio); the other
/// inserted words and substitutes keep the longer stretch of their phones outside each
/// confirmed word they overlap (one left without phones goes, or becomes a deletion), so
/// that no two entries' times overlap.
std::vector<word_t> oov_place_confirmed(const std::vector<word_t>& aligned,
                                        const std::vector<std::pair<std::size_t, word_t>>& confirmed);

/// The confirmation of one mode, which keeps the words its channel's free recognition can
/// give between sessions (read again when the channel changes).
class oov_confirmation {
public:
    /// `log_source` names the mode in log lines (not owned; a literal).
    explicit oov_confirmation(const char* log_source) : m_log_source(log_source) {}

    /// Confirms the out-of-vocabulary words of a final alignment. `aligned`: entries with
    /// the recognised words' phones (insertions "*"), every entry but an insertion standing
    /// for the next word of `refs`; `audio`: the session's audio. A candidate
    /// (`oov_confirm_candidate`) is aligned alone over its `oov_confirm_span` (at most 1 s
    /// beyond, at least 0.1 s) on `channel`, scored on the curve of weight `w`, and becomes
    /// a match with its own phones when the accuracy (0-1) reaches `threshold`; the
    /// entries are then placed by `oov_place_confirmed`. Nothing is done for a
    /// Chinese evaluation, a threshold above 1, a channel that does not list its words, or
    /// entries that do not line up with `refs`. Of a pair (`oov_confirm_partner`) both
    /// words are aligned alone over their `oov_confirm_shared_span`; the one of the higher
    /// accuracy goes first, confirmed over that span when it reaches `threshold`, and the
    /// other over its own span beside it. A failed alignment leaves its word as it
    /// was and the calling thread's error code as it was; after any alignment the channel
    /// is back on the free recognition's set-up.
    /// A word already aligned alone over the same span since `forget_alignments` is not
    /// aligned again: its outcome is reused.
    void confirm(pron_evaluate_server_base& base, void* channel, const std::string& audio, float w, float threshold,
                 std::vector<word_t>& aligned, const std::vector<word_t>& refs);
    /// Forgets the outcomes kept for reuse (call before confirming over other audio).
    void forget_alignments() { m_outcomes.clear(); }

private:
    // What the alignment of one word alone over one span gave.
    struct outcome {
        bool found = false;           // the alignment gave the word with phones
        float accuracy = -1.0f;       // its accuracy (0-1), -1 when not found
        std::vector<pron_t> prons;    // the word's phones, frames from the session start
    };

    // `word` aligned alone over frames [begin, end) of `audio` (cut to the audio), or its
    // earlier outcome; null when the span holds too little audio. Sets `aligned_alone`
    // when the channel's set-up was changed.
    const outcome* align_alone(pron_evaluate_server_base& base, void* channel, const std::string& audio, float w,
                               const word_t& word, int begin, int end, const std::vector<word_t>& refs,
                               bool& aligned_alone);

    const char* m_log_source;                 // mode named in log lines
    void* m_vocabulary_channel = nullptr;     // channel m_vocabulary was read from
    std::vector<std::string> m_vocabulary;    // words its free recognition can give, sorted
    std::map<std::tuple<std::string, int, int>, outcome> m_outcomes;  // (word, begin, end) -> outcome
};

}  // namespace yk_asr_pronunciation_evaluate
