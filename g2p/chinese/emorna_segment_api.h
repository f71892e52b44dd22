#pragma once

// Plain-function layer over the dictionary word segmenter: loads the word dictionary
// and the one process-wide segmenter, segments the syllables of an utterance chunk by
// chunk and hands the words back as a flat array of 44-byte records.
//
// Loading and segmenting are serialised with a lock, so a second init never pulls the
// segmenter from under a running segmentation.
#include <cstdint>
#include <string>

#include "g2p/chinese/emorna_segment.h"
#include "g2p/utterance.h"

/// One word of a segmentation result (44 bytes).
struct EMORNA_SEG_WORD {
    int32_t begin;        // index of the word's first syllable in the utterance
    int32_t length;       // syllables of the word
    uint16_t codes[16];   // syllable codes: variety 0 in 0..7, variety 1 in 8..15
    char pos[4];          // part-of-speech name, NUL-terminated
};
static_assert(sizeof(EMORNA_SEG_WORD) == 44);

/// A segmentation result; the caller owns it and releases it with
/// emorna_segment_release_result.
struct EMORNA_SEG_RESULT {
    uint32_t count = 0;
    EMORNA_SEG_WORD* words = nullptr;
};

/// Loads directory/word_data.dat and makes the process-wide segmenter (a second call
/// replaces it). 1, or 0 after "eMornaWordDataDic init fail!".
int emorna_segment_init_res(const char* directory);
/// Unloads the dictionary and destroys the segmenter.
void emorna_segment_uninit_res();
/// Segments the syllables of `utt` chunk by chunk (a syllable whose boundary code is
/// neither 0 nor 5 closes a chunk). 1, or 0 after a message when there is no segmenter,
/// an argument is null, the utterance has no syllables or a chunk fails.
int emorna_segment_utt(const TUTTERANCE* utt, EMORNA_SEG_RESULT* result);
/// Frees the records and sets the count to 0; null is ignored.
void emorna_segment_release_result(EMORNA_SEG_RESULT* result);

namespace DOZUvodure {
/// The process-wide segmenter, null until emorna_segment_init_res succeeds.
eMornaSegment* pEMornaSegmentInstance();
/// Segments one GBK text and appends every pair that has a record, its begin moved by
/// `offset`; pairs without a record are skipped with "[WARN] Segment ignored str
/// range". The result of segment; false also when there is no segmenter.
bool emorna_segment_single_sen(const std::string& text, int offset, eMornaSegResult& out);
}  // namespace DOZUvodure
