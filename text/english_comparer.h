#pragma once

#include <istream>
#include <string>
#include <unordered_map>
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

    /// `read_model` over the two texts.
    int read_model_str(const std::string& word_model, std::string mono_sim);
    /// Forgets the loaded word models and phone similarities (a new initialisation).
    void clear_tables();
    /// Word model lines "word phone..." (each adds one pronunciation; lines with fewer
    /// than two fields are logged and skipped), then the phone table into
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

    float m_wer_threshold = 0.3f;  ///< word-error threshold from the configuration
    std::unordered_map<std::string, phone_lists> m_word_model;  ///< word -> pronunciations in file order
};

}  // namespace yk_asr_txt_pron_eval
