#include "g2p/tts_chinese.h"

#include "g2p/g2p_message.h"

// The Chinese sentence analysis and its polyphone rules are not part of this build yet:
// a Chinese sentence fails with a message instead of yielding nothing behind a success.
const char* tts_chinese_analysis(TTEXTHANDLECHS* /*handle*/, const char* /*text*/, TUTTERANCE* /*utt*/) {
    g2p_print("\nError! Chinese text analysis is not available in this build!\n");
    return nullptr;
}

int tts_chinese_rules_load(const char* /*directory*/) { return 1; }

void tts_chinese_rules_clear() {}
