/*
 * Puts a C interface over the broker: a handle is a broker pointer seen as void*. Each call but
 * the error query first zeroes the thread's code, then checks its arguments, forwards to the
 * broker and turns a false result into a logged 1. The zeroing has to come first, because the
 * layers below store their own code and the failure path keeps it. Exceptions from creation and
 * processing are caught here, since they must not cross into C callers.
 */
#include "frontend/vad/yk_asr_vad.h"

#include <cstdint>

#include "base/logger.h"
#include "frontend/vad/vad_error_code.h"
#include "frontend/vad/yk_asr_vad_broker.h"

// A macro, so that file, function and line are those of the place that logs.
#define VAD_LOG(level, ...) YK_RICH_LOG(level, __FILE__, __func__, __LINE__, __VA_ARGS__)

namespace yk_asr_audio_vad {
// One copy per thread, so parallel calls on different handles do not overwrite each other's code.
thread_local uint32_t yk_asr_audio_libvad_error_code_20171120 = 0;
}  // namespace yk_asr_audio_vad

using yk_asr_audio_vad::kVadErrInvalidParam;
using yk_asr_audio_vad::kVadErrOddAudio;
using yk_asr_audio_vad::set_vad_error;
using yk_asr_audio_vad::yk_asr_vad_broker;

namespace {

uint32_t& code() { return yk_asr_audio_vad::yk_asr_audio_libvad_error_code_20171120; }

// Passing 0 keeps the code already stored by a lower layer; any other value replaces it. The
// result is always 1, so callers can return the call directly.
int failed(const char* function, uint32_t stored) {
    if (stored != 0) set_vad_error(stored);
    VAD_LOG(3, "%s call failed,error_code:%d", function, static_cast<int>(code()));
    return 1;
}

// Failures that leave the code as the callee stored it.
int failed(const char* function) { return failed(function, 0); }

// No check is possible: the handle must be one that YK_ASR_VAD_GetHandle stored and that has not
// been released.
yk_asr_vad_broker* broker_of(void* handle) { return static_cast<yk_asr_vad_broker*>(handle); }

// Samples are 16-bit, so address and length must both be even: 641 bytes are refused. A null
// pointer with 0 bytes passes, which lets the online call end a stream without audio.
bool odd(const void* p, size_t bytes) { return (reinterpret_cast<uintptr_t>(p) & 1u) != 0 || (bytes & 1u) != 0; }

}  // namespace

