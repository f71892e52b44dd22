#pragma once

namespace yk_asr_pronunciation_evaluate {

/// Evaluation mode handed by the server to the reference tokeniser.
enum pron_eval_mode : int {
    PRON_EVAL_MODE_WORD = 0,
    PRON_EVAL_MODE_SENTENCE = 1,
    PRON_EVAL_MODE_PARAGRAPH = 2,
    PRON_EVAL_MODE_FREE_TALK = 3,
    PRON_EVAL_MODE_DIALOGUE = 4,
    PRON_EVAL_MODE_MULTI_SENTENCE = 5,
    PRON_EVAL_MODE_PINYIN = 6,
};

}  // namespace yk_asr_pronunciation_evaluate
