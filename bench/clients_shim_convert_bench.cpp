// The shim's conversion of a result document into its record: a 200-word result with
// four phones a word, as the engine's writer lays it out.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "clients/shim/shim_documents.h"
#include "eval/json_document.h"
#include "eval/pron_eval_res.h"

namespace {

// Word w starts at 400w and lasts 380, with its phones back to back at 90 each: word 1 spans 400
// to 780, its phones start at 400, 490, 580 and 670, and the last ends at 760.
std::string result_document(int words) {
  YKASR_PronEvalRes res;
  res.pron_accuracy = 81.5f;
  res.pron_fluency = 77.0f;
  res.pron_completion = 1.0f;
  res.score = 80.0f;
  for (int w = 0; w < words; ++w) {
    YK_ASR_PronEval_Word word;
    word.word = "word" + std::to_string(w);
    word.rword = word.word;
    word.mbtm = w * 400;
    word.metm = w * 400 + 380;
    // Cycles through 70 to 99: word 29 gets 99 and word 30 is back at 70.
    word.pron_accuracy = 70.0f + static_cast<float>(w % 30);
    word.pron_fluency = 60.0f;
    for (int p = 0; p < 4; ++p) {
      YK_ASR_PronEval_Phone phone;
      phone.phone = "AH";
      phone.rphone = "AH";
      phone.rletter = "a";
      phone.mbtm = word.mbtm + p * 90;
      phone.metm = phone.mbtm + 90;
      phone.pron_accuracy = 75.0f;
      word.phones.push_back(phone);
    }
    res.words.push_back(word);
  }
  nlohmann::json doc;
  YKASR_PronEvalRes_to_json(res, doc);
  return yk_asr_pronunciation_evaluate::dump_json_document(doc);
}

void BM_ShimConvert200Words(benchmark::State& state) {
  // Built once before the loop, so the timing covers reading the document and not writing it.
  const std::string doc = result_document(200);
  YKASR_PronEvalRes res;
  for (auto _ : state) {
    if (!yk_pron_eval_shim::read_result_document(doc, res)) state.SkipWithError("document refused");
    benchmark::DoNotOptimize(res.words.data());
  }
  // Each pass is given the whole document, so the byte total is passes times its length and the
  // rate shown is input throughput.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_ShimConvert200Words)->Unit(benchmark::kMicrosecond);

}  // namespace
