#pragma once

#include <istream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "eval/pron_eval_res.h"

namespace yk_asr_pronunciation_evaluate {

/// One dictionary pronunciation split into phone-letter pairs.
struct phone_letter_info {
    std::string pron;  ///< the phones without digits, joined by "-"
    std::vector<std::pair<std::string, std::string>> phone_letters;  ///< (phone, its letters)
};

/// Tells which letters of an English word each phone stands for. The dictionary is
/// process-wide: loaded during process initialisation, read afterwards without locks.
class pron_evaluate_mono_letter_mapper {
public:
    /// Word text -> its pronunciations in dictionary line order.
    static std::unordered_map<std::string, std::vector<phone_letter_info>> phone_letter_map_dict;

    /// Loads a dictionary text ("word ph#on#es let#te#rs" lines). False for an empty text.
    bool init(const std::string& text);
    /// Empties the dictionary and loads every line; malformed lines are skipped with a
    /// warning. False only for a stream already failed.
    bool init(std::istream& in);
    /// Fills `rletter` of the phones of every word whose phones (the reference phones
    /// when `use_rphone`), inserted phones (tag 1) left out, spell one of its dictionary
    /// pronunciations; the first such pronunciation wins. Always true.
    bool mono_letter_map(YKASR_PronEvalRes& res, bool use_rphone);
};

}  // namespace yk_asr_pronunciation_evaluate
