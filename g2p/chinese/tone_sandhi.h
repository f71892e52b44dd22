#pragma once

// Reading steps of the Chinese pipeline that run after the polyphone rules: the
// third-tone rule and the rewriting of every syllable's pinyin from its code.
#include "g2p/chinese/text_handle_chs.h"
#include "g2p/utterance.h"

/// A third tone followed by a third tone becomes a second tone when the boundary after
/// it is at most 1 (inside a word, a word end or a tagged word); the following codes are
/// read as they stand, so three third tones become second, second, third. Syllables
/// whose reading a tag fixed, and codes outside the syllable table, are left as they are.
void ToneSandhi(const TTEXTHANDLECHS* handle, TUTTERANCE* utt);

/// Rewrites the pinyin of every syllable that has one as syllable + tone from its code
/// ("n" becomes "en") and recomputes the code from that text; nothing for the Cantonese
/// variety. Codes outside the syllable table are left as they are. 1, or 0 for a null
/// argument.
int PyCorrect(const TTEXTHANDLECHS* handle, TUTTERANCE* utt);
