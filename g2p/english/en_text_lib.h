#pragma once

// The English half of the text front end: the data file "EnText.dat" held in memory as
// the English library record (one per process, shared read-only by every handle), and
// the per-handle English text handle.
//
// EnText.dat, little-endian, header of ten u32 at offset 0:
//   0 lexicon offset, 1 lexicon size (written, not needed), 2/3 part-of-speech model
//   offset/size, 4 tag transition table offset (1639 u32), 5 unused, 6/7 phrase model
//   offset/size, 8/9 letter-to-sound rule offset/size (34-byte rules).
// Everything is checked once at load, so look-ups trust what they hold; no look-up reads
// the file, so handles may share the library from several threads.
#include <cstdint>
#include <string>
#include <vector>

#include "g2p/english/en_lexicon.h"
#include "g2p/english/letter_to_sound.h"
#include "g2p/english/me_model.h"

constexpr int kEnTextHeaderWords = 10;

struct EnTextLib {
    EnLexicon lexicon;
    MePosTaggerModel tagger;
    std::vector<LtsRule> rules;     // in priority order
    LtsIndex rule_index;            // the rules by their first letter
    MeModel phraser;
    uint32_t header[kEnTextHeaderWords] = {};
    uint32_t rule_count = 0;
};

/// Per-word record of the left-to-right tagging pass: the probability of each tag.
struct MeWordTags {
    uint8_t tag[kTagCount];
    double prob[kTagCount];
    uint8_t count;
};

struct EnTextHandle {
    EnTextLib* lib = nullptr;          // not owned
    std::vector<MeWordTags> word_tags; // one per word of the current sentence
    uint16_t word_count = 0;
    uint32_t text_kind = 0;            // 1 English text, 2 Chinese or mixed, 0 not set
};

/// Loads directory + "/EnText.dat" whole and checks it. On any failure prints
/// "EnText.dat read fail!" and returns null. The caller frees with TextLibFreeENG.
EnTextLib* TextLibInitialENG(const char* directory);
/// As TextLibInitialENG over bytes already in memory (used by tests and fuzzers).
EnTextLib* TextLibInitialENGFromBytes(const std::vector<uint8_t>& bytes);
void TextLibFreeENG(EnTextLib* lib);

/// A zeroed handle over `lib` (null for a null library).
EnTextHandle* TextInitialENG(EnTextLib* lib);
/// 1, or 0 for null.
int TextFreeENG(EnTextHandle* handle);
/// Drops the sentence's tagging records and word count; keeps library and text kind.
/// 1, or 0 for null.
int ClearTextInfoENG(EnTextHandle* handle);

/// For a word of upper-case letters only, the letter names (syllabified phone strings
/// such as "b iy 1") joined by ","; returns 1. An empty word gives "" and 1; any other
/// word returns 0 and leaves `out` unchanged.
int WordTransToPron(const char* word, std::string& out);
