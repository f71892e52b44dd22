#pragma once

// The entry's calls into the Chinese pipeline, kept in one place.
#include "g2p/chinese/text_handle_chs.h"
#include "g2p/utterance.h"

/// The Chinese analysis of the next sentence of `text`; the position of the following
/// sentence, or null on failure.
const char* tts_chinese_analysis(TTEXTHANDLECHS* handle, const char* text, TUTTERANCE* utt);
/// Loads directory/polyphoneRules.txt into the process-wide rules: 1, or 0.
int tts_chinese_rules_load(const char* directory);
/// Empties the process-wide rules.
void tts_chinese_rules_clear();
