#pragma once

// One handle of the exported interface: the engine base, one object of each of the ten
// evaluation modes and a reference-text checker. Keeps the current mode id, gates each
// session call by the configured language, forwards it to the mode, and keeps the
// three JSON documents it hands out (result, check, reference words), whose pointers
// stay valid until the next call of the same kind or the server's end.
//
// Threads: one thread at a time per server; no lock. Reads `asr_param`, which only
// initialisation writes.
// Results: true success, false failure with a code in the calling thread's error code.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "eval/modes/pron_evaluate_mode.h"
#include "eval/pron_eval_check_res.h"
#include "eval/pron_eval_res.h"

namespace yk_asr_pronunciation_evaluate {

class pron_evaluate_server_base;
class pron_eval_check_reftext;

/// SetParam ids: 0-8 select the mode, 9 is ignored, 10 merge reference, 11 score
/// coefficient, 12 output middle results.
enum YKASR_ParamID_value : std::int32_t {
    PARAM_ID_MODE_LAST = 8,
    PARAM_ID_IGNORED = 9,
    PARAM_ID_MERGE_REFERENCE = 10,
    PARAM_ID_SCORE_COEFFICIENT = 11,
    PARAM_ID_OUTPUT_MIDDLE_RESULT = 12,
};

class pron_evaluate_server {
public:
    /// A server with its base, modes and checker; null after a failure (the base's code
    /// stays).
    static pron_evaluate_server* instance();

    /// Process-wide initialisation from the configuration file and category: parameters,
    /// resource package, dictionaries and models, then the recogniser. On failure the
    /// thread's code is 100000, or 200001 when the recogniser did not start. The caller
    /// serialises it (the interface's initialisation lock) and opens no handle meanwhile.
    static bool init(const char* cfg_path, const char* category);
    /// Releases nothing; true.
    static bool uninit();

    ~pron_evaluate_server();
    pron_evaluate_server(const pron_evaluate_server&) = delete;
    pron_evaluate_server& operator=(const pron_evaluate_server&) = delete;

    bool set_param(std::int32_t id, const char* value);
    bool process(const char* pcm, std::size_t bytes);
    bool begin_session();
    bool end_session();
    bool set_key_phrase_text(const std::string& text);
    /// Fills `words` with the reference words whose pronunciation came from the
    /// grapheme-to-phoneme fallback.
    bool set_reference_text(const char* text, std::size_t len, std::vector<std::string>& words);
    /// The JSON array of those words; outputs untouched on failure.
    bool set_reference_text(const char* text, std::size_t len, const char** json,
                            std::uint64_t* json_len);
    /// The checker's record, or null.
    bool check_reference_text(const char* text, std::size_t len,
                              const YK_ASR_PronEval_CheckRes** res);
    /// The check document, or null and 0 when the checker gave no record.
    bool check_reference_text(const char* text, std::size_t len, const char** json,
                              std::uint64_t* json_len);
    /// The current mode's lent records.
    bool get_result(const YKASR_PronEvalRes** res, std::size_t* count);
    /// The document of the first record, or null and 0 when there is none.
    bool get_result(const char** json, std::uint64_t* json_len);

    std::uint32_t current_mode() const { return mode; }
    pron_evaluate_server_base* engine_base() const { return base.get(); }

private:
    pron_evaluate_server();
    /// The mode object of a mode id 0-8 after the language gate; null (100108 forced for
    /// a refused language, nothing for an unknown id) when the call must fail.
    pron_evaluate_mode_api* gated_mode();
    /// The mode object of an id (0-8), without the language gate; null for another id.
    pron_evaluate_mode_api* mode_of(std::uint32_t id);
    /// `gated_mode` for a call inside the handle's session: also null (100108 forced)
    /// when another mode began that session.
    pron_evaluate_mode_api* session_mode_object(const char* operation);
    /// Whether the current mode is not the one that began the handle's latest session.
    bool outside_session() const { return session_mode >= 0 && session_mode != mode; }

    std::uint32_t mode = 3;    // current mode id
    // Mode id whose begin_session ran last, -1 before the handle's first session; any
    // other mode still holds the reference, audio and result of an earlier session.
    std::int64_t session_mode = -1;
    std::string result_json;   // last result document
    std::string check_json;    // last check document
    std::string reftext_json;  // last reference-word array
    std::unique_ptr<pron_evaluate_server_base> base;
    std::unique_ptr<pron_evaluate_mode_api> mode_word;               // id 0
    std::unique_ptr<pron_evaluate_mode_api> mode_word_realtime;      // id 2
    std::unique_ptr<pron_evaluate_mode_api> mode_word_debug;         // id 1
    std::unique_ptr<pron_evaluate_mode_api> mode_sentence;           // id 3
    std::unique_ptr<pron_evaluate_mode_api> mode_sentence_realtime;  // no id selects it
    std::unique_ptr<pron_evaluate_mode_api> mode_multi_sentence;     // id 7
    std::unique_ptr<pron_evaluate_mode_api> mode_pinyin;             // id 8
    std::unique_ptr<pron_evaluate_mode_api> mode_paragrapha;         // id 4
    std::unique_ptr<pron_evaluate_mode_api> mode_freetalk;           // id 5
    std::unique_ptr<pron_evaluate_mode_api> mode_dialogue;           // id 6
    std::unique_ptr<pron_eval_check_reftext> checker;
};

}  // namespace yk_asr_pronunciation_evaluate
