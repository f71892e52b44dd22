// The thirteen exported functions. Each stores 0 first, checks its arguments, calls the
// handle's server and turns a failure into 1 with the generic 300000 stored unforced;
// nothing thrown below crosses the C boundary.

#include "eval/yk_asr_pron_eval.h"

#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "base/logger.h"
#include "base/thread_locker.h"
#include "eval/error_code.h"
#include "eval/pron_evaluate_server.h"
#include "eval/pron_evaluate_server_testing.h"

using yk_asr_pronunciation_evaluate::pron_evaluate_server;
using yk_asr_pronunciation_evaluate::set_error_code;
namespace ec = yk_asr_pronunciation_evaluate;

namespace {

constexpr const char* kSource = "src/yk_asr_pron_eval";
constexpr const char* kVersion = "2918.win_version";

#define EXPORT_LOG(level, fn, ...) YK_RICH_LOG(level, kSource, fn, __LINE__, __VA_ARGS__)

base_tools::thread_locker_t g_locker;  // serialises Init and UnInit
std::atomic<bool> g_init_flag{false};  // true from a successful Init until UnInit
// A handle being made reads the settings Init writes, and is not in the table yet:
// GetHandle holds this shared from its check of the flag until the handle is filed,
// Init and UnInit hold it exclusively, so a restart waits for handles being opened
// and then counts them.
std::shared_mutex g_opening_lock;

// Every open server under its handle value. A handle is a serial number, never the
// server's address: a freed server's memory is soon reused by the next server, and a
// released handle must stay unknown whatever the allocator does. The table also counts
// the handles so Init does not rewrite the settings they read.
std::shared_mutex g_handles_lock;
std::unordered_map<std::uintptr_t, pron_evaluate_server*> g_handles;
std::uintptr_t g_last_handle = 0;  // the value given last; guarded by g_handles_lock

// Files `server` under a fresh handle value; the caller holds g_handles_lock exclusively.
// Values are not given twice until the counter wraps (never on 64 bits), and then skip
// 0 and the live ones.
void* file_server(pron_evaluate_server* server) {
    do {
        ++g_last_handle;
    } while (g_last_handle == 0 || g_handles.count(g_last_handle) != 0);
    g_handles.emplace(g_last_handle, server);
    return reinterpret_cast<void*>(g_last_handle);
}

pron_evaluate_server* find_server(void* handle) {
    std::shared_lock<std::shared_mutex> guard(g_handles_lock);
    const auto it = g_handles.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == g_handles.end() ? nullptr : it->second;
}

void store(int code) {
    yk_asr_pronunciation_evaluate_error_code_201708271822 = code;
}

class init_lock {
public:
    init_lock() { g_locker.lock(); }
    ~init_lock() { g_locker.unlock(); }
    init_lock(const init_lock&) = delete;
    init_lock& operator=(const init_lock&) = delete;
};

std::size_t live_handles() {
    std::shared_lock<std::shared_mutex> guard(g_handles_lock);
    return g_handles.size();
}

// The server behind `handle`, or null after logging the invalid-handle failure (100002).
pron_evaluate_server* server_of(void* handle, const char* fn) {
    if (handle != nullptr) {
        if (pron_evaluate_server* server = find_server(handle)) return server;
    }
    EXPORT_LOG(3, fn, "%s failed,invalid handle", fn);
    store(ec::EC_INVALID_HANDLE);
    return nullptr;
}

int generic_failure(const char* fn) {
    set_error_code(ec::EC_GENERIC, false);
    EXPORT_LOG(3, fn, "%s failed", fn);
    return 1;
}

int invalid_param(const char* fn) {
    EXPORT_LOG(3, fn, "%s failed,invalid param", fn);
    return 1;
}

// Runs an export's body; an exception becomes the generic failure with its text logged.
template <class Body>
int guarded(const char* fn, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& e) {
        try {
            EXPORT_LOG(3, fn, "%s exception: %s", fn, e.what());
        } catch (...) {
        }
    } catch (...) {
        EXPORT_LOG(3, fn, "%s exception of unknown type", fn);
    }
    return generic_failure(fn);
}