extern "C" {

int YK_ASR_VAD_GetHandle(void** handle, const char* cfg_path, const char* category) {
    code() = 0;
    YK_LOG(1, "libvad version: %s", "1366");
    if (handle == nullptr) {
        set_vad_error(kVadErrInvalidParam);
        VAD_LOG(3, "VAD_GetHandle failed,invalid input param");
        return failed("YK_ASR_VAD_GetHandle");
    }
    *handle = nullptr;
    // The caller's handle is already null here and is set only after creation succeeds, so every
    // failure below leaves it null.
    yk_asr_vad_broker* broker = nullptr;
    try {
        broker = yk_asr_vad_broker::instance(cfg_path, category);
    } catch (...) {
        broker = nullptr;
    }
    // A null broker and a caught exception end up here alike; a code stored during creation is
    // kept.
    if (broker == nullptr) {
        VAD_LOG(3, "VAD_GetHandle failed ,create EnergyEndpointer failed");
        return failed("YK_ASR_VAD_GetHandle");
    }
    *handle = broker;
    return 0;
}

int YK_ASR_VAD_Reset(void* handle, int flag) {
    code() = 0;
    if (handle == nullptr) {
        VAD_LOG(3, "VAD_Start failed,input param handle == 0");
        return failed("YK_ASR_VAD_Reset", kVadErrInvalidParam);
    }
    broker_of(handle)->reset(flag != 0);
    return 0;
}

// An offline handle is no error here: the call succeeds with 0 bytes.
int YK_ASR_VAD_GetOnlineBlockDataSize(void* handle, size_t* bytes) {
    code() = 0;
    if (handle == nullptr || bytes == nullptr) return failed("YK_ASR_VAD_GetOnlineBlockDataSize", kVadErrInvalidParam);
    *bytes = broker_of(handle)->get_online_block_size();
    return 0;
}

int YK_ASR_VAD_OnlineProcess(void* handle, const char* pcm, size_t bytes, int is_end, const char** out,
                             size_t* out_bytes) {
    code() = 0;
    if (handle == nullptr || out == nullptr || out_bytes == nullptr)
        return failed("YK_ASR_VAD_OnlineProcess", kVadErrInvalidParam);
    if (odd(pcm, bytes)) return failed("YK_ASR_VAD_OnlineProcess", kVadErrOddAudio);
    yk_asr_vad_broker* broker = broker_of(handle);
    // Must precede the size comparison, as an offline handle reports a block of 0 and any audio
    // would then seem too long.
    if (broker->online() == nullptr) return failed("YK_ASR_VAD_OnlineProcess", yk_asr_audio_vad::kVadErrWrongKind);
    const size_t block = broker->get_online_block_size();
    // Only a warning: the whole input is still processed. With a 640-byte block, 1280 bytes are
    // logged and passed on.
    if (pcm != nullptr && bytes != 0 && bytes > block)
        VAD_LOG(2, "vad find input block size: %u > input_block_bytes_size: %u ,may be smoething wrong",
                static_cast<unsigned>(bytes), static_cast<unsigned>(block));
    int r = 1;
    try {
        r = broker->online_process(pcm, bytes, is_end != 0, out, out_bytes);
    } catch (...) {
        r = 1;
    }
    // 2 and 3 are results, not failures, and go to the caller unchanged.
    return r == 1 ? failed("YK_ASR_VAD_OnlineProcess") : r;
}

// Unlike the online call, this one refuses null or empty audio, as there is no stream to end. The
// broker detects an online handle and stores the code for it.
int YK_ASR_VAD_OfflineProcess(void* handle, const char* pcm, size_t bytes, const VadSeg** out, size_t* count) {
    code() = 0;
    if (handle == nullptr || pcm == nullptr || bytes == 0 || out == nullptr || count == nullptr)
        return failed("YK_ASR_VAD_OfflineProcess", kVadErrInvalidParam);
    if (odd(pcm, bytes)) return failed("YK_ASR_VAD_OfflineProcess", kVadErrOddAudio);
    bool ok = false;
    try {
        ok = broker_of(handle)->offline_process(pcm, bytes, out, count);
    } catch (...) {
        ok = false;
    }
    return ok ? 0 : failed("YK_ASR_VAD_OfflineProcess");
}

// Takes the address of the handle so that it can be nulled; a second release through the same
// variable then fails with 100005 and does not delete twice. Copies of the handle held elsewhere
// are left dangling.
int YK_ASR_VAD_Release(void** handle) {
    code() = 0;
    if (handle == nullptr || *handle == nullptr) return failed("YK_ASR_VAD_Release", kVadErrInvalidParam);
    delete broker_of(*handle);
    *handle = nullptr;
    return 0;
}

int YK_ASR_VAD_SetParam(void* handle, const char* key, const char* value) {
    code() = 0;
    if (handle == nullptr || key == nullptr || key[0] == '\0') return failed("YK_ASR_VAD_SetParam", kVadErrInvalidParam);
    bool ok = false;
    try {
        ok = broker_of(handle)->set_param(key, value);
    } catch (...) {
        ok = false;
    }
    return ok ? 0 : failed("YK_ASR_VAD_SetParam");
}

int YK_ASR_VAD_PushParam(void* handle) {
    code() = 0;
    if (handle == nullptr) return failed("YK_ASR_VAD_PushParam", kVadErrInvalidParam);
    return broker_of(handle)->push_param() ? 0 : failed("YK_ASR_VAD_PushParam");
}

// An offline handle fails with the code the broker stored.
int YK_ASR_VAD_PopParam(void* handle) {
    code() = 0;
    if (handle == nullptr) return failed("YK_ASR_VAD_PopParam", kVadErrInvalidParam);
    bool ok = false;
    try {
        ok = broker_of(handle)->pop_param();
    } catch (...) {
        ok = false;
    }
    return ok ? 0 : failed("YK_ASR_VAD_PopParam");
}

int YK_ASR_VAD_ResetBaseParam(void* handle) {
    code() = 0;
    if (handle == nullptr) return failed("YK_ASR_VAD_ResetBaseParam", kVadErrInvalidParam);
    bool ok = false;
    try {
        ok = broker_of(handle)->reset_base_param();
    } catch (...) {
        ok = false;
    }
    return ok ? 0 : failed("YK_ASR_VAD_ResetBaseParam");
}

// Leaves the code as it is, so it can be read repeatedly until the thread's next call.
int YK_ASR_VAD_ErrorCode() { return static_cast<int>(code()); }

}  // extern "C"
