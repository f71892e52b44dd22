/*
 * Converts the record of a reference check to and from JSON, leaving each word to the check word's
 * own converters.
 */
#include "eval/pron_eval_check_res.h"

#include <nlohmann/json.hpp>

#include "eval/json_document.h"

using nlohmann::json;
namespace field = yk_asr_pronunciation_evaluate::json_field;

void YK_ASR_PronEval_CheckRes_to_json(const YK_ASR_PronEval_CheckRes& res, json& j) {
  j = json::object();
  json& words = j["words"];  // stays null until a word is appended
  for (const YK_ASR_PronEval_CheckWord& w : res.words) {
    json wj;
    YK_ASR_PronEval_CheckWord_to_json(w, wj);
    words.push_back(std::move(wj));
  }
  j["tag"] = res.tag;
}

bool YK_ASR_PronEval_CheckRes_from_json(const json& j, YK_ASR_PronEval_CheckRes& res) {
  std::int32_t tag = 0;
  const json* words = nullptr;
  if (!field::get(j, "tag", tag) || !field::get_list(j, "words", words)) return false;
  // Words are collected in a local list first, so a bad record in the middle of the array cannot
  // leave `res` with half of them; the tag too is stored only after all were read.
  std::vector<YK_ASR_PronEval_CheckWord> read;
  if (!field::read_records(words, YK_ASR_PronEval_CheckWord_from_json, read)) return false;
  res.tag = tag;
  for (YK_ASR_PronEval_CheckWord& w : read) res.words.push_back(std::move(w));
  return true;
}
