// Writes the English stress resources derived from a CMU-format pronouncing dictionary,
// with the stress of festival's CMU lexicon where the dictionary has no stress digits.
// Usage: make_stress_dict <cmudict> <festival lexicon> <out dir> [<espeak-ng>]
//   writes <out dir>/stress_dict.txt and <out dir>/stress_consonants.txt; with the path
//   of espeak-ng, words with several stressed syllables take their primary from it.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "stress_dict_gen.h"

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::cerr << "usage: make_stress_dict <cmudict> <festival lexicon> <out dir> [<espeak-ng>]\n";
        return 2;
    }
    std::ifstream cmudict(argv[1]);
    if (!cmudict) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    std::ifstream lexicon_text(argv[2]);
    if (!lexicon_text) {
        std::cerr << "cannot read " << argv[2] << "\n";
        return 1;
    }
    yk_stress_dict_gen::festival_lexicon lexicon;
    std::string error;
    if (!lexicon.load(lexicon_text, error)) {
        std::cerr << argv[2] << ": " << error << "\n";
        return 1;
    }
    const std::filesystem::path dir(argv[3]);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::ofstream dict(dir / "stress_dict.txt", std::ios::binary | std::ios::trunc);
    std::ofstream consonants(dir / "stress_consonants.txt", std::ios::binary | std::ios::trunc);
    if (!dict || !consonants) {
        std::cerr << "cannot write into " << dir << "\n";
        return 1;
    }
    yk_stress_dict_gen::ipa_source primary;
    if (argc == 5) {
        const std::string espeak = argv[4];
        primary = [espeak](const std::vector<std::string>& words, yk_stress_dict_gen::word_ipa& ipa, std::string& why) {
            return yk_stress_dict_gen::espeak_ipa(espeak, words, ipa, why);
        };
    }
    const auto stats = yk_stress_dict_gen::convert_dictionary(cmudict, &lexicon, dict, std::cerr, primary);
    yk_stress_dict_gen::write_consonants(consonants);
    dict.close();
    consonants.close();
    if (!dict || !consonants) {
        std::cerr << "cannot write into " << dir << "\n";
        return 1;
    }
    std::cout << stats.entries << " pronunciations (stress: " << stats.from_dictionary << " own digits, "
              << stats.exact << " same phones in the lexicon, " << stats.vowels << " same vowel count, "
              << stats.aligned << " aligned with the nearest entry, " << stats.transcribed << " from espeak-ng, "
              << stats.unmarked << " unmarked; primary of " << stats.several
              << " with several stressed syllables: " << stats.by_ipa << " by espeak-ng, "
              << stats.several - stats.by_ipa << " the last), " << stats.rejected << " lines rejected\n";
    return stats.rejected == 0 && !stats.ipa_failed ? 0 : 1;
}
