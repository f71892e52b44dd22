#pragma once

// Writer of the front end's word dictionary file "word_data.dat", for test fixtures and
// the dictionary generator. Layout written: header (56 bytes), part-of-speech table,
// prefix offset table, one prefix item per prefix, GBK/3 table, GBK/4 table. The
// header fields that readers ignore are written as 0.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace word_data {

struct word {
    std::string text;              // GBK, 1 to 8 two-byte characters, the first in GB2312 level 1/2
    std::vector<uint16_t> codes0;  // one syllable code per character, variety 0
    std::vector<uint16_t> codes1;  // variety 1; empty means the same as codes0
    uint8_t pos = 0;               // index into pos_names
    uint32_t frequency = 0;
};

struct dictionary {
    std::vector<std::string> pos_names;     // at most 2 bytes each
    std::vector<word> words;                // a later word with the text of an earlier one is ignored
    std::vector<uint16_t> gbk3;             // kGbk3Cells codes, or empty for all 0
    std::vector<uint16_t> gbk4;             // kGbk4Cells codes, or empty for all 0
    uint32_t prefix_count = 6763;           // prefix items written (GB2312 levels 1 and 2)
    bool total_from_words = true;           // total frequency = sum of the words' frequencies
    uint64_t total_frequency = 0;           // used when total_from_words is false
    double default_weight = 0.0;
};

/// The file's bytes; throws std::invalid_argument for a word or name outside the format.
std::string write_word_data(const dictionary& dict);
/// Writes the file; throws std::runtime_error when it cannot be written.
void save_word_data(const dictionary& dict, const std::string& path);

/// Prefix index of a GB2312 level 1/2 character (lead, trail), -1 for any other pair.
int prefix_index(unsigned char lead, unsigned char trail);
/// The character (two GBK bytes) of a prefix index below 6763.
std::string prefix_character(int index);

}  // namespace word_data
