#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "eval/pron_eval_phone.h"
#include "eval/pron_eval_word_tag.h"

/// One word of a result. Texts are GBK; times are milliseconds in the recording.
struct YK_ASR_PronEval_Word {
  std::int32_t mbtm = 0;                       // begin, ms
  std::int32_t metm = 0;                       // end, ms
  float pron_accuracy = -1.0f;                 // word accuracy
  float pron_fluency = -1.0f;                  // word fluency
  std::string word;                            // the word as the result gives it
  std::string rword;                           // the reference text's form of the word
  YK_ASR_PronEval_WordTag tag = WT_MATCH;      // match tag (5: unclassified)
  std::int32_t keyword_tag = 0;                // key-phrase mark of the key-phrase modes
  std::vector<YK_ASR_PronEval_Phone> phones;   // the word's phones

  friend bool operator==(const YK_ASR_PronEval_Word&, const YK_ASR_PronEval_Word&) = default;
};

/// Fills `j` with the word object: "keyword_tag", "mbtm", "metm", "phones" (null when
/// there are none), "pron_accuracy", "pron_fluency", "rword", "tag", "word". The GBK
/// texts are converted to UTF-8 (invalid bytes replaced, with a warning).
void YK_ASR_PronEval_Word_to_json(const YK_ASR_PronEval_Word& word, nlohmann::json& j);

/// Reads a word object into `word`: the scalars are replaced, the phones appended, the
/// texts converted back to GBK. Every key must be present with the written type; on
/// false `word` is unchanged.
bool YK_ASR_PronEval_Word_from_json(const nlohmann::json& j, YK_ASR_PronEval_Word& word);
