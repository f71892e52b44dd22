#include "clients/shim/yk_asr_pron_eval_shim.h"

#include <new>
#include <string_view>

#include "clients/shim/shim_documents.h"
#include "eval/yk_asr_pron_eval.h"

namespace {

// Codes of failures this library finds itself; the engine's own numbers, so that a
// host reads one code space.
constexpr int kNullArgument = 100002;
constexpr int kUnreadableDocument = 300000;

// The code of this thread's last failure found here; 0 lets the engine's code through.
thread_local int t_shim_code = 0;

int fail(int code) {
  t_shim_code = code;
  return 1;
}

// Every call starts by forgetting the previous call's own failure.
void begin_call() { t_shim_code = 0; }

std::string_view document_view(const char* text, uint64_t length) {
  if (text == nullptr) return {};
  return std::string_view(text, length);
}

}  // namespace

extern "C" {

int YK_VOICE_ASR_PronEval_Init(const char* cfg_path, const char* category) {
  begin_call();
  return MINGW_YK_VOICE_ASR_PronEval_Init(cfg_path, category);
}

int YK_VOICE_ASR_PronEval_UnInit() {
  begin_call();
  return MINGW_YK_VOICE_ASR_PronEval_UnInit();
}

int YK_VOICE_ASR_PronEval_ErrorCode() {
  return t_shim_code != 0 ? t_shim_code : MINGW_YK_VOICE_ASR_PronEval_ErrorCode();
}

int YK_VOICE_ASR_PronEval_GetHandle(YK_ASR_PronEval_Handle** handle) {
  begin_call();
  if (handle == nullptr) return fail(kNullArgument);
  void* core = nullptr;
  if (MINGW_YK_VOICE_ASR_PronEval_GetHandle(&core) != 0) return 1;
  *handle = nullptr;
  auto* wrapper = new (std::nothrow) YK_ASR_PronEval_Handle;
  if (wrapper == nullptr) {
    // Without a wrapper the engine's handle would be lost.
    MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&core);
    return fail(kUnreadableDocument);
  }
  wrapper->core = core;
  *handle = wrapper;
  return 0;
}

int YK_VOICE_ASR_PronEval_ReleaseHandle(YK_ASR_PronEval_Handle** handle) {
  begin_call();
  if (handle == nullptr || *handle == nullptr) return fail(kNullArgument);
  void* core = (*handle)->core;
  if (MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&core) != 0) return 1;
  delete *handle;
  *handle = nullptr;
  return 0;
}

int YK_VOICE_ASR_PronEval_SetParam(YK_ASR_PronEval_Handle* handle, int id, const char* value) {
  begin_call();
  if (handle == nullptr) return fail(kNullArgument);
  return MINGW_YK_VOICE_ASR_PronEval_SetParam(handle->core, static_cast<YKASR_ParamID>(id), value);
}

int YK_VOICE_ASR_PronEval_BeginSession(YK_ASR_PronEval_Handle* handle) {
  begin_call();
  if (handle == nullptr) return fail(kNullArgument);
  return MINGW_YK_VOICE_ASR_PronEval_BeginSession(handle->core);
}

int YK_VOICE_ASR_PronEval_EndSession(YK_ASR_PronEval_Handle* handle) {
  begin_call();
  if (handle == nullptr) return fail(kNullArgument);
  return MINGW_YK_VOICE_ASR_PronEval_EndSession(handle->core);
}

int YK_VOICE_ASR_PronEval_Process(YK_ASR_PronEval_Handle* handle, const char* audio, size_t bytes) {
  begin_call();
  if (handle == nullptr) return fail(kNullArgument);
  return MINGW_YK_VOICE_ASR_PronEval_Process(handle->core, audio, bytes);
}

int YK_VOICE_ASR_PronEval_SetKeyWordText(YK_ASR_PronEval_Handle* handle, const char* text, size_t length) {
  begin_call();
  if (handle == nullptr) return fail(kNullArgument);
  return MINGW_YK_VOICE_ASR_PronEval_SetKeyWordText(handle->core, text, length);
}

int YK_VOICE_ASR_PronEval_CheckReferenceText(YK_ASR_PronEval_Handle* handle, const char* text, size_t length,
                                             const YK_ASR_PronEval_CheckRes** check) {
  begin_call();
  if (handle == nullptr || check == nullptr) return fail(kNullArgument);
  const char* doc = nullptr;
  uint64_t doc_length = 0;
  if (MINGW_YK_VOICE_ASR_PronEval_CheckReferenceText(handle->core, text, length, &doc, &doc_length) != 0) return 1;
  if (!yk_pron_eval_shim::read_check_document(document_view(doc, doc_length), handle->check))
    return fail(kUnreadableDocument);
  *check = &handle->check;
  return 0;
}

int YK_VOICE_ASR_PronEval_SetReferenceText(YK_ASR_PronEval_Handle* handle, const char* text, size_t length,
                                           std::vector<std::string>* g2p_words) {
  begin_call();
  if (handle == nullptr) return fail(kNullArgument);
  const char* doc = nullptr;
  uint64_t doc_length = 0;
  if (MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(handle->core, text, length, &doc, &doc_length) != 0) return 1;
  if (g2p_words == nullptr) return 0;
  if (!yk_pron_eval_shim::read_word_list_document(document_view(doc, doc_length), *g2p_words))
    return fail(kUnreadableDocument);
  return 0;
}

int YK_VOICE_ASR_PronEval_GetResult(YK_ASR_PronEval_Handle* handle, const YKASR_PronEvalRes** result,
                                    size_t* count) {
  begin_call();
  if (handle == nullptr || result == nullptr || count == nullptr) return fail(kNullArgument);
  const char* doc = nullptr;
  uint64_t doc_length = 0;
  if (MINGW_YK_VOICE_ASR_PronEval_GetResult(handle->core, &doc, &doc_length) != 0) return 1;
  if (doc == nullptr || doc_length == 0) {
    // No result this time: say so rather than leave the caller an older one.
    *result = nullptr;
    *count = 0;
    return 0;
  }
  if (!yk_pron_eval_shim::read_result_document(std::string_view(doc, doc_length), handle->result))
    return fail(kUnreadableDocument);
  *result = &handle->result;
  *count = 1;
  return 0;
}

}  // extern "C"
