/*
 * Passes each call straight on to the Chinese analyser or the process-wide polyphone rules, adding
 * no checks or state.
 */
#include "g2p/tts_chinese.h"

#include "g2p/chinese/polyphone_rules.h"
#include "g2p/chinese/text_analysis_chs.h"

const char* tts_chinese_analysis(TTEXTHANDLECHS* handle, const char* text, TUTTERANCE* utt) {
    return TextAnalysisCHS(handle, text, utt);
}

int tts_chinese_rules_load(const char* directory) { return InitPolyphoneRules(directory); }

void tts_chinese_rules_clear() { clearPolyphoneRules(); }
