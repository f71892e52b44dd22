#include "eval/modes/pron_evaluate_server_mode_multi_sentence_en.h"

#include "eval/modes/pron_evaluate_mode.h"

namespace yk_asr_pronunciation_evaluate {

namespace {
constexpr const char* kClass = "pron_evaluate_server_mode_multi_sentence_en";
}  // namespace

int pron_evaluate_server_mode_multi_sentence_en::set_reference_text(const char*, std::size_t,
                                                                    std::vector<std::string>*) {
    return pron_evaluate_mode_not_available(kClass, "set_reference_text");
}

int pron_evaluate_server_mode_multi_sentence_en::begin_session() {
    return pron_evaluate_mode_not_available(kClass, "begin_session");
}

int pron_evaluate_server_mode_multi_sentence_en::process(const char*, std::size_t) {
    return pron_evaluate_mode_not_available(kClass, "process");
}

int pron_evaluate_server_mode_multi_sentence_en::end_session() {
    return pron_evaluate_mode_not_available(kClass, "end_session");
}

int pron_evaluate_server_mode_multi_sentence_en::get_result(const YKASR_PronEvalRes**,
                                                            std::size_t*) {
    return pron_evaluate_mode_not_available(kClass, "get_result");
}

}  // namespace yk_asr_pronunciation_evaluate
