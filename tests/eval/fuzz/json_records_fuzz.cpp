// libFuzzer target: any bytes as a JSON document, read as each record type and as a
// string list; a record that reads is written back and read again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "eval/json_document.h"
#include "eval/pron_eval_check_res.h"
#include "eval/pron_eval_check_word.h"
#include "eval/pron_eval_phone.h"
#include "eval/pron_eval_res.h"
#include "eval/pron_eval_word.h"

namespace {

// The record type is deduced from both function pointers, so pairing the reader of one record with
// the writer of another does not compile.
template <class Record>
void round_trip(const nlohmann::json& doc, bool (*from)(const nlohmann::json&, Record&),
                void (*to)(const Record&, nlohmann::json&)) {
    Record record;
    // The writer only ever gets a record that its own reader accepted.
    if (!from(doc, record)) return;
    nlohmann::json again;
    to(record, again);
    (void)yk_asr_pronunciation_evaluate::dump_json_document(again);
    // The second read fills a fresh record, and its result is dropped: the trip looks for crashes,
    // not for equality.
    Record copy;
    (void)from(again, copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The null callback and the final false make a syntax error yield a discarded value instead of
    // an exception, which would leave the entry point and end the run.
    const nlohmann::json doc = nlohmann::json::parse(data, data + size, nullptr, false);
    if (doc.is_discarded()) return 0;
    round_trip(doc, YKASR_PronEvalRes_from_json, YKASR_PronEvalRes_to_json);
    round_trip(doc, YK_ASR_PronEval_CheckRes_from_json, YK_ASR_PronEval_CheckRes_to_json);
    round_trip(doc, YK_ASR_PronEval_Word_from_json, YK_ASR_PronEval_Word_to_json);
    round_trip(doc, YK_ASR_PronEval_Phone_from_json, YK_ASR_PronEval_Phone_to_json);
    round_trip(doc, YK_ASR_PronEval_CheckWord_from_json, YK_ASR_PronEval_CheckWord_to_json);
    std::vector<std::string> strings;
    if (vec_string_from_json(doc, strings)) {
        nlohmann::json again;
        vec_string_to_json(strings, again);
        (void)yk_asr_pronunciation_evaluate::dump_json_document(again);
    }
    return 0;
}
