#pragma once

#include <string>
#include <vector>

#include "eval/pron_t.h"

namespace yk_asr_pronunciation_evaluate {

/// One reference or recognised word. Plain value: copies are deep and member-wise.
struct word_t {
    std::string word;          ///< the word text (lower-case English, Chinese, pinyin, or a label)
    std::string key;           ///< reference form, e.g. "hello_0" (item text, "_", item index)
    std::vector<pron_t> prons; ///< pronunciation alternatives; a recognised word has exactly one
    /// Word type code (100 base lexicon, 101 expanded dictionary, 102 g2p, 104 user-defined
    /// pronunciation, 105 none found, 106 candidate placeholder, 1033 out of vocabulary,
    /// 5 recognised, -1 unset); aligned lists of the modes keep a match tag here instead.
    int type = -1;
    float score = -1.0f;       ///< debug word mode score; -1 not computed

    /// "word:key:" then each pronunciation as "-phone" per phone followed by one blank
    /// (the last blank dropped), then "   ->tag: <type>". Byte-exact: it keys the
    /// reference-network cache.
    std::string to_string() const;
    /// The pronunciations as in `to_string`, separated by single blanks, no trailing blank.
    std::string prons_string() const;
};

}  // namespace yk_asr_pronunciation_evaluate
