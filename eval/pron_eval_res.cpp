/*
 * Converts an evaluation result to and from its JSON document, handing each word to the word
 * converter, which in turn handles the phones. Reading has two stages: everything is parsed into a
 * local result, and only when the scalars, lists and words have all succeeded is it transferred to
 * the caller's.
 */
#include "eval/pron_eval_res.h"

#include <nlohmann/json.hpp>

#include "eval/json_document.h"

using nlohmann::json;
namespace field = yk_asr_pronunciation_evaluate::json_field;

void YKASR_PronEvalRes_to_json(const YKASR_PronEvalRes& res, json& j) {
  j = json::object();
  json& words = j["words"];  // stays null until a word is appended
  for (const YK_ASR_PronEval_Word& w : res.words) {
    json wj;
    YK_ASR_PronEval_Word_to_json(w, wj);
    words.push_back(std::move(wj));
  }
  j["pron_accuracy"] = field::from_float(res.pron_accuracy);
  j["pron_fluency"] = field::from_float(res.pron_fluency);
  j["pron_completion"] = field::from_float(res.pron_completion);
  j["sentence_id"] = res.sentence_id;
  j["reftext_id"] = res.reftext_id;
  j["score"] = field::from_float(res.score);
  j["keyword_hits"] = field::from_floats(res.keyword_hits);
  j["ukeyword_hits"] = field::from_floats(res.ukeyword_hits);
}

bool YKASR_PronEvalRes_from_json(const json& j, YKASR_PronEvalRes& res) {
  YKASR_PronEvalRes r;
  const json* words = nullptr;
  if (!field::get_list(j, "words", words) || !field::get(j, "pron_accuracy", r.pron_accuracy) ||
      !field::get(j, "pron_fluency", r.pron_fluency) ||
      !field::get(j, "pron_completion", r.pron_completion) ||
      !field::get(j, "sentence_id", r.sentence_id) || !field::get(j, "reftext_id", r.reftext_id) ||
      !field::get(j, "score", r.score) || !field::get(j, "keyword_hits", r.keyword_hits) ||
      !field::get(j, "ukeyword_hits", r.ukeyword_hits))
    return false;
  // A word that fails to parse still returns before res has been touched.
  if (!field::read_records(words, YK_ASR_PronEval_Word_from_json, r.words)) return false;
  // Fields go over one by one because assigning r whole would drop the words res already holds.
  // With two words in res and three in the document, res ends with five, while its score is the
  // document's.
  res.pron_accuracy = r.pron_accuracy;
  res.pron_fluency = r.pron_fluency;
  res.pron_completion = r.pron_completion;
  res.sentence_id = r.sentence_id;
  res.reftext_id = r.reftext_id;
  res.score = r.score;
  res.keyword_hits = std::move(r.keyword_hits);
  res.ukeyword_hits = std::move(r.ukeyword_hits);
  for (YK_ASR_PronEval_Word& w : r.words) res.words.push_back(std::move(w));
  return true;
}
