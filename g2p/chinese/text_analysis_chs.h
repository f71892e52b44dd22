#pragma once

// The Chinese pipeline of the text front end: normalisation, tokenisation, the
// syllables of the utterance with what the inline tags say about them, segmentation,
// polyphone rules, tone sandhi and pinyin correction, one sentence per call. All text
// is GBK.
#include <string>

#include "g2p/chinese/text_handle_chs.h"
#include "g2p/utterance.h"

/// Analyses the sentence that starts at `text` into `utt` and returns where the next
/// sentence starts. Null for a null or empty text, a null handle or utterance, when
/// normalisation fails, or after a message when the sentence outgrows the 6194-byte
/// sentence buffers. A lone lead byte is passed over without analysis. A sentence
/// without Chinese characters leaves the utterance without syllables.
const char* TextAnalysisCHS(TTEXTHANDLECHS* handle, const char* text, TUTTERANCE* utt);

/// Appends one syllable element per two-byte character of the tokenised `sentence`
/// outside tag markup, with the boundary codes, prosody fields and letters its tags and
/// separators give, and allocates the handle's per-character records. `letters` holds
/// the letters the tokeniser spelled, in order. 1 when at least one two-byte character
/// was found, else 0 (also for a null argument).
int TextToUtterance(const char* sentence, TUTTERANCE* utt, TTEXTHANDLECHS* handle, const char* letters);

/// Normalisation, tokenisation and TextToUtterance only, for a text shorter than 256
/// bytes; the next position, or null as TextAnalysisCHS and for a longer text.
const char* TextAnalysis_SylCountCHS(TTEXTHANDLECHS* handle, const char* text, TUTTERANCE* utt);

/// Phrases as "|word(pos) word(pos)|" into `words`, the pinyin of their syllables each
/// followed by a blank into `pinyin`, and blanks only (one between words, one per
/// phrase) into `third`; the outputs are appended to. 1, or 0 for a null argument.
int UtteranceToText(const TUTTERANCE* utt, std::string* words, std::string* pinyin, std::string* third);
/// Syllable texts into `out1`, each followed by a blank after boundary code 1, "|" after
/// 2 and "$" after 3 or 4; "text/pos " of every word with both into `out2`. 0 when the
/// utterance has no syllables (or an argument is null), else 1.
int putout0(const TUTTERANCE* utt, std::string* out1, std::string* out2);
/// Prints the pinyin of every syllable that has one, each followed by a blank, then a
/// line break; nothing for the Cantonese variety or a null argument.
void PrintPy(const TTEXTHANDLECHS* handle, const TUTTERANCE* utt);
