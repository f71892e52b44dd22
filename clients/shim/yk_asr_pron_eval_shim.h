/*
 * Pronunciation evaluation with plain records: the C++ interface of
 * libyoskal_asr_pron_eval.so, the engine's thirteen functions under names without the
 * MINGW_ prefix, with the engine's JSON documents turned into records.
 *
 * Usage (error handling shortened):
 *
 *   YK_VOICE_ASR_PronEval_Init("eval.cfg", "yk_voice_asr_pron_eval");
 *   YK_ASR_PronEval_Handle* h = nullptr;
 *   YK_VOICE_ASR_PronEval_GetHandle(&h);
 *   YK_VOICE_ASR_PronEval_SetParam(h, 3, nullptr);             // sentence mode
 *   YK_VOICE_ASR_PronEval_BeginSession(h);
 *   std::vector<std::string> g2p_words;                        // or nullptr
 *   YK_VOICE_ASR_PronEval_SetReferenceText(h, text, text_len, &g2p_words);
 *   while (more audio)                                         // 16-bit PCM, 16 kHz
 *       YK_VOICE_ASR_PronEval_Process(h, pcm, bytes);
 *   YK_VOICE_ASR_PronEval_EndSession(h);
 *   const YKASR_PronEvalRes* res = nullptr; size_t count = 0;
 *   YK_VOICE_ASR_PronEval_GetResult(h, &res, &count);          // count still 0: no result
 *   YK_VOICE_ASR_PronEval_ReleaseHandle(&h);
 *
 * Threads: as the engine's: one handle is used by one thread at a time; different
 * handles may be used on different threads. ErrorCode is per thread.
 *
 * Ownership: the handle is the caller's from GetHandle until a successful
 * ReleaseHandle. The records that CheckReferenceText and GetResult return belong to
 * the handle and stay valid until the next call of the same kind on it or its release.
 * The list given to SetReferenceText stays the caller's; its contents are replaced.
 *
 * Results: every function except ErrorCode returns 0 for success and 1 for failure.
 * ErrorCode is always the engine's code. A failure this library finds itself (a null
 * argument, a handle it did not make or has already released, a document it cannot
 * read) is reported by the 1 alone: it stores no code, so ErrorCode then still gives
 * whatever the engine stored last on the thread.
 */
#ifndef YK_ASR_PRON_EVAL_SHIM_H
#define YK_ASR_PRON_EVAL_SHIM_H

#include <cstddef>
#include <string>
#include <vector>

#include "eval/pron_eval_check_res.h"
#include "eval/pron_eval_res.h"

#if defined(__GNUC__)
#define YK_SHIM_API __attribute__((visibility("default")))
#else
#define YK_SHIM_API
#endif

/// The library's handle: the engine's handle and the last records read through it.
struct YK_ASR_PronEval_Handle {
  void* core = nullptr;              // the engine's handle
  YK_ASR_PronEval_CheckRes check;    // last reference-check result
  YKASR_PronEvalRes result;          // last evaluation result
};

extern "C" {

/// The engine's Init with the same arguments.
YK_SHIM_API int YK_VOICE_ASR_PronEval_Init(const char* cfg_path, const char* category);
/// The engine's UnInit.
YK_SHIM_API int YK_VOICE_ASR_PronEval_UnInit();
/// The calling thread's last code (see Results above).
YK_SHIM_API int YK_VOICE_ASR_PronEval_ErrorCode();
/// A new handle in *handle; on failure *handle is untouched.
YK_SHIM_API int YK_VOICE_ASR_PronEval_GetHandle(YK_ASR_PronEval_Handle** handle);
/// Releases the engine's handle, then frees *handle and nulls it. When the engine
/// refuses, 1 and *handle stays usable.
YK_SHIM_API int YK_VOICE_ASR_PronEval_ReleaseHandle(YK_ASR_PronEval_Handle** handle);
YK_SHIM_API int YK_VOICE_ASR_PronEval_SetParam(YK_ASR_PronEval_Handle* handle, int id, const char* value);
YK_SHIM_API int YK_VOICE_ASR_PronEval_BeginSession(YK_ASR_PronEval_Handle* handle);
YK_SHIM_API int YK_VOICE_ASR_PronEval_EndSession(YK_ASR_PronEval_Handle* handle);
/// 16-bit PCM at 16 kHz; an even address and byte count.
YK_SHIM_API int YK_VOICE_ASR_PronEval_Process(YK_ASR_PronEval_Handle* handle, const char* audio, size_t bytes);
YK_SHIM_API int YK_VOICE_ASR_PronEval_SetKeyWordText(YK_ASR_PronEval_Handle* handle, const char* text,
                                                     size_t length);
/// Checks a reference text; *check points to the handle's check record.
YK_SHIM_API int YK_VOICE_ASR_PronEval_CheckReferenceText(YK_ASR_PronEval_Handle* handle, const char* text,
                                                         size_t length, const YK_ASR_PronEval_CheckRes** check);
/// Sets the reference text. With a list, the list is replaced by the reference words
/// whose pronunciations came from letter-to-sound rules (GBK); with none, not read.
YK_SHIM_API int YK_VOICE_ASR_PronEval_SetReferenceText(YK_ASR_PronEval_Handle* handle, const char* text,
                                                       size_t length, std::vector<std::string>* g2p_words);
/// The session's result: *result points to the handle's result record and *count is
/// 1. When the engine has no result it is still success, with *result and *count left
/// as the caller set them (so set them to null and 0 before the call).
YK_SHIM_API int YK_VOICE_ASR_PronEval_GetResult(YK_ASR_PronEval_Handle* handle, const YKASR_PronEvalRes** result,
                                                size_t* count);

}  // extern "C"

#endif
