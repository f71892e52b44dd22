#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

#include "base/keyed_lines.h"
#include "eval/pron_eval_res.h"

namespace yk_asr_pronunciation_evaluate {

/// One dictionary pronunciation and the letters of each of its phones.
struct phone_letter_info {
    std::string pron;     ///< the phones without digits, joined by "-"
    std::string letters;  ///< the letters of each phone in order, joined by "#" (none is empty)
    std::size_t count = 0;  ///< phones (and letter groups)
};

/// The dictionary over one copy of its text: stored lines indexed by word, a word's
/// pronunciations built from its lines when looked up. Read-only once loaded.
class phone_letter_table {
public:
    /// The pronunciations of `word` in line order; nullopt when absent.
    std::optional<std::vector<phone_letter_info>> find(std::string_view word) const;
    /// The same; std::out_of_range when absent.
    std::vector<phone_letter_info> at(std::string_view word) const;
    /// 1 when the word has an entry, else 0.
    std::size_t count(std::string_view word) const { return m_lines.first(word) == m_lines.kNone ? 0 : 1; }
    /// Distinct words.
    std::size_t size() const { return m_lines.size(); }
    bool empty() const { return m_lines.empty(); }
    void clear() { m_lines.clear(); }

private:
    friend class pron_evaluate_mono_letter_mapper;
    base_tools::keyed_lines m_lines;  ///< the dictionary text, well-formed lines by word
};

/// Tells which letters of an English word each phone stands for. The dictionary is
/// process-wide: loaded during process initialisation, read afterwards without locks.
class pron_evaluate_mono_letter_mapper {
public:
    /// Word text -> its pronunciations in dictionary line order.
    static phone_letter_table phone_letter_map_dict;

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
    static void load(std::string text);
};

}  // namespace yk_asr_pronunciation_evaluate
