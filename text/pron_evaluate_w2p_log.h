#pragma once

// Log lines of the word-to-pronunciation service, with its source name and the
// operation's own name.
#include "base/logger.h"

#define W2P_LOG(level, op, ...) YK_RICH_LOG(level, "src/yk_asr_pron_eval_w2p", op, __LINE__, __VA_ARGS__)
