/*
 * Converts one phone record to and from its JSON object. Writing starts from an empty object;
 * reading builds a complete local record first, so the caller's phone changes in one assignment or
 * not at all.
 */
#include "eval/pron_eval_phone.h"

#include <nlohmann/json.hpp>

#include "eval/json_document.h"

using nlohmann::json;
namespace field = yk_asr_pronunciation_evaluate::json_field;

void YK_ASR_PronEval_Phone_to_json(const YK_ASR_PronEval_Phone& phone, json& j) {
  j = json::object();
  j["phone"] = field::from_utf8_or_gbk(phone.phone, "phone");
  j["rphone"] = field::from_utf8_or_gbk(phone.rphone, "rphone");
  j["rletter"] = field::from_utf8_or_gbk(phone.rletter, "rletter");
  j["mbtm"] = phone.mbtm;
  j["metm"] = phone.metm;
  j["pron_accuracy"] = field::from_float(phone.pron_accuracy);
  j["stress"] = phone.stress;
  j["stress_detected"] = phone.stress_detected;
  j["tag"] = phone.tag;
}

bool YK_ASR_PronEval_Phone_from_json(const json& j, YK_ASR_PronEval_Phone& phone) {
  YK_ASR_PronEval_Phone p;
  if (!field::get_utf8(j, "phone", p.phone) || !field::get_utf8(j, "rphone", p.rphone) ||
      !field::get_utf8(j, "rletter", p.rletter) || !field::get(j, "mbtm", p.mbtm) ||
      !field::get(j, "metm", p.metm) || !field::get(j, "pron_accuracy", p.pron_accuracy) ||
      !field::get(j, "stress", p.stress) || !field::get(j, "stress_detected", p.stress_detected) ||
      !field::get(j, "tag", p.tag))
    return false;
  // A phone has no list to extend, so the whole record is replaced here, unlike words and results,
  // whose lists grow on reading.
  phone = std::move(p);
  return true;
}
