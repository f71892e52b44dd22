// libFuzzer target: any bytes as each of the engine's three documents; a reader that
// refuses must leave its output as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "clients/shim/shim_documents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  YKASR_PronEvalRes res;
  res.score = 12.5f;
  if (!yk_pron_eval_shim::read_result_document(text, res) && !(res == YKASR_PronEvalRes{.score = 12.5f}))
    std::abort();
  YK_ASR_PronEval_CheckRes check;
  check.tag = 9;
  if (!yk_pron_eval_shim::read_check_document(text, check) && check.tag != 9) std::abort();
  std::vector<std::string> words{"kept"};
  if (!yk_pron_eval_shim::read_word_list_document(text, words) && words != std::vector<std::string>{"kept"})
    std::abort();
  return 0;
}
