/*
 * Puts the evaluation modes behind one object: calls are passed on to the mode object picked by
 * the current mode id. instance() builds a shared base first, then the modes and the checker
 * around its address. set_param changes the current mode or a setting of the base; begin_session
 * records the mode it started in, and processing, ending and setting a reference text are refused
 * when the current mode no longer fits that session. The JSON forms wrap the plain ones and lend
 * pointers into strings kept by the server, so such a pointer lasts until the same kind of
 * document is built again or the server is destroyed.
 */
#include "eval/pron_evaluate_server.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/decimal.h"
#include "base/logger.h"
#include "eval/error_code.h"
#include "eval/json_document.h"
#include "eval/modes/mode_table.h"
#include "eval/modes/mode_util.h"
#include "eval/pron_eval_check_reftext.h"
#include "eval/pron_eval_param.h"
#include "eval/pron_evaluate_server_base.h"
#include "eval/pron_evaluate_server_testing.h"

namespace yk_asr_pronunciation_evaluate {

namespace {
constexpr const char* kSource = "src/yk_asr_pron_eval_server";

std::atomic<const pron_evaluate_mode_factory*> g_mode_factory{nullptr};

// A registered factory replaces the built-in construction for all mode indexes, so it has to
// handle each index that instance() asks for.
std::unique_ptr<pron_evaluate_mode_api> make_mode(int index, pron_evaluate_server_base* base) {
    const pron_evaluate_mode_factory* factory = g_mode_factory.load();
    return factory != nullptr ? (*factory)(index, base) : make_pron_evaluate_mode(index, base);
}

// The leading decimal number of `text`, 0 when there is none, read the same whatever
// locale the host has set (its decimal comma would turn "2.5" into 2); hexadecimal is
// no decimal number. A number out of the double range comes back as NaN.
double leading_decimal(const char* text) {
    // The caller's errno is put back afterwards. It is cleared in between so that an ERANGE left
    // from earlier is not taken for a failure of this number.
    const int saved = errno;
    errno = 0;
    const double value = base_tools::read_double(text);
    const bool out_of_range = errno == ERANGE;
    errno = saved;
    return out_of_range ? std::numeric_limits<double>::quiet_NaN() : value;
}

// Indexed directly by the id in set_param, so the order must follow the mode ids and an entry must
// exist for each id up to PARAM_ID_MODE_LAST.
const char* const kModeLogs[] = {
    "Set Word pron mode",     "Set word debug mode",         "Set word realtime mode",
    "Set Sentence pron mode", "Set Paragraph pron mode",     "Set freetalk pron mode",
    "Set dialogue pron mode", "Set multi ref sentenct mode", "Set pinyin mode",
};
}  // namespace

#define SERVER_LOG(level, ...) YK_RICH_LOG(level, kSource, __FUNCTION__, __LINE__, __VA_ARGS__)

// Stores the address, not a copy, so the factory must live as long as servers may be created with
// it. Null brings back the built-in modes. Servers that already exist keep the modes they were
// built with.
void set_mode_factory(const pron_evaluate_mode_factory* factory) {
    g_mode_factory.store(factory);
}

pron_evaluate_server::pron_evaluate_server() = default;

// Modes and checker go first: they hold the base's address.
pron_evaluate_server::~pron_evaluate_server() {
    checker.reset();
    mode_paragrapha.reset();
    mode_sentence.reset();
    mode_sentence_realtime.reset();
    mode_multi_sentence.reset();
    mode_pinyin.reset();
    mode_freetalk.reset();
    mode_dialogue.reset();
    mode_word.reset();
    mode_word_debug.reset();
    mode_word_realtime.reset();
    base.reset();
}

// Each call builds a new server, which the caller then owns. Until release() the unique_ptr holds
// it, so an exception while a mode is built frees the parts already made. Null is returned when
// the base cannot be created.
pron_evaluate_server* pron_evaluate_server::instance() {
    std::unique_ptr<pron_evaluate_server> server(new pron_evaluate_server());
    server->base.reset(pron_evaluate_server_base::instance(asr_param));
    if (server->base == nullptr) {
        SERVER_LOG(3, "pron_evaluate_server::%s failed", "instance");
        return nullptr;
    }
    pron_evaluate_server_base* b = server->base.get();
    server->mode_paragrapha = make_mode(4, b);
    server->mode_sentence = make_mode(3, b);
    server->mode_sentence_realtime = make_mode(k_sentence_realtime_index, b);
    server->mode_multi_sentence = make_mode(7, b);
    server->mode_pinyin = make_mode(8, b);
    server->mode_freetalk = make_mode(5, b);
    server->mode_dialogue = make_mode(6, b);
    server->mode_word = make_mode(0, b);
    server->mode_word_debug = make_mode(1, b);
    server->mode_word_realtime = make_mode(2, b);
    server->checker = std::make_unique<pron_eval_check_reftext>(b);
    return server.release();
}

// Gives the current mode's object if that mode can run in the configured language, else null. It
// does not look at the session, which is why begin_session and get_result use it directly.
pron_evaluate_mode_api* pron_evaluate_server::gated_mode() {
    if (mode > 8) return nullptr;
    if (!mode_runs_in_language(static_cast<int>(mode), asr_param.eval_lang_type)) {
        SERVER_LOG(3, "function not support");
        set_error_code(EC_NOT_SUPPORTED, true);
        return nullptr;
    }
    return mode_of(mode);
}

// Adds the session check to gated_mode. After begin_session in mode 3 and a switch to mode 4,
// process is refused with EC_NOT_SUPPORTED until the mode is set back or a new session begins.
pron_evaluate_mode_api* pron_evaluate_server::session_mode_object(const char* operation) {
    pron_evaluate_mode_api* m = gated_mode();
    if (m == nullptr || !outside_session()) return m;
    SERVER_LOG(3, "%s failed, the session was begun in mode %lld, not in mode %u", operation,
               static_cast<long long>(session_mode), mode);
    set_error_code(EC_NOT_SUPPORTED, true);
    return nullptr;
}

// A plain lookup without the language or session check. The result is borrowed from the server,
// and null stands for an id above 8.
pron_evaluate_mode_api* pron_evaluate_server::mode_of(std::uint32_t id) {
    switch (id) {
        case 0:
            return mode_word.get();
        case 1:
            return mode_word_debug.get();
        case 2:
            return mode_word_realtime.get();
        case 3:
            return mode_sentence.get();
        case 4:
            return mode_paragrapha.get();
        case 5:
            return mode_freetalk.get();
        case 6:
            return mode_dialogue.get();
        case 7:
            return mode_multi_sentence.get();
        case 8:
            return mode_pinyin.get();
        default:
            return nullptr;
    }
}

bool pron_evaluate_server::set_param(std::int32_t id, const char* value) {
    // The range test also guards the index into kModeLogs. For these ids the value is not read,
    // and the switch takes effect at once without ending a session begun in another mode.
    if (id >= 0 && id <= PARAM_ID_MODE_LAST) {
        mode = static_cast<std::uint32_t>(id);
        SERVER_LOG(0, "%s", kModeLogs[id]);
        return true;
    }
    switch (id) {
        case PARAM_ID_IGNORED:
            return true;
        case PARAM_ID_MERGE_REFERENCE:
        case PARAM_ID_OUTPUT_MIDDLE_RESULT: {
            bool on = true;
            if (!str_to_value(value, on)) {
                SERVER_LOG(3, "SetParam failed invalid param value");
                yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_INVALID_PARAM_VALUE;
                return false;
            }
            if (id == PARAM_ID_MERGE_REFERENCE) {
                // These settings go to the base, whose address all modes were given, so they are
                // not tied to the mode that is current now.
                base->set_merge_reference(on);
            } else {
                base->set_output_middle_result(on);
                SERVER_LOG(0, "Set output middle result: %d", on ? 1 : 0);
            }
            return true;
        }
        case PARAM_ID_SCORE_COEFFICIENT: {
            // Null has to be stopped here, because leading_decimal hands the pointer straight to
            // the number reader.
            if (value == nullptr || value[0] == '\0') {
                SERVER_LOG(3, "SetParam failed invalid param value");
                yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_INVALID_PARAM_VALUE;
                return false;
            }
            // Text after the number is ignored, so "2.5x" counts as 2.5. With a limit of 4, the
            // values 1, 2.5 and 4 are accepted, while 0.9 and 4.5 are refused; text without a
            // number reads as 0 and falls below the minimum.
            const float v = static_cast<float>(leading_decimal(value));
            const int limit = asr_param.score_age_section_num;
            // A non-finite value passes neither comparison, so it is refused explicitly.
            if (!std::isfinite(v) || v < 1.0f || v > static_cast<float>(limit)) {
                yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_INVALID_PARAM_VALUE;
                SERVER_LOG(3, "SetParam score coefficient failed, param must >= 1 and <= %d",
                           limit);
                return false;
            }
            base->set_score_coefficient(v);
            SERVER_LOG(0, "Set Param coefficeinet: %.3f", static_cast<double>(v));
            return true;
        }
        default:
            SERVER_LOG(3, "SetParam failed invalid param id");
            yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_UNKNOWN_PARAM_ID;
            return false;
    }
}

bool pron_evaluate_server::process(const char* pcm, std::size_t bytes) {
    pron_evaluate_mode_api* m = session_mode_object("process");
    return m != nullptr && m->process(pcm, bytes) != 0;
}

// Uses gated_mode because a new session may start in a different mode than the last one. If the
// mode cannot run in this language, session_mode keeps its earlier value.
bool pron_evaluate_server::begin_session() {
    pron_evaluate_mode_api* m = gated_mode();
    if (m == nullptr) return false;
    // Even a failed start has reset the channels the earlier session ran on.
    session_mode = mode;
    return m->begin_session() != 0;
}

bool pron_evaluate_server::end_session() {
    pron_evaluate_mode_api* m = session_mode_object("end_session");
    return m != nullptr && m->end_session() != 0;
}

// Passes the text on only for eval_lang_type 0 in mode 6 or 4. Elsewhere the text is dropped and
// the call still succeeds, so the mode must be selected before this call.
bool pron_evaluate_server::set_key_phrase_text(const std::string& text) {
    if (asr_param.eval_lang_type != 0) return true;
    if (mode == 6) return mode_dialogue->set_key_phrase_text(text) != 0;
    if (mode == 4) return mode_paragrapha->set_key_phrase_text(text) != 0;
    return true;
}

bool pron_evaluate_server::set_reference_text(const char* text, std::size_t len,
                                              std::vector<std::string>& words) {
    std::map<std::string, std::string> params;
    // The parameters are read for all modes, even those that do not take them, so a text whose
    // parameters cannot be read is refused everywhere.
    if (base->preprocess_reference_text_read_params(text, len, params) == 0) {
        SERVER_LOG(3, "%s, read parameters from the reference text failed", "set_reference_text");
        // The refused text replaces the accepted one all the same.
        if (pron_evaluate_mode_api* m = mode_of(mode)) m->forget_reference();
        return false;
    }
    pron_evaluate_mode_api* m = session_mode_object("set_reference_text");
    if (m == nullptr) return false;
    // Modes 0, 1, 2 and 8 receive the parsed parameters; the others are given just the text and
    // the word list.
    const bool takes_params = mode == 0 || mode == 1 || mode == 2 || mode == 8;
    return (takes_params ? m->set_reference_text(text, len, &words, params)
                         : m->set_reference_text(text, len, &words)) != 0;
}

bool pron_evaluate_server::set_reference_text(const char* text, std::size_t len, const char** json,
                                              std::uint64_t* json_len) {
    std::vector<std::string> words;
    // On failure the two output arguments are left as the caller set them, unlike in the other
    // JSON forms, which reset theirs first.
    if (!set_reference_text(text, len, words)) return false;
    nlohmann::json doc;
    vec_string_to_json(words, doc);
    reftext_json = dump_json_document(doc);
    *json = reftext_json.c_str();
    *json_len = reftext_json.size();
    return true;
}

bool pron_evaluate_server::check_reference_text(const char* text, std::size_t len,
                                                const YK_ASR_PronEval_CheckRes** res) {
    *res = nullptr;
    // The checker gets the language and mode as arguments and does not pass through gated_mode, so
    // a text can be checked without a session.
    return checker->check_reference_text(text, len, asr_param.eval_lang_type,
                                         static_cast<int>(mode), res) != 0;
}

bool pron_evaluate_server::check_reference_text(const char* text, std::size_t len,
                                                const char** json, std::uint64_t* json_len) {
    *json = nullptr;
    *json_len = 0;
    const YK_ASR_PronEval_CheckRes* res = nullptr;
    if (!check_reference_text(text, len, &res)) return false;
    // A check that succeeds without a result returns true with a null pointer and length 0, so
    // callers must test the pointer as well as the return value.
    if (res == nullptr) return true;
    nlohmann::json doc;
    YK_ASR_PronEval_CheckRes_to_json(*res, doc);
    // Copied into the kept buffer, so an earlier pointer sees the new document when it fits.
    const std::string dumped = dump_json_document(doc);
    check_json.assign(dumped.data(), dumped.size());
    *json = check_json.c_str();
    *json_len = check_json.size();
    return true;
}

// False means that the mode cannot run or reported a failure itself. Asking in a mode other than
// the session's is no error: it gives true with no results.
bool pron_evaluate_server::get_result(const YKASR_PronEvalRes** res, std::size_t* count) {
    pron_evaluate_mode_api* m = gated_mode();
    if (m == nullptr) return false;
    // A mode that did not begin the session has no result of it to lend.
    if (outside_session()) {
        *res = nullptr;
        *count = 0;
        return true;
    }
    return m->get_result(res, count) != 0;
}

bool pron_evaluate_server::get_result(const char** json, std::uint64_t* json_len) {
    *json = nullptr;
    *json_len = 0;
    const YKASR_PronEvalRes* res = nullptr;
    std::size_t count = 0;
    if (!get_result(&res, &count)) return false;
    // Having no result yet counts as success, and the null pointer and zero length set above tell
    // the caller so.
    if (res == nullptr || count == 0) return true;
    nlohmann::json doc;
    // The document is built from the first result; count is used just to see that there is one.
    YKASR_PronEvalRes_to_json(*res, doc);
    // Copied into the kept buffer, so an earlier pointer sees the new document when it fits.
    const std::string dumped = dump_json_document(doc);
    result_json.assign(dumped.data(), dumped.size());
    *json = result_json.c_str();
    *json_len = result_json.size();
    return true;
}

}  // namespace yk_asr_pronunciation_evaluate
