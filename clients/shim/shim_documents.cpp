#include "clients/shim/shim_documents.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "eval/json_document.h"

namespace yk_pron_eval_shim {
namespace {

// No exceptions: a parse error gives a discarded value.
nlohmann::json parse_strict(std::string_view text) {
  return nlohmann::json::parse(text.begin(), text.end(), nullptr, false, false);
}

}  // namespace

bool read_result_document(std::string_view text, YKASR_PronEvalRes& res) {
  try {
    const nlohmann::json doc = parse_strict(text);
    if (doc.is_discarded()) return false;
    // A fresh record: the reader appends words, and a refused document must leave
    // the caller's record as it was.
    YKASR_PronEvalRes fresh;
    if (!YKASR_PronEvalRes_from_json(doc, fresh)) return false;
    res = std::move(fresh);
    return true;
  } catch (...) {
    return false;
  }
}

bool read_check_document(std::string_view text, YK_ASR_PronEval_CheckRes& res) {
  try {
    const nlohmann::json doc = parse_strict(text);
    if (doc.is_discarded()) return false;
    YK_ASR_PronEval_CheckRes fresh;
    if (!YK_ASR_PronEval_CheckRes_from_json(doc, fresh)) return false;
    res = std::move(fresh);
    return true;
  } catch (...) {
    return false;
  }
}

bool read_word_list_document(std::string_view text, std::vector<std::string>& words) {
  try {
    const nlohmann::json doc = parse_strict(text);
    if (doc.is_discarded()) return false;
    std::vector<std::string> fresh;
    if (!vec_string_from_json(doc, fresh)) return false;
    words = std::move(fresh);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace yk_pron_eval_shim
