#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "eval/pron_eval_res.h"

namespace yk_asr_pronunciation_evaluate {

/// One dictionary pronunciation and the letters of each of its phones.
struct phone_letter_info {
    std::string pron;     ///< the phones without digits, joined by "-"
    std::string letters;  ///< the letters of each phone in order, joined by "#" (none is empty)
    std::size_t count = 0;  ///< phones (and letter groups)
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

private:
    /// Empties the dictionary and loads the lines of `text`.
    static void load(std::string_view text);
};

}  // namespace yk_asr_pronunciation_evaluate
