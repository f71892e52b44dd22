#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "eval/pron_eval_word.h"

/// One evaluation result. Accuracies are already scaled by "score.scale"; -1 marks a
/// value that was not computed.
struct YKASR_PronEvalRes {
  std::vector<YK_ASR_PronEval_Word> words;  // in time order
  float pron_accuracy = -1.0f;              // overall pronunciation accuracy
  float pron_fluency = -1.0f;               // overall fluency
  float pron_completion = -1.0f;            // share of the reference spoken
  std::int32_t sentence_id = -1;            // sentence of a several-sentence mode
  std::int32_t reftext_id = -1;             // candidate reference matched
  float score = -1.0f;                      // final score
  std::vector<float> keyword_hits;          // 1.0 per key phrase found, else 0.0
  std::vector<float> ukeyword_hits;         // 1.0 per unkey phrase found, else 0.0

  friend bool operator==(const YKASR_PronEvalRes&, const YKASR_PronEvalRes&) = default;
};

/// Fills `j` with the result document: "keyword_hits", "pron_accuracy",
/// "pron_completion", "pron_fluency", "reftext_id", "score", "sentence_id",
/// "ukeyword_hits", "words" (null when there are none). Floats are widened to double;
/// a value that is not finite is written as null.
void YKASR_PronEvalRes_to_json(const YKASR_PronEvalRes& res, nlohmann::json& j);

/// Reads a result document into `res`: words are appended, the scalars and the two
/// float lists replaced. Every key must be present with the written type; on false
/// `res` is unchanged.
bool YKASR_PronEvalRes_from_json(const nlohmann::json& j, YKASR_PronEvalRes& res);
