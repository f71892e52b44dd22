#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "eval/pron_eval_check_word.h"

/// The result of a reference-text check.
struct YK_ASR_PronEval_CheckRes {
  std::vector<YK_ASR_PronEval_CheckWord> words;  // the checked words
  std::int32_t tag = 0;                          // overall verdict

  friend bool operator==(const YK_ASR_PronEval_CheckRes&,
                         const YK_ASR_PronEval_CheckRes&) = default;
};

/// Fills `j` with the check document {"tag", "words"}; "words" is null when empty.
void YK_ASR_PronEval_CheckRes_to_json(const YK_ASR_PronEval_CheckRes& res, nlohmann::json& j);

/// Reads a check document: the words are appended, the tag replaced. On false `res`
/// is unchanged.
bool YK_ASR_PronEval_CheckRes_from_json(const nlohmann::json& j, YK_ASR_PronEval_CheckRes& res);
