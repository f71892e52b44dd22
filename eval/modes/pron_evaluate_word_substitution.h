#pragma once

#include <istream>
#include <string>
#include <unordered_map>

#include "eval/word_t.h"

namespace yk_asr_pronunciation_evaluate {

/// Swaps a Chinese word with a user-defined pronunciation for a sound-alike word whose
/// dictionary pronunciation is the user's syllable. The table is process-wide: loaded
/// during process initialisation, read by every handle afterwards without locks.
class pron_evaluate_word_substitution {
public:
    /// Syllable (tone digit included) -> substitute word.
    static std::unordered_map<std::string, std::string> ch_syll2word_substition;

    /// Loads "syllable word" lines. 0 for an empty text (the table keeps what it held).
    int init(const std::string& text);
    /// Empties the table, then loads it. 0 for a failed stream, and at the first line
    /// without exactly two fields or with a syllable seen before (pairs read before it
    /// stay); 1 otherwise.
    int init(std::istream& in);
    /// True when the first phone of the first pronunciation names a syllable of the
    /// table; false when the word has no such phone.
    bool check_user_pron(const word_t& word);
    /// Replaces the word text by the substitute of its first syllable and empties its
    /// pronunciations (type -1, key kept): 1. 0, word unchanged, without a known syllable.
    int process(word_t& word);
};

}  // namespace yk_asr_pronunciation_evaluate
