#pragma once

// Strict reading of the engine's three documents into records. Each reader takes the
// whole document text (one JSON value, nothing after it, no comments) and leaves its
// output unchanged when the text is not such a document.
#include <string>
#include <string_view>
#include <vector>

#include "eval/pron_eval_check_res.h"
#include "eval/pron_eval_res.h"

namespace yk_pron_eval_shim {

/// Result document -> `res`, replacing every field (words do not accumulate).
bool read_result_document(std::string_view text, YKASR_PronEvalRes& res);

/// Check document -> `res`, replacing every field.
bool read_check_document(std::string_view text, YK_ASR_PronEval_CheckRes& res);

/// Array of strings -> `words` (GBK), replacing its contents.
bool read_word_list_document(std::string_view text, std::vector<std::string>& words);

}  // namespace yk_pron_eval_shim
