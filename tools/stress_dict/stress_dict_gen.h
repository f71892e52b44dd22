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
#include <functional>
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
    aligned,     // the nearest lexicon entries of the word or its stem, phone by phone
    transcription,  // the word's IPA transcription, one syllable per vowel
};

/// Festival's CMU lexicon (cmudict-0.4.out of festlex-cmu): entries
///   ("word" pos (((p h o n e s) S) ((...) S) ...))
/// with one stress S of 0 or 1 per syllable; festival writes the reduced vowel AH0 as
/// "ax" and folds secondary stress into 1. Each entry is kept as upper-case ARPAbet
/// phones ("ax" read as "AH") and one digit per vowel: the syllable's stress, where the
/// last stressed syllable of the word is taken as primary ('1') and earlier ones as
/// secondary ('2') (right-most primary holds for most multi-stress words, "understand",
/// "examination", "afternoon", but not for "tomorrow" or "president"; the dictionary
/// conversion below settles such words with espeak-ng where it can).
class festival_lexicon {
public:
    /// Reads the lexicon text; lines that do not start with "(" (the "MNCL" head) are
    /// skipped. False, with the line and the reason in `error`, on a malformed entry or
    /// an unknown phone, or with "no entry" when the text holds none; the lexicon is then
    /// empty.
    bool load(std::istream& in, std::string& error);
    /// Entries read.
    std::size_t size() const { return m_entries; }

    /// Stress digits ('0', '1', '2'), one per vowel of `phones` (upper-case ARPAbet
    /// without digits), for `word` (lower case), and the rule that gave them:
    ///  - exact: the first entry of the word (file order) with the same phones;
    ///  - vowels: otherwise every entry with as many vowels, of the word or, when the
    ///    word has no entry and holds an apostrophe, of its part before the apostrophe
    ///    ("about's" -> "about"), has the same digits;
    ///  - aligned: otherwise the entries of the word, of its part before an apostrophe, or
    ///    of its stem less a final "s" or "es" ("tomatoes" -> "tomato") nearest to `phones`
    ///    by alignment (a phone kept costs nothing, a vowel for a vowel or a consonant for a
    ///    consonant one, a phone dropped or added one) lend each aligned vowel its digit,
    ///    the others '0', when every nearest entry gives the same digits with one primary;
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

/// IPA transcriptions (espeak-ng's) by lower-case word.
using word_ipa = std::unordered_map<std::string, std::string>;

/// The stress marks of an IPA text in order: '1' for each "ˈ" (U+02C8), '2' for each
/// "ˌ" (U+02CC); other text is ignored.
std::string ipa_stress_marks(const std::string& ipa);

/// The syllables of an IPA text as espeak-ng writes it, one character each: '1' when
/// "ˈ" stands before its nucleus, '2' for "ˌ", '0' for none. A nucleus is a run of
/// vowel letters (with "ː" and combining signs), so a diphthong is one syllable, or a
/// syllabic consonant (followed by U+0329, "n̩"); a stress mark starts a new one, as
/// espeak-ng writes it right before the stressed vowel. Empty for text that is not
/// valid UTF-8.
std::string ipa_syllable_stress(const std::string& ipa);

/// Moves primary stress to where `marks` has it. When `digits` (one per vowel, '0',
/// '1' or '2') holds as many stressed vowels as `marks` holds marks and `marks` has
/// exactly one primary, the k-th stressed vowel takes the k-th mark and the result is
/// true; otherwise `digits` stays as it is and the result is false.
bool apply_stress_marks(std::string& digits, const std::string& marks);

/// Moves primary stress to where the IPA transcription `ipa` of the word has its one
/// "ˈ": by `apply_stress_marks` when the mark counts agree; otherwise, when `ipa` has
/// one syllable per vowel of `digits` and its primary syllable is stressed in `digits`,
/// that vowel becomes primary ('1') and the other stressed ones secondary ('2'). False,
/// with `digits` unchanged, when neither applies.
bool apply_ipa_stress(std::string& digits, const std::string& ipa);

/// How the primary stress of a pronunciation was chosen.
enum class primary_choice {
    single,  // at most one stressed syllable, or the dictionary's own digits
    ipa,     // several stressed syllables, primary from the word's IPA transcription
    last,    // several stressed syllables, the last one kept as primary
};

/// One dictionary line as a stress dictionary line (without the line end). False, with
/// the reason in `error`, for a line without phones or with an unknown phone. Comment
/// lines (";;;") and empty lines give true with `out` empty. A line without stress
/// digits takes them from `lexicon` when one is given; `source` (optional) tells how.
/// When the lexicon gives several stressed syllables, `ipa` (optional, by lower-case
/// word) may move the primary stress (`apply_ipa_stress`); `choice` (optional) tells
/// how the primary was chosen. When the lexicon gives nothing, the word's transcription
/// in `ipa` gives the digits where it has one syllable per vowel and one primary mark.
bool convert_line(const std::string& line, std::string& out, std::string& error);
bool convert_line(const std::string& line, const festival_lexicon* lexicon, std::string& out,
                  std::string& error, stress_source* source = nullptr, const word_ipa* ipa = nullptr,
                  primary_choice* choice = nullptr);

struct convert_stats {
    std::size_t entries = 0;   // stress dictionary lines written
    std::size_t rejected = 0;  // dictionary lines that could not be converted
    std::size_t from_dictionary = 0, exact = 0, vowels = 0, unmarked = 0;  // by stress_source
    std::size_t aligned = 0, transcribed = 0;
    std::size_t several = 0;       // lines with several stressed syllables from the lexicon
    std::size_t by_ipa = 0;        // of those, primary placed by the IPA transcription
    bool ipa_failed = false;       // the IPA source could not run
};

/// Gives the IPA transcriptions of `words` (lower case, each once) in `ipa`; a word it
/// has nothing for is left out. False, with the reason in `error`, when it cannot run
/// at all.
using ipa_source = std::function<bool(const std::vector<std::string>& words, word_ipa& ipa, std::string& error)>;

/// Converts a whole dictionary; rejected lines are reported on `errors`. With a
/// `primary` source, the words whose pronunciations take several stressed syllables
/// from the lexicon, or no digits at all, are put to it once, all together: the primary
/// stress of the first follows its transcriptions where `apply_ipa_stress` accepts them,
/// the second take the transcription's syllables (`convert_line`); when it fails, the
/// reason goes to `errors`, `ipa_failed` is set and every such line keeps the
/// last-stressed rule or stays unmarked.
convert_stats convert_dictionary(std::istream& cmudict, std::ostream& stress_dict, std::ostream& errors);
convert_stats convert_dictionary(std::istream& cmudict, const festival_lexicon* lexicon, std::ostream& stress_dict,
                                 std::ostream& errors, const ipa_source& primary = nullptr);

/// IPA transcriptions from espeak-ng (`program`, American English voice) of `words`:
/// one run over a temporary file with one word a line (no word text on its command
/// line), the output read back one line per word. A word whose line cannot be told
/// apart (one that espeak-ng reads as several clauses) is left out; only words of
/// lower-case letters, apostrophes and hyphens are put to it. False, with the reason in
/// `error`, when the program cannot be run or fails.
bool espeak_ipa(const std::string& program, const std::vector<std::string>& words, word_ipa& ipa, std::string& error);

/// Writes the consonant list.
void write_consonants(std::ostream& out);

}  // namespace yk_stress_dict_gen
