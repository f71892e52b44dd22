#pragma once

#include "eval/pron_eval_word_tag.h"

namespace yk_asr_pronunciation_evaluate {

/// The modes' tag for an alignment outcome that could not be classified.
constexpr int k_unclassified_match_tag = 5;

/// "WT_MATCH", "WT_INSERT", "WT_DELETE", "WT_SUBSTITUTE", "WT_OOV" for 0-4;
/// "WT_UNKNOW" for any other value.
const char* match_tag_to_cstr(int tag);

/// Tag of an aligned position from the aligner's match status: 0 (match) -> WT_MATCH,
/// 1 (substitution) -> WT_SUBSTITUTE, 2 (deletion) -> WT_DELETE, 3 (insertion) ->
/// WT_INSERT; any other status (-1 included) -> 5, which fails the alignment.
int match_status_to_tag(int status);

}  // namespace yk_asr_pronunciation_evaluate
