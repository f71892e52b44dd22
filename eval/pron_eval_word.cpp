/*
 * Converts one result word, with its phones, to and from a JSON object. Reading collects
 * everything in locals and commits at the end, so a bad phone leaves the caller's word as it was.
 */
#include "eval/pron_eval_word.h"

#include <nlohmann/json.hpp>

#include "eval/json_document.h"

using nlohmann::json;
namespace field = yk_asr_pronunciation_evaluate::json_field;

void YK_ASR_PronEval_Word_to_json(const YK_ASR_PronEval_Word& word, json& j) {
  j = json::object();
  j["mbtm"] = word.mbtm;
  j["metm"] = word.metm;
  j["pron_accuracy"] = field::from_float(word.pron_accuracy);
  j["pron_fluency"] = field::from_float(word.pron_fluency);
  j["word"] = field::from_gbk(word.word, "word");
  j["rword"] = field::from_gbk(word.rword, "rword");
  j["tag"] = static_cast<std::int32_t>(word.tag);
  j["keyword_tag"] = word.keyword_tag;
  json& phones = j["phones"];  // stays null until a phone is appended
  for (const YK_ASR_PronEval_Phone& p : word.phones) {
    json pj;
    YK_ASR_PronEval_Phone_to_json(p, pj);
    phones.push_back(std::move(pj));
  }
}

bool YK_ASR_PronEval_Word_from_json(const json& j, YK_ASR_PronEval_Word& word) {
  YK_ASR_PronEval_Word w;
  std::int32_t tag = 0;
  const json* phones = nullptr;
  if (!field::get(j, "mbtm", w.mbtm) || !field::get(j, "metm", w.metm) ||
      !field::get(j, "pron_accuracy", w.pron_accuracy) ||
      !field::get(j, "pron_fluency", w.pron_fluency) || !field::get_gbk(j, "word", w.word) ||
      !field::get_gbk(j, "rword", w.rword) || !field::get(j, "tag", tag) ||
      !field::get(j, "keyword_tag", w.keyword_tag) || !field::get_list(j, "phones", phones))
    return false;
  // The enum's fixed 32-bit underlying type makes this cast well defined for any number read, so a
  // stored 5, which has no enumerator, comes back as 5.
  w.tag = static_cast<YK_ASR_PronEval_WordTag>(tag);
  if (!field::read_records(phones, YK_ASR_PronEval_Phone_from_json, w.phones)) return false;
  // Copying member by member keeps the phones that word already has: one phone held and two read
  // give three. A caller wanting an exact copy must pass a fresh word.
  word.mbtm = w.mbtm;
  word.metm = w.metm;
  word.pron_accuracy = w.pron_accuracy;
  word.pron_fluency = w.pron_fluency;
  word.word = std::move(w.word);
  word.rword = std::move(w.rword);
  word.tag = w.tag;
  word.keyword_tag = w.keyword_tag;
  for (YK_ASR_PronEval_Phone& p : w.phones) word.phones.push_back(std::move(p));
  return true;
}
