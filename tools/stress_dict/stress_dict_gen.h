#pragma once

// Derives the evaluator's English stress resources from a CMU-format pronouncing
// dictionary ("word PH1 PH2 ...", ARPAbet with optional stress digits 0/1/2, alternates
// written "word(2)"):
//  - the stress dictionary, one three-field line per pronunciation:
//      word  recogniser phones joined by "-"  international phones joined by "-"
//    recogniser phones are the ARPAbet phones in lower case without digits; the
//    international phones come from our own ARPAbet table, a vowel with stress 1
//    prefixed by "'" and one with stress 2 by "ˌ";
//  - the consonant list, one line per consonant: international symbol, recogniser phone.
//
// The dictionary pocketsphinx ships has no stress digits. Its pronunciations then take
// their stress from festival's CMU lexicon (festlex-cmu, `festival_lexicon` below).

#include <cstddef>
#include <iosfwd>
#include <string>
#include <unordered_map>
#include <vector>

namespace yk_stress_dict_gen {

/// The international symbol of an ARPAbet phone with its stress digit ('0'-'2', or 0
/// for none), without the stress mark; empty for an unknown phone.
std::string arpabet_to_ipa(const std::string& arpabet, char stress);
/// True for an ARPAbet consonant.
bool arpabet_is_consonant(const std::string& arpabet);

/// Which rule gave a pronunciation its stress digits.
enum class stress_source {
    dictionary,  // the pronouncing dictionary's own digits
    exact,       // a lexicon entry of the word with the same phones
    vowels,      // the lexicon entries of the word with as many vowels all agree
    none,        // no digits: every vowel unmarked
};

/// Festival's CMU lexicon (cmudict-0.4.out of festlex-cmu): entries
///   ("word" pos (((p h o n e s) S) ((...) S) ...))
/// with one stress S of 0 or 1 per syllable; festival writes the reduced vowel AH0 as
/// "ax" and folds secondary stress into 1. Each entry is kept as upper-case ARPAbet
/// phones ("ax" read as "AH") and one digit per vowel: the syllable's stress, where the
/// last stressed syllable of the word is taken as primary ('1') and earlier ones as
/// secondary ('2') (right-most primary holds for most multi-stress words, "understand",
/// "examination", "afternoon"; compounds such as "greenhouse" come out wrong).
class festival_lexicon {
public:
    /// Reads the lexicon text; lines that do not start with "(" (the "MNCL" head) are
    /// skipped. False, with the line and the reason in `error`, on a malformed entry or
    /// an unknown phone; the lexicon is then empty.
    bool load(std::istream& in, std::string& error);
    /// Entries read.
    std::size_t size() const { return m_entries; }

    /// Stress digits ('0', '1', '2'), one per vowel of `phones` (upper-case ARPAbet
    /// without digits), for `word` (lower case), and the rule that gave them:
    ///  - exact: the first entry of the word (file order) with the same phones;
    ///  - vowels: otherwise every entry with as many vowels, of the word or, when the
    ///    word has no entry and holds an apostrophe, of its part before the apostrophe
    ///    ("about's" -> "about"), has the same digits;
    ///  - none: no rule applies; `digits` is empty.
    stress_source stress_of(const std::string& word, const std::vector<std::string>& phones,
                            std::string& digits) const;

private:
    struct entry {
        std::vector<std::string> phones;  // upper-case ARPAbet
        std::string digits;               // one per vowel
    };
    std::unordered_map<std::string, std::vector<entry>> m_words;  // lower-case word -> entries, file order
    std::size_t m_entries = 0;
};

/// One dictionary line as a stress dictionary line (without the line end). False, with
/// the reason in `error`, for a line without phones or with an unknown phone. Comment
/// lines (";;;") and empty lines give true with `out` empty. A line without stress
/// digits takes them from `lexicon` when one is given; `source` (optional) tells how.
bool convert_line(const std::string& line, std::string& out, std::string& error);
bool convert_line(const std::string& line, const festival_lexicon* lexicon, std::string& out,
                  std::string& error, stress_source* source = nullptr);

struct convert_stats {
    std::size_t entries = 0;   // stress dictionary lines written
    std::size_t rejected = 0;  // dictionary lines that could not be converted
    std::size_t from_dictionary = 0, exact = 0, vowels = 0, unmarked = 0;  // by stress_source
};

/// Converts a whole dictionary; rejected lines are reported on `errors`.
convert_stats convert_dictionary(std::istream& cmudict, std::ostream& stress_dict, std::ostream& errors);
convert_stats convert_dictionary(std::istream& cmudict, const festival_lexicon* lexicon, std::ostream& stress_dict,
                                 std::ostream& errors);
/// Writes the consonant list.
void write_consonants(std::ostream& out);

}  // namespace yk_stress_dict_gen
