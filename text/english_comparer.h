#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "text/ed_comparer.h"

namespace yk_asr_txt_pron_eval {

/// Compares a reference English word with a recognised one from the letters they share
/// in order, their lengths and their best aligned pair of pronunciations. Uses the letter
/// and phone comparers and the aligner. Loaded once under the server's initialisation
/// lock, read concurrently afterwards (no lock of its own).
class English_Comparer : public ED_Comparer {
public:
    using phone_lists = std::vector<std::vector<std::string>>;

    /// The process-wide instance (never null), empty until loaded.
    static English_Comparer* Instance();

    str_comp_fun Comp() override;
    word_comp_fun Comp2() override;
    int Type() override { return 0; }

    /// Stored only; no comparison reads it.
    void SetEnglishWerThreshold(float threshold) { m_wer_threshold = threshold; }
    float english_wer_threshold() const { return m_wer_threshold; }

    /// `read_model` over the two texts (the word model's text is kept as it is given).
    int read_model_str(std::string word_model, std::string mono_sim);
    /// Forgets the loaded word models and phone similarities (a new initialisation).
    void clear_tables();
    /// Word model lines "word phone..." (each adds one pronunciation to what is loaded;
    /// lines with fewer than two fields are logged and skipped), then the phone table into
    /// `Mono_Comparer::Instance()`. Word model stream already failed: error log, error
    /// code 200051, returns 0, nothing loaded. Otherwise the phone table's result.
    int read_model(std::istream& word_model, std::istream& mono_sim);

    /// Equal texts 1.0; otherwise 0.4 letter + 0.4 best exact phone alignment + 0.2
    /// length similarity (1.0 as soon as two pronunciations align exactly), or 0.666
    /// letter + 0.333 length similarity when either word is missing from the model.
    float IsEnglishWordSame(const std::string& a, const std::string& b) const;
    /// Scores words with pronunciations by summed phone similarity times length ratio;
    /// "@@" (the candidate placeholder) skips the letter and length views.
    float IsEnglishWordSame2(const yk_asr_pronunciation_evaluate::word_t& a,
                             const yk_asr_pronunciation_evaluate::word_t& b) const;
    /// Some pronunciation of a and some of b have the same phones (at least one).
    static bool pron_equal(const yk_asr_pronunciation_evaluate::word_t& a,
                           const yk_asr_pronunciation_evaluate::word_t& b);
    /// Appends the phone names of each pronunciation of w that has phones. Returns 1.
    static int pron_to_monos(const yk_asr_pronunciation_evaluate::word_t& w, phone_lists& out);

private:
    /// Letter similarity (matches / aligned positions) and length similarity of two texts.
    static void shape_similarity(const std::string& a, const std::string& b, float& letters,
                                 float& length);
    /// Stores the lines of a word model text after what is loaded.
    void load_words(std::string text);
    /// The word of the stored line starting at `line`.
    std::string_view word_at(std::uint32_t line) const;
    /// The model's pronunciations of `word` in file order, empty for a word outside it.
    phone_lists model_prons(std::string_view word) const;

    float m_wer_threshold = 0.3f;  ///< word-error threshold from the configuration
    // The word model stays as read and is searched by word: a map of phone strings per
    // word cost a sixth of the start, and more to free at exit. Comparisons are few next
    // to the lines loaded, so they cut the phones out when they need them.
    std::string m_model_text;  ///< the word model texts read, one after another
    /// Where each stored line's word starts in m_model_text, by word (byte order), the
    /// lines of a word in the order read. A model sorted by word is kept as it comes.
    std::vector<std::uint32_t> m_lines;
    std::uint32_t m_word_count = 0;  ///< distinct words in m_lines
};

}  // namespace yk_asr_txt_pron_eval
