#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

/// One word of a reference-text check. The text is GBK.
struct YK_ASR_PronEval_CheckWord {
  std::string word;      // the reference word after tokenising
  std::int32_t tag = 0;  // verdict for the word: 0 usable, 3 out of vocabulary

  friend bool operator==(const YK_ASR_PronEval_CheckWord&,
                         const YK_ASR_PronEval_CheckWord&) = default;
};

/// Fills `j` with {"tag", "word"}; the text is converted from GBK to UTF-8.
void YK_ASR_PronEval_CheckWord_to_json(const YK_ASR_PronEval_CheckWord& word, nlohmann::json& j);

/// Reads a check word; the text is converted back to GBK. On false `word` is unchanged.
bool YK_ASR_PronEval_CheckWord_from_json(const nlohmann::json& j, YK_ASR_PronEval_CheckWord& word);