// The exports that take a text and lend back a JSON document (reference words, check).
using document_call = bool (pron_evaluate_server::*)(const char*, std::size_t, const char**, std::uint64_t*);
int text_to_document(const char* fn, void* handle, const char* text, uint64_t len, const char** json,
                     uint64_t* json_len, document_call call) noexcept {
    return guarded(fn, [&] {
        store(ec::EC_SUCCESS);
        pron_evaluate_server* server = server_of(handle, fn);
        if (server == nullptr) return 1;
        if (json == nullptr || json_len == nullptr || (text == nullptr && len != 0))
            return invalid_param(fn);
        return (server->*call)(text, static_cast<std::size_t>(len), json, json_len) ? 0 : generic_failure(fn);
    });
}

}  // namespace

extern "C" {

int MINGW_YK_VOICE_ASR_PronEval_Init(const char* cfg_path, const char* category) {
    static const char* const fn = "MINGW_YK_VOICE_ASR_PronEval_Init";
    return guarded(fn, [&] {
        EXPORT_LOG(1, fn, "libykasr_pron_eval version: %s", kVersion);
        store(ec::EC_SUCCESS);
        if (cfg_path == nullptr || cfg_path[0] == '\0') {
            EXPORT_LOG(3, fn, "%s failed,invalid handle", fn);
            store(ec::EC_INIT_FAILED);
            return 1;
        }
        init_lock lock;
        std::unique_lock<std::shared_mutex> no_opening(g_opening_lock);
        if (g_init_flag.load()) return 0;
        if (const std::size_t open = live_handles(); open != 0) {
            EXPORT_LOG(3, fn, "%s failed, %zu handles opened before UnInit are still open", fn,
                       open);
            store(ec::EC_INIT_FAILED);
            return 1;
        }
        if (!pron_evaluate_server::init(cfg_path, category)) return generic_failure(fn);
        g_init_flag.store(true);
        return 0;
    });
}

int MINGW_YK_VOICE_ASR_PronEval_UnInit(void) {
    static const char* const fn = "MINGW_YK_VOICE_ASR_PronEval_UnInit";
    return guarded(fn, [&] {
        store(ec::EC_SUCCESS);
        init_lock lock;
        std::unique_lock<std::shared_mutex> no_opening(g_opening_lock);
        if (!g_init_flag.load()) return 0;
        if (!pron_evaluate_server::uninit()) {
            EXPORT_LOG(3, fn, "MINGW_YK_VOICE_ASR_PronEval_UnInit failed");
            return 1;
        }
        g_init_flag.store(false);
        return 0;
    });
}

int MINGW_YK_VOICE_ASR_PronEval_GetHandle(void** handle) {
    static const char* const fn = "MINGW_YK_VOICE_ASR_PronEval_GetHandle";
    return guarded(fn, [&] {
        store(ec::EC_SUCCESS);
        if (handle == nullptr) {
            EXPORT_LOG(3, fn, "%s failed,invalid handle", fn);
            store(ec::EC_INVALID_HANDLE);
            return 1;
        }
        std::shared_lock<std::shared_mutex> opening(g_opening_lock);
        if (!g_init_flag.load()) {
            store(ec::EC_NOT_INITIALIZED);
            return 1;
        }
        *handle = nullptr;
        pron_evaluate_server* server = pron_evaluate_server::instance();
        if (server == nullptr) return generic_failure(fn);
        void* value = nullptr;
        try {
            std::unique_lock<std::shared_mutex> guard(g_handles_lock);
            value = file_server(server);
        } catch (...) {
            delete server;
            throw;
        }
        *handle = value;
        return 0;
    });
}

int MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(void** handle) {
    static const char* const fn = "MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle";
    return guarded(fn, [&] {
        store(ec::EC_SUCCESS);
        pron_evaluate_server* server = nullptr;
        if (handle != nullptr && *handle != nullptr) {
            std::unique_lock<std::shared_mutex> guard(g_handles_lock);
            auto it = g_handles.find(reinterpret_cast<std::uintptr_t>(*handle));
            if (it != g_handles.end()) {
                server = it->second;
                g_handles.erase(it);
            }
        }
        if (server == nullptr) {
            EXPORT_LOG(3, fn, "%s failed,invalid handle", fn);
            store(ec::EC_INVALID_HANDLE);
            return 1;
        }
        *handle = nullptr;
        delete server;
        return 0;
    });
}

int MINGW_YK_VOICE_ASR_PronEval_SetParam(void* handle, YKASR_ParamID id, const char* value) {
    static const char* const fn = "MINGW_YK_VOICE_ASR_PronEval_SetParam";
    return guarded(fn, [&] {
        store(ec::EC_SUCCESS);
        pron_evaluate_server* server = server_of(handle, fn);
        if (server == nullptr) return 1;
        return server->set_param(id, value) ? 0 : generic_failure(fn);
    });
}

int MINGW_YK_VOICE_ASR_PronEval_BeginSession(void* handle) {
    static const char* const fn = "MINGW_YK_VOICE_ASR_PronEval_BeginSession";
    return guarded(fn, [&] {
        store(ec::EC_SUCCESS);
        pron_evaluate_server* server = server_of(handle, fn);
        if (server == nullptr) return 1;
        return server->begin_session() ? 0 : generic_failure(fn);
    });
}

int MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(void* handle, const char* text, uint64_t len,
                                                 const char** json, uint64_t* json_len) {
    static const char* const fn = "MINGW_YK_VOICE_ASR_PronEval_SetReferenceText";
    return text_to_document(fn, handle, text, len, json, json_len, &pron_evaluate_server::set_reference_text);
}

int MINGW_YK_VOICE_ASR_PronEval_SetKeyWordText(void* handle, const char* text, uint64_t len) {
    static const char* const fn = "MINGW_YK_VOICE_ASR_PronEval_SetKeyWordText";
    return guarded(fn, [&] {
        store(ec::EC_SUCCESS);
        pron_evaluate_server* server = server_of(handle, fn);
        if (server == nullptr) return 1;
        if (text == nullptr && len != 0) return invalid_param(fn);
        const std::string phrases =
            text == nullptr ? std::string() : std::string(text, static_cast<std::size_t>(len));
        return server->set_key_phrase_text(phrases) ? 0 : generic_failure(fn);
    });
}

int MINGW_YK_VOICE_ASR_PronEval_CheckReferenceText(void* handle, const char* text, uint64_t len,
                                                   const char** json, uint64_t* json_len) {
    static const char* const fn = "MINGW_YK_VOICE_ASR_PronEval_CheckReferenceText";
    return text_to_document(fn, handle, text, len, json, json_len, &pron_evaluate_server::check_reference_text);
}

int MINGW_YK_VOICE_ASR_PronEval_Process(void* handle, const char* audio, uint64_t bytes) {
    static const char* const fn = "MINGW_YK_VOICE_ASR_PronEval_Process";
    return guarded(fn, [&] {
        store(ec::EC_SUCCESS);
        pron_evaluate_server* server = server_of(handle, fn);
        if (server == nullptr) return 1;
        const bool odd = (reinterpret_cast<std::uintptr_t>(audio) & 1u) != 0 || (bytes & 1u) != 0;
        if (odd || (audio == nullptr && bytes != 0)) {
            store(ec::EC_INVALID_AUDIO);
            EXPORT_LOG(3, fn, "%s call failed,invalid audio data :%p %" PRIu64 ",error_code:%d", fn,
                       static_cast<const void*>(audio), bytes, ec::EC_INVALID_AUDIO);
            return 1;
        }
        return server->process(audio, static_cast<std::size_t>(bytes)) ? 0 : generic_failure(fn);
    });
}

int MINGW_YK_VOICE_ASR_PronEval_EndSession(void* handle) {
    static const char* const fn = "MINGW_YK_VOICE_ASR_PronEval_EndSession";
    return guarded(fn, [&] {
        store(ec::EC_SUCCESS);
        pron_evaluate_server* server = server_of(handle, fn);
        if (server == nullptr) return 1;
        return server->end_session() ? 0 : generic_failure(fn);
    });
}

int MINGW_YK_VOICE_ASR_PronEval_GetResult(void* handle, const char** json, uint64_t* json_len) {
    static const char* const fn = "MINGW_YK_VOICE_ASR_PronEval_GetResult";
    return guarded(fn, [&] {
        store(ec::EC_SUCCESS);
        pron_evaluate_server* server = server_of(handle, fn);
        if (server == nullptr) return 1;
        if (json == nullptr || json_len == nullptr) return invalid_param(fn);
        return server->get_result(json, json_len) ? 0 : generic_failure(fn);
    });
}

int MINGW_YK_VOICE_ASR_PronEval_ErrorCode(void) {
    return yk_asr_pronunciation_evaluate_error_code_201708271822;
}

}  // extern "C"

namespace yk_asr_pronunciation_evaluate {

pron_evaluate_server* server_of_handle(void* handle) {
    return handle == nullptr ? nullptr : find_server(handle);
}

}  // namespace yk_asr_pronunciation_evaluate
