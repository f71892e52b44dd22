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
// A dictionary without stress digits (as pocketsphinx ships it) gives no marks at all.

#include <cstddef>
#include <iosfwd>
#include <string>

namespace yk_stress_dict_gen {

/// The international symbol of an ARPAbet phone with its stress digit ('0'-'2', or 0
/// for none), without the stress mark; empty for an unknown phone.
std::string arpabet_to_ipa(const std::string& arpabet, char stress);
/// True for an ARPAbet consonant.
bool arpabet_is_consonant(const std::string& arpabet);

/// One dictionary line as a stress dictionary line (without the line end). False, with
/// the reason in `error`, for a line without phones or with an unknown phone. Comment
/// lines (";;;") and empty lines give true with `out` empty.
bool convert_line(const std::string& line, std::string& out, std::string& error);

struct convert_stats {
    std::size_t entries = 0;   // stress dictionary lines written
    std::size_t rejected = 0;  // dictionary lines that could not be converted
};

/// Converts a whole dictionary; rejected lines are reported on `errors`.
convert_stats convert_dictionary(std::istream& cmudict, std::ostream& stress_dict, std::ostream& errors);
/// Writes the consonant list.
void write_consonants(std::ostream& out);

}  // namespace yk_stress_dict_gen
