#pragma once

// Segmentation step of the Chinese pipeline: groups the syllables of an utterance into
// dictionary words with the word segmenter, takes over the words' syllable codes, drops
// syllables the segmenter did not place and gives each word its part of speech.
#include <cstdio>

#include "g2p/chinese/emorna_segment_api.h"
#include "g2p/chinese/lexicon_chs.h"
#include "g2p/chinese/text_handle_chs.h"
#include "g2p/utterance.h"

/// Segments `utt` and builds its word list. 1, or 0 when an argument is null or a step
/// fails. `text` is not read.
int TextSegment_emorna(TTEXTHANDLECHS* handle, TUTTERANCE* utt, const char* text);
/// Writes the words' syllable codes, pinyin and boundary codes (0 inside a word, 1 at a
/// word end, 4 on the last syllable left) and removes syllables outside every word.
/// 1, or 0 after a message for overlapping or out-of-range records.
int setEMornaSegResultToUtterance(const TTEXTHANDLECHS* handle, const EMORNA_SEG_RESULT* result, TUTTERANCE* utt);
/// Builds the word list: a syllable whose boundary code is neither 0 nor 5 closes a word.
/// 1, or 0 when memory runs out.
int AddWordToUtterance(TUTTERANCE* utt);
/// Gives each word the part-of-speech name of the record(s) that cover it. 1, or 0 after
/// a message when the records and the words disagree.
int setEMornaSegPosToUtterance(const TTEXTHANDLECHS* handle, const EMORNA_SEG_RESULT* result, TUTTERANCE* utt);
/// Removes `syl` from the syllable list, renumbers the rest and frees it; the syllable
/// that followed it, or null.
TELEMENT* delSylBeforeSeg(TUTTERANCE* utt, TELEMENT* syl);
/// Boundary code of a syllable, -1 for null.
int GetSylPauseType(const TELEMENT* syl);
/// True for boundary codes 2 to 7.
bool isCustomPauseType(int code);

/// An opened older lexicon file: the file, where its data starts (the part-of-speech
/// table, followed at 90 bytes by one 3-byte little-endian block position per GB2312
/// character, relative to `base`) and its part-of-speech names.
struct TLEXICONFILE {
    FILE* file = nullptr;
    long base = 0;
    const TLEXICON* pos = nullptr;
};

/// Word information of one word kept in the handle by TextSegment.
struct TWORDINFOCHS {
    int count;                  // properties found
    TWORDPROP props[40];
};

/// The older segmenter over the lexicon file: forward and backward longest matching
/// (windows of up to 8 characters that stop at a syllable whose boundary code is above
/// 5), the heavier matching kept where they differ, then the word list with the lexicon's
/// codes and parts of speech. Characters the lexicon does not hold are removed. 1, or 0
/// when an argument is null or no syllable is left.
int TextSegment(TTEXTHANDLECHS* handle, TUTTERANCE* utt, const TLEXICONFILE& lexicon);
