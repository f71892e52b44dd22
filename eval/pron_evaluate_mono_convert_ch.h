#pragma once

#include <istream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "eval/pron_eval_word.h"
#include "eval/word_t.h"

namespace yk_asr_pronunciation_evaluate {

/// One line of the monophone-syllable dictionary.
struct ch_syll_mono_item {
    std::string syllable;                 ///< what the phone sequence spells (first column)
    std::vector<std::string> units;       ///< output units the phones are grouped into
    std::vector<int> phone_counts;        ///< phones covered by each unit, 1 to 9
};

/// Turns runs of Chinese initials and finals (zh, ong1) into syllables or into the units
/// a dictionary line names, merging their times and accuracies.
///
/// The tables are process-wide: `init` fills them during process initialisation (under
/// its lock, before any handle exists) and everything else only reads them, so any
/// number of handles may convert at once.
class pron_evaluate_mono_convert_ch {
public:
    /// Phone names of a sequence concatenated -> every dictionary line with that sequence.
    static std::unordered_map<std::string, std::vector<ch_syll_mono_item>> ch_syll_mono_map;
    /// Every syllable of the monophone-syllable dictionary.
    static std::unordered_set<std::string> ch_pinyin_set;
    /// Word text -> the syllables the word-to-pinyin dictionary gives it.
    static std::unordered_map<std::string, std::unordered_set<std::string>> ch_word_sylls_set;

    /// Both texts must be non-empty (else an error entry and false, tables untouched);
    /// then loads them as streams.
    static bool init(const std::string& mono_syll_text, const std::string& word_pinyin_text);
    /// Empties the three tables, then loads both dictionaries. A malformed
    /// monophone-syllable line (fewer than four fields, empty parts, counts that are not
    /// one digit 1-9, more or fewer counts than units, counts not adding up to the phones)
    /// fails the whole load; a word-to-pinyin line with fewer than two fields is skipped.
    static bool init(std::istream& mono_syll, std::istream& word_pinyin);

    /// Converts the phones of result words in place. Phones named "#...#" (at least two
    /// characters) mark where the syllables of one word begin; each marked group is
    /// converted on its own with the marker's inner text as its word, the markers are
    /// dropped and the word gets the tone of its last phone. Always true.
    bool process(std::vector<YK_ASR_PronEval_Word>& words);
    /// Renames the phones of every pronunciation to the dictionary's units (times and
    /// scores of the first phones kept). False when a chosen line's counts do not add up
    /// to the phone count.
    bool process(std::vector<word_t>& words);
    /// Replaces the phones of every pronunciation by one phone named by the syllable.
    /// Always true.
    bool process2syll(std::vector<word_t>& words);
    /// Converts one result word whose concatenated phone names are `key`: a key not in
    /// the dictionary empties its phones; false (phones unchanged) when the chosen line's
    /// counts do not add up to the phone count.
    bool mono_convert_core(YK_ASR_PronEval_Word& word, std::string key);
    /// Gives every phone the tone (1-4) of the word's last phone when that one has a tone.
    void unify_tones(YK_ASR_PronEval_Word& word);
};

}  // namespace yk_asr_pronunciation_evaluate
