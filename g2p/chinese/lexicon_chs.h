#pragma once

// The older Chinese lexicon file: parts of speech, per-character blocks of words with
// their syllable codes in two varieties, and single-character readings for the GBK/3
// and GBK/4 areas. Only the lexicon-based segmentation (TextSegment) reads it, and the
// front end never loads such a file; the readers are kept with full bounds checks.
//
// Layout of a per-character block, as the readers here take it: 16 bytes not read,
// eight u16 values (little-endian; a zero value takes the value that follows it) whose
// first seven give where the words of 2..8 characters start in the word data and whose
// last is the size of the word data, then the word data: the one-character entries from
// 0, then the words of each length sorted by their bytes. An entry of a word with m
// characters after the first holds those 2m bytes, m + 1 codes of variety 0, m + 1 codes
// of variety 1 (u16 each), a part-of-speech byte and a u16 frequency: 6m + 7 bytes.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "g2p/chinese/text_handle_chs.h"

constexpr int kLexiconPosCount = 30;
constexpr int kLexiconMaxWord = 8;                 // characters
constexpr long kLexiconGbk3Offset = 1171815;       // GBK/3 reading table of the lexicon file
constexpr uint32_t kGbkPinyinTableBytes = 40960;   // bytes read of a GBK/3-4 reading table

struct TLEXICON {
    int pos_count;
    char pos_names[kLexiconPosCount][3];
};

/// One word read from a block.
struct TLEXICONITEM {
    char first[2];                         // the first character
    char rest[2 * (kLexiconMaxWord - 1)];  // the characters after it
    uint16_t codes[2][kLexiconMaxWord];    // by variety, one per character
    uint8_t pos;
    uint16_t frequency;
};

/// One property of a word: its codes in both varieties, part of speech and frequency.
struct TWORDPROP {
    uint16_t codes[2][kLexiconMaxWord];
    uint8_t pos;
    uint16_t frequency;
};

/// One character's block: its word data and where each word length starts.
struct TLEXICONBLOCK {
    std::vector<uint8_t> data;        // the word data
    uint16_t starts[kLexiconMaxWord];  // start of the words of 1..8 characters in `data`
    uint16_t size;                     // end of the word data
};

/// The 30 part-of-speech names of 3 bytes at `offset`; null for a null file, an offset
/// of 0 or a short read.
TLEXICON* LexiconInitial(FILE* file, long offset);
void LexiconFree(TLEXICON* lexicon);
/// 1 and the name (NUL-terminated, at most 2 bytes) in `output` (3 bytes), or 0 for an
/// index outside the table.
int LexiconGetPOSString(const TLEXICON* lexicon, int index, char* output);
/// Always 0.
int LexiconGetPOSIdx(const TLEXICON* lexicon, const char* name);

/// (lead - 176) * 94 + trail - 160, minus 5 when the lead is above 215; 0 outside lead
/// B0-F7 or trail A0-FE.
int GetIndex(uint8_t lead, uint8_t trail);
/// first + second * 256.
long GetPostionInBinFile(const uint8_t* bytes);
long getOffsetGBK3();
/// 1171819 + 2 * (n + m) with n the u32 at 1171815 and m the u16 at 1171817 + 2n; -1
/// when those cannot be read.
long getOffsetGBK4(FILE* file);
/// The syllable code of a character from the reading table at `offset`, -1 when it has
/// none or lies outside the ranges or the table.
int getGBKPinyin(FILE* file, long offset, int lead_low, int lead_high, int trail_low, int trail_high,
                 const char* character);

/// Reads a block from its 48 bytes of head and data: false when it is too short or its
/// offsets run backwards or past its end.
bool ReadLexiconBlock(const uint8_t* bytes, size_t size, TLEXICONBLOCK& block);
/// Fills `item` from the entry at `offset` of `block` (words of m + 1 characters) and
/// returns the offset after it, or -1 when the entry does not fit in the block.
long ReadLexiconItems(TLEXICONITEM& item, uint8_t lead, uint8_t trail, const std::vector<uint8_t>& block, long offset,
                      int m);
/// Properties of `word` (GBK, 1 to 8 characters) from its first character's block: every
/// entry equal to the word with a code for the handle's variety. When the block has no
/// words of that length, one property per character from the GBK/3-4 reading tables of
/// `file` (part of speech 7, frequency 0). 1 and `count` set, or -1 when nothing is found.
int LexiconWordProp(const TTEXTHANDLECHS* handle, const char* word, std::vector<TWORDPROP>& properties,
                    int& count, const TLEXICONBLOCK& block, FILE* file = nullptr);
