#pragma once

#include <functional>
#include <istream>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "eval/word_t.h"

namespace yk_asr_pronunciation_evaluate {

/// Adjusts Chinese scores after alignment: the pinyin mode (server mode 8) rescales the
/// phone scores of matched syllables, the paragraph mode (server mode 4) turns a
/// substituted character into a match when its recognised pronunciation is close enough
/// to one of its own, with a similarity factor. English words keep factor 1.0.
///
/// The tables are process-wide: `init_res_ch` fills them during process initialisation,
/// scoring only reads them, so handles on different threads may score at once.
class pron_evaluate_score_optimization {
public:
    using mono_sim_fun = std::function<float(const std::string&, const std::string&)>;

    /// Syllable -> rescore coefficient.
    static std::unordered_map<std::string, float> ch_pinyin_rescore_map;
    /// Distinct mono strings (phones joined by "-", tones kept); position = id.
    static std::vector<std::string> ch_mono_list;
    /// Mono string -> its id.
    static std::unordered_map<std::string, int> ch_mono2idx_map;
    /// Chinese word -> ids of its pronunciations.
    static std::unordered_map<std::string, std::set<int>> ch_word2monoidx_map;
    /// Phone -> (phone -> similarity), looked up first phone first.
    static std::unordered_map<std::string, std::unordered_map<std::string, float>> ch_mono_similarity_map;

    /// Reads the two paragraph-mode thresholds from the evaluation parameters.
    pron_evaluate_score_optimization();

    /// Loads the four tables from the rescore, mono-syllable, word-to-pinyin and
    /// similarity texts. Any empty text fails.
    static bool init_res_ch(const std::string& rescore, const std::string& mono_syll,
                            const std::string& word_pinyin, const std::string& mono_sim);
    /// Empties the tables, then loads them. A rescore line without exactly two fields or
    /// with a coefficient beyond the float range (or NaN), or a syllable given twice, fails
    /// the load; malformed lines of the other tables are skipped (a non-numeric similarity
    /// with a warning; a similarity text without any three-field line is warned about,
    /// naming its resource).
    static bool init_res_ch(std::istream& rescore, std::istream& mono_syll, std::istream& word_pinyin,
                            std::istream& mono_sim);

    /// As the next form, the factors discarded.
    bool process(std::vector<word_t>& words, int mode, int lang_type);
    /// `lang_type` 1 (Chinese) runs `process_chinese`, any other `process_english`.
    bool process(std::vector<word_t>& words, int mode, int lang_type, std::vector<float>& factors);
    /// One factor 1.0 per word. Always true.
    bool process_english(std::vector<word_t>& words, int mode, std::vector<float>& factors);
    /// Mode 8: rescoring of matched syllables (factors untouched). Mode 4: one factor per
    /// word, substituted words (type 3) close enough to a pronunciation of their own
    /// become matches (type 0). Other modes: error code 100108 (forced), false.
    bool process_chinese(std::vector<word_t>& words, int mode, std::vector<float>& factors);

    /// The id of a mono string, appending an unseen one. Writes the tables: load only.
    static int mono2id(const std::string& mono);
    /// 1.0 for equal phones, else the table's similarity of a then b, else 0.0.
    float monocomp(const std::string& a, const std::string& b) const;
    /// `monocomp` of this object, as the aligner's similarity.
    mono_sim_fun monocomp_fun() const;
    /// Compares the first tone digit (1-4) of each: equal digits or none in both: true.
    bool pinyin_tone_check(const std::string& a, const std::string& b) const;

private:
    float sim_threshold;   // least similarity that turns a substitution into a match
    float sim_tone_coeff;  // factor for a tone that differs
};

}  // namespace yk_asr_pronunciation_evaluate
