#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/keyed_lines.h"
#include "eval/pron_eval_word.h"

namespace yk_asr_pronunciation_evaluate {

namespace word_model {

/// One phone of a dictionary pronunciation.
struct mono_info_t {
    std::string yk_mono;         ///< recogniser phone, every '1' removed
    std::string us_mono;         ///< international phone as written, marks included
    std::int32_t stress_pos = -1;  ///< index of the phone carrying this syllable's stress; -1 none
};

/// One dictionary pronunciation.
struct pron_t {
    std::vector<mono_info_t> monos;  ///< in order
    std::string key;                 ///< recogniser phones as written, joined without separator
};

/// One dictionary word.
struct word_t {
    std::string word;          ///< as written (case-sensitive)
    std::vector<pron_t> prons;  ///< in file order
};

}  // namespace word_model

/// The dictionary's words over one copy of its text: the stored lines are indexed by
/// word (an open-addressing table) and an entry is built from its lines when looked up.
/// A hundred thousand words then cost a few bytes each instead of a map node, vectors
/// and strings per phone, and loading reads each line once. Read-only once loaded:
/// handles look words up at once.
class stress_word_table {
public:
    /// The entry of `word`, its pronunciations in file order; nullopt when absent.
    std::optional<word_model::word_t> find(std::string_view word) const;
    /// The same; std::out_of_range when absent.
    word_model::word_t at(std::string_view word) const;
    /// 1 when the word has an entry, else 0.
    std::size_t count(std::string_view word) const { return m_lines.first(word) == m_lines.kNone ? 0 : 1; }
    /// Distinct words.
    std::size_t size() const { return m_lines.size(); }
    bool empty() const { return m_lines.empty(); }
    /// The distinct words in the order of their first lines; views valid until the next load.
    std::vector<std::string_view> words() const { return m_lines.keys(); }
    void clear();

private:
    friend class pron_evaluate_stress_dict;
    base_tools::keyed_lines m_lines;     ///< the dictionary text, stored lines by word
    std::set<std::string> m_consonants;  ///< international consonants when loaded
};

/// English words in the recogniser's and the international phone sets with the stress
/// position of every phone.
///
/// Texts: the consonant list has lines "<international> <recogniser>"; the dictionary
/// has three-field lines "word r-e-c i-n-t" or five-field lines "word - f-i-n-e r-e-c
/// c-o-a-r-s-e". "'" marks primary stress, "ˌ" (UTF-8 CB 8C) secondary stress, which is
/// dropped. Lines are stripped; empty lines and lines starting with ";;" are skipped.
///
/// The tables are process-wide: `init` fills them during process initialisation (under
/// its lock, before any handle exists); every handle reads them afterwards without locks.
class pron_evaluate_stress_dict {
public:
    /// Word text -> entry.
    static stress_word_table word_stress_map;
    /// Consonants in international symbols (first column of the consonant list).
    static std::set<std::string> us_consonant_set;
    /// Consonants in the recogniser's phones (second column).
    static std::set<std::string> yk_consonant_set;

    /// Empties the tables, then loads the consonants and the dictionary. 0 with code
    /// 100104 for a failed consonant stream, 0 with code 100101 for a failed dictionary
    /// stream (the consonants stay loaded); 1 otherwise. Lines that do not fit (fewer
    /// than three or exactly four fields, phone lists of different lengths, fine phones
    /// that do not spell the coarse ones) are logged and not stored.
    static int init(std::istream& stress_dict, std::istream& consonants);
    /// `init` over the two texts.
    static int init_str(const std::string& stress_dict, const std::string& consonants);

    /// Stress positions of international phones `phones` (list unchanged): a marked vowel
    /// points to itself, a marked consonant hands its mark to the next vowel, which then
    /// points to the consonant. Returns 0.
    static int merge_vowel(std::vector<std::string>& phones, std::vector<int>& stress_pos,
                           const std::set<std::string>& consonants);
    /// Stress positions of coarse phones from the marks of the fine phones that spell
    /// them. 1 (positions cut short) when a coarse phone is not spelled by the fine ones.
    static int patch_get_gb_mono_type(std::vector<std::string>& fine, std::vector<std::string>& coarse,
                                      std::vector<int>& stress_pos);
    /// Merges consecutive result phones into the dictionary's phone units of the first
    /// pronunciation whose key the joined phones spell (times spanned, accuracies
    /// averaged, detection or-ed). 1, phones unchanged, when the word or pronunciation
    /// is missing or a result phone straddles two dictionary phones.
    static int merge_vowel(const std::string& word, std::vector<YK_ASR_PronEval_Phone>& phones);
    /// Puts `stress` on the dictionary's stress positions and moves `stress_detected`
    /// there; clears both flags when the word or a same-length pronunciation is missing.
    /// Returns 0.
    int check_stress_pos_match(YK_ASR_PronEval_Word& word);
    /// Replaces each phone by its international symbol; empties the phones when the word
    /// or a matching pronunciation is missing. Returns 0.
    int to_international(YK_ASR_PronEval_Word& word);
    /// Appends the recogniser phones of each pronunciation of `word` to `out` (printing
    /// them); 1 with code 100011 when out is null.
    int get_mono(const std::string& word, std::vector<std::vector<std::string>>* out);
    /// Lower-cases ASCII letters in place. Returns 0.
    int ToLower(std::string& text);
    /// Empties the dictionary (the consonant sets stay). Returns 1.
    static int uninit();

private:
    /// Adds the consonant lines of `text` to the two sets.
    static void load_consonants(std::string_view text);
    /// Makes the map of the dictionary lines of `text` (consonants loaded first).
    static void load_words(std::string text);
};

}  // namespace yk_asr_pronunciation_evaluate
