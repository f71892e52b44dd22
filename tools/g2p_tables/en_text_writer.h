#pragma once

// Writer of the English front end's data file EnText.dat, laid out byte by byte here so
// that the reader is checked against an independent description of the format:
//   header: ten u32 (lexicon offset/size, tagger model offset/size, transition table
//   offset, 0, phrase model offset/size, rule offset/size);
//   lexicon: u32 section offset [27], u32 pronunciation length [27 x 23], 4 spare bytes,
//   then per section u32 length offset [23] and the records (25-byte word, code string
//   padded to the (section, length) width, one code byte), sorted case-free;
//   model sections: u32 bucket starts at 0, u8 first bucket per template at 1939, i8
//   shortest length per template at 1976, buckets of (string, f32 weight) from 2012;
//   transition table: 1639 u32; rules: 34 bytes each (8 left, 8 letters, 7 right, 11 out).
#include <cstdint>
#include <string>
#include <vector>

namespace en_text_writer {

/// The 40 phone names in code order ('2' + index); "ah" stands twice, the second for ax.
extern const char* const kPhones[40];
/// The code character of a phone name (ax takes the second "ah" slot), 0 when unknown.
char phone_code(const std::string& name);

struct LexWord {
    std::string word;   // 1-22 characters
    std::string codes;  // code string, phones closed by '0'/'1' per syllable
    uint8_t code = 0;
};

struct Rule {
    std::string left, letters, right, output;  // output: names each followed by a blank
};

struct Feature {
    std::string text;  // 1-127 bytes
    float weight = 0;
};

/// One model: per template its features.
struct Model {
    std::vector<std::vector<Feature>> templates;
};

struct Contents {
    std::vector<LexWord> words;         // a later duplicate (case-free) is dropped
    std::vector<Rule> rules;            // priority order
    Model tagger{std::vector<std::vector<Feature>>(8)};
    Model phraser{std::vector<std::vector<Feature>>(36)};
    std::vector<uint32_t> transitions = std::vector<uint32_t>(1639, 0);
};

/// The lexicon section bytes. Throws std::invalid_argument for a word outside 1-22
/// characters or a code string over 80.
std::vector<uint8_t> lexicon_bytes(const std::vector<LexWord>& words);
/// A model section; throws std::invalid_argument when it does not fit the format.
std::vector<uint8_t> model_bytes(const Model& model);
/// 34-byte rules; throws std::invalid_argument for a field that does not fit.
std::vector<uint8_t> rule_bytes(const std::vector<Rule>& rules);
/// The whole file.
std::vector<uint8_t> file_bytes(const Contents& contents);
/// Writes the file; false when it cannot be written.
bool write_file(const std::string& path, const Contents& contents);

/// Whether a word is held out from rule training (a stable hash, every 10th word).
bool held_out(const std::string& word);

/// Entries of festlex-cmu's syllabified dictionary ("(\"word\" pos (((ph ..) s) ..))"):
/// the first entry of each word (case-free), 1-22 characters, stress 2 read as 1.
/// Empty when the file cannot be read.
std::vector<LexWord> read_festlex(const std::string& path);
/// Phone names of a code string, closers dropped.
std::vector<std::string> code_phones(const std::string& codes);

}  // namespace en_text_writer
