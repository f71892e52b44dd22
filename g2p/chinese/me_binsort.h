#pragma once

// Maximum-entropy classifier of the Chinese side: feature weights are read on demand
// from a model block of the Chinese text library file and summed per position and class.
//
// Model block (1376 bytes, little-endian, at the model's position in the file):
//   0-1317     u32 offsets relative to the library's base position (329 whole values)
//   1318-1346  29 boundary indexes into the offsets: template u, class j owns the offsets
//              from boundary 2u + j to boundary 2u + j + 1
//   1347-1375  29 signed length corrections, one per boundary
// The features of (u, j) whose text has L bytes lie from offset[a + L - c] to
// offset[a + L - c + 1] (a, c: the first boundary and its correction) as entries of the
// text (L bytes) and an f32 weight, sorted by the text's bytes.
#include <cstdint>
#include <cstdio>

#include "g2p/chinese/text_handle_chs.h"

constexpr int kMeBlockSize = 1376;
constexpr int kMeOffsets = 329;
constexpr int kMeBoundaries = 29;
constexpr int kMeTemplates = 14;
constexpr int kMeClasses = 2;  // the scores hold two classes per item

struct TLEXICON;

/// The Chinese text library record (80 bytes, zeroed): what the library file gives the
/// Chinese analysis. The front end never fills it; its release frees what is set.
struct TTEXTLIBCHS {
    TLEXICON* lexicon;
    struct MEBINSORT* model;
    FILE* file;      // the open library file
    int32_t base;    // the library's base position in the file
    uint8_t reserved[52];
};
static_assert(sizeof(TTEXTLIBCHS) == 80);

/// A model record: its block and an owned pointer that nothing sets.
struct MEBINSORT {
    void* owned;
    uint8_t block[kMeBlockSize];
};

/// One position of a sentence to classify.
struct MEITEM {
    const char* const* features;  // one NUL-terminated feature text per template (14)
    double* prob;                 // class probabilities, filled by MEBinSortComputeProb
    uint8_t class_count;          // the first item's count holds for all
    uint16_t best;                // best class
};

/// A new model record with the block read at `position`; null for a null file, and
/// null after "Error! ME model block is damaged!" when the block cannot be read whole
/// or its boundaries run backwards.
MEBINSORT* MEBinSortInit(FILE* file, long position);
/// 1 after releasing the model, 0 for a null model.
int MEBinSortFree(MEBINSORT* model);
/// Adds the weights of templates t..min(t + 2, 13) into `scores` ([class * count + item],
/// two classes per item). Does nothing for null arguments, t of 14 or more, or a library
/// without file; ranges that fall outside the block read are skipped.
void MELookup(const TTEXTHANDLECHS* handle, const MEBINSORT* model, int t, const MEITEM* items, double* scores,
              int count);
/// Fills every item's probabilities and best class (the lower class wins ties). 1, or 0
/// when the items, the model or `context` are null; an item count of 0 returns 1.
int MEBinSortComputeProb(const TTEXTHANDLECHS* handle, const MEBINSORT* model, MEITEM* items, int count,
                         const void* context);
