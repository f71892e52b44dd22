/*
 * Converts one checked word to and from JSON, crossing between the GBK text in memory and the
 * document's own encoding.
 */
#include "eval/pron_eval_check_word.h"

#include <nlohmann/json.hpp>

#include "eval/json_document.h"

using nlohmann::json;
namespace field = yk_asr_pronunciation_evaluate::json_field;

void YK_ASR_PronEval_CheckWord_to_json(const YK_ASR_PronEval_CheckWord& word, json& j) {
  j = json::object();
  j["word"] = field::from_gbk(word.word, "check word");
  j["tag"] = word.tag;
}

bool YK_ASR_PronEval_CheckWord_from_json(const json& j, YK_ASR_PronEval_CheckWord& word) {
  // Filled apart and moved over only once both fields were read.
  YK_ASR_PronEval_CheckWord w;
  if (!field::get_gbk(j, "word", w.word) || !field::get(j, "tag", w.tag)) return false;
  word = std::move(w);
  return true;
}
