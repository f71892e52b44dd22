#pragma once

// Segmentation step of the Chinese pipeline: groups the syllables of an utterance into
// dictionary words with the word segmenter, takes over the words' syllable codes, drops
// syllables the segmenter did not place and gives each word its part of speech.
#include "g2p/chinese/emorna_segment_api.h"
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
