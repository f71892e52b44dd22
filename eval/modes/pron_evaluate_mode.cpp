/*
 * Maps a position in the mode table to a newly built mode object, and gives the shared answer for
 * session calls that a mode class cannot serve. Each object is a plain mode class wrapped in the
 * adapter template, so the caller holds and drives all of them through one abstract interface.
 */
#include "eval/modes/pron_evaluate_mode.h"

#include "base/logger.h"
#include "eval/error_code.h"
#include "eval/modes/pron_evaluate_server_mode_dialogue_en.h"
#include "eval/modes/pron_evaluate_server_mode_freetalk_en.h"
#include "eval/modes/pron_evaluate_server_mode_multi_sentence_en.h"
#include "eval/modes/pron_evaluate_server_mode_paragrapha_en.h"
#include "eval/modes/pron_evaluate_server_mode_pinyin.h"
#include "eval/modes/pron_evaluate_server_mode_sentence_en.h"
#include "eval/modes/pron_evaluate_server_mode_sentence_realtime.h"
#include "eval/modes/pron_evaluate_server_mode_word.h"
#include "eval/modes/pron_evaluate_server_mode_word_debug_en.h"
#include "eval/modes/pron_evaluate_server_mode_word_realtime.h"

namespace yk_asr_pronunciation_evaluate {

// The index is the only link between the mode table and the classes built here, so a change of the
// table's order has to be made in these cases too. An index without a case gives null rather than
// an error code, and the caller has to test for it. The dialogue mode keeps `base` as a raw
// pointer, so the server must outlive the object returned.
std::unique_ptr<pron_evaluate_mode_api> make_pron_evaluate_mode(int index,
                                                                pron_evaluate_server_base* base) {
    switch (index) {
        case 0:
            return std::make_unique<pron_evaluate_mode_adapter<pron_evaluate_server_mode_word>>(
                base);
        case 1:
            return std::make_unique<
                pron_evaluate_mode_adapter<pron_evaluate_server_mode_word_debug_en>>(base);
        case 2:
            return std::make_unique<
                pron_evaluate_mode_adapter<pron_evaluate_server_mode_word_realtime>>(base);
        case 3:
            return std::make_unique<
                pron_evaluate_mode_adapter<pron_evaluate_server_mode_sentence_en>>(base);
        case 4:
            return std::make_unique<
                pron_evaluate_mode_adapter<pron_evaluate_server_mode_paragrapha_en>>(base);
        case 5:
            return std::make_unique<
                pron_evaluate_mode_adapter<pron_evaluate_server_mode_freetalk_en>>(base);
        case 6:
            return std::make_unique<
                pron_evaluate_mode_adapter<pron_evaluate_server_mode_dialogue_en>>(base);
        case 7:
            return std::make_unique<
                pron_evaluate_mode_adapter<pron_evaluate_server_mode_multi_sentence_en>>(base);
        case 8:
            return std::make_unique<pron_evaluate_mode_adapter<pron_evaluate_server_mode_pinyin>>(
                base);
        case k_sentence_realtime_index:
            return std::make_unique<
                pron_evaluate_mode_adapter<pron_evaluate_server_mode_sentence_realtime>>(base);
        default:
            return nullptr;
    }
}

// Always returns 0, the interface's failure value, so a mode method can log, set the code and fail
// in a single return statement.
int pron_evaluate_mode_not_available(const char* mode_class, const char* operation) {
    YK_LOG(3, "%s::%s failed, function not support", mode_class, operation);
    set_error_code(EC_NOT_SUPPORTED, true);
    return 0;
}

}  // namespace yk_asr_pronunciation_evaluate
