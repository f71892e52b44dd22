#pragma once

// English lexicon of EnText.dat. Layout from the lexicon start:
//   index (2596 bytes): u32 section offset [27] (first letter a-z case-free, then the rest),
//     u32 pronunciation length [27 x 23] (entry 23 s + L, L = word length 1..22), 4 spare;
//   section s: u32 length offset [23] relative to the section start; records of L-letter
//     words lie from offset [L-1] to offset [L], each a 25-byte NUL-padded word, the
//     NUL-padded pronunciation code string of the (s, L) length, and one code byte, sorted
//     by case-free comparison of the words.
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kLexSections = 27;
constexpr int kLexMaxWord = 22;
constexpr int kLexWordField = 25;
constexpr int kLexMaxPron = 80;
constexpr size_t kLexIndexBytes = 2596;

struct EnLexEntry {
    char word[26];
    char pron[kLexMaxPron + 1];
    uint8_t code;
};

/// One (section, length) block of records, checked at load.
struct EnLexBlock {
    uint32_t start = 0;   // offset in EnLexicon::bytes
    uint32_t count = 0;   // records
    uint32_t pron_len = 0;
};

struct EnLexicon {
    std::vector<uint8_t> bytes;                      // from the lexicon start to the end of the file
    EnLexBlock blocks[kLexSections][kLexMaxWord + 1]; // [s][L], L = 0 unused
};

/// Reads and checks the index and every section at `offset` of the file bytes: offsets
/// inside the file, blocks in order and whole records, pronunciation lengths up to 80.
/// False when anything is out of place.
bool EnLexInitial(const uint8_t* file, size_t file_size, uint32_t offset, EnLexicon& lex);
/// Releases the lexicon's bytes; returns 1.
int EnLexFree(EnLexicon& lex);
/// Case-free binary search of `word` (1-22 characters) in its section (first letter a-z,
/// else 26). 1 with `entry` holding the record, -1 when absent (also for null or empty
/// words and words over 22 characters).
int EnLexLookup(const EnLexicon* lex, const char* word, EnLexEntry* entry);

// Small operations of the lexicon module with no caller in the pipeline.
/// Difference of the case-folded bytes at the first mismatch, 0 when equal.
int str_cmp(const char* a, const char* b);
/// Case-free comparison, <0, 0 or >0.
int StringCompare(const char* a, const char* b);
/// Copies the record at `offset` of `block` into `entry`; returns the offset after it.
size_t ReadLexItem(const uint8_t* block, size_t offset, size_t pron_len, EnLexEntry* entry);
/// -1 for a null entry, else 0 (entries own no memory here).
int wordentry_free(EnLexEntry* entry);
/// The coarse tag of a fine tag, or null.
const char* map_pos(const char* tag);
/// Index of a coarse tag in the 20-entry list, -1 for null, empty or unknown.
int GetPOSCode(const char* tag);
