#pragma once

#include <istream>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/ed_comparer.h"

namespace yk_asr_txt_pron_eval {

/// Compares Chinese words by the pinyin readings of a word-to-pinyin dictionary, and
/// pinyin syllables by a table of similar syllables. Loaded once under the server's
/// initialisation lock, read concurrently afterwards (no lock of its own).
class Chinese_Comparer : public ED_Comparer {
public:
    /// The process-wide instance (never null), empty until loaded.
    static Chinese_Comparer* Instance();

    str_comp_fun Comp() override;
    word_comp_fun Comp2() override;
    int Type() override { return 1; }
    str_comp_fun CompPinyin() override;
    str_comp_fun CompPinyinStrict() override;

    /// `load_res` over the two texts. Either text empty: error log, error code 200051,
    /// returns 0 and loads neither. Returns 1 on success.
    int load_res_str(const std::string& word2pinyin, const std::string& sim_pinyin);
    /// Forgets every loaded reading and similarity (a new initialisation).
    void clear_tables();
    /// Dictionary lines "word reading..." (a reading is a syllable with an optional tone
    /// digit; lines with fewer than two fields are logged and skipped) and similar-syllable
    /// lines of exactly two toneless syllables declared similar both ways (a one-field line
    /// is logged and skipped, a longer one skipped: the score optimisation's three-field
    /// phone table loads no pair). Adds to what is loaded.
    /// Either stream already failed: error log, error code 200051, returns 0, nothing loaded.
    int load_res(std::istream& word2pinyin, std::istream& sim_pinyin);

    /// 1.0 for equal texts or a shared toned reading, 0.23 for a shared toneless
    /// reading, otherwise (and for words missing from the dictionary) 0.01.
    float IsChineseWordSame(const std::string& a, const std::string& b) const;
    /// For a reference word of type 104 (user-defined pronunciation) when both words
    /// have pronunciations: 1.0 when they share one, else 0.01. Otherwise the texts are
    /// compared with `IsChineseWordSame`.
    float IsChineseWordSame2(const yk_asr_pronunciation_evaluate::word_t& a,
                             const yk_asr_pronunciation_evaluate::word_t& b) const;
    /// Some pronunciation of a and some of b have the same phones (at least one).
    static bool pron_equal(const yk_asr_pronunciation_evaluate::word_t& a,
                           const yk_asr_pronunciation_evaluate::word_t& b);
    /// 1.0 when the syllables are equal, equal without digits, or similar by the table;
    /// the reference side may list alternatives separated by "|". Otherwise 0.01.
    float IsPinyinWordSame(const std::string& a, const std::string& b) const;
    /// 1.0 when a equals b byte for byte (tones count), otherwise 0.01.
    float IsPinyinWordSameStrict(const std::string& a, const std::string& b) const;

    /// 0 with `id` set when the dictionary holds `word`; -1 (id untouched) otherwise.
    int Word2ID(const std::string& word, int& id) const;

private:
    /// True when `a` is `b` or the table declares them similar.
    bool syllable_similar(const std::string& a, const std::string& b) const;

    std::unordered_map<std::string, int> m_word_ids;    ///< dictionary word -> id
    std::unordered_map<std::string, int> m_pinyin_ids;  ///< toned and toneless syllables, one numbering
    std::unordered_map<int, std::vector<int>> m_toned;     ///< word id -> reading ids as written
    std::unordered_map<int, std::vector<int>> m_toneless;  ///< word id -> the same without tone 1-4
    std::unordered_map<std::string, std::set<std::string>> m_similar;  ///< syllable -> similar ones
};

}  // namespace yk_asr_txt_pron_eval
