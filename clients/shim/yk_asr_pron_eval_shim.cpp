#include "clients/shim/yk_asr_pron_eval_shim.h"

#include <new>
#include <string_view>

#include "clients/shim/shim_documents.h"
#include "eval/yk_asr_pron_eval.h"

namespace {

// A failure found here (a NULL argument, an unreadable document, no memory) is
// reported by the return value alone: the shim keeps no code of its own, so
// ErrorCode goes on answering whatever the engine last stored on this thread.

std::string_view document_view(const char* text, uint64_t length) {
  if (text == nullptr) return {};
  return std::string_view(text, length);
}

}  // namespace

extern "C" {

int YK_VOICE_ASR_PronEval_Init(const char* cfg_path, const char* category) {
  return MINGW_YK_VOICE_ASR_PronEval_Init(cfg_path, category);
}

int YK_VOICE_ASR_PronEval_UnInit() {
  return MINGW_YK_VOICE_ASR_PronEval_UnInit();
}

int YK_VOICE_ASR_PronEval_ErrorCode() { return MINGW_YK_VOICE_ASR_PronEval_ErrorCode(); }

int YK_VOICE_ASR_PronEval_GetHandle(YK_ASR_PronEval_Handle** handle) {
  if (handle == nullptr) return 1;
  void* core = nullptr;
  if (MINGW_YK_VOICE_ASR_PronEval_GetHandle(&core) != 0) return 1;
  *handle = nullptr;
  auto* wrapper = new (std::nothrow) YK_ASR_PronEval_Handle;
  if (wrapper == nullptr) {
    // Without a wrapper the engine's handle would be lost.
    MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&core);
    return 1;
  }
  wrapper->core = core;
  *handle = wrapper;
  return 0;
}

int YK_VOICE_ASR_PronEval_ReleaseHandle(YK_ASR_PronEval_Handle** handle) {
  if (handle == nullptr || *handle == nullptr) return 1;
  void* core = (*handle)->core;
  if (MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&core) != 0) return 1;
  delete *handle;
  *handle = nullptr;
  return 0;
}

int YK_VOICE_ASR_PronEval_SetParam(YK_ASR_PronEval_Handle* handle, int id, const char* value) {
  if (handle == nullptr) return 1;
  return MINGW_YK_VOICE_ASR_PronEval_SetParam(handle->core, static_cast<YKASR_ParamID>(id), value);
}

int YK_VOICE_ASR_PronEval_BeginSession(YK_ASR_PronEval_Handle* handle) {
  if (handle == nullptr) return 1;
  return MINGW_YK_VOICE_ASR_PronEval_BeginSession(handle->core);
}

int YK_VOICE_ASR_PronEval_EndSession(YK_ASR_PronEval_Handle* handle) {
  if (handle == nullptr) return 1;
  return MINGW_YK_VOICE_ASR_PronEval_EndSession(handle->core);
}

int YK_VOICE_ASR_PronEval_Process(YK_ASR_PronEval_Handle* handle, const char* audio, size_t bytes) {
  if (handle == nullptr) return 1;
  return MINGW_YK_VOICE_ASR_PronEval_Process(handle->core, audio, bytes);
}

int YK_VOICE_ASR_PronEval_SetKeyWordText(YK_ASR_PronEval_Handle* handle, const char* text, size_t length) {
  if (handle == nullptr) return 1;
  return MINGW_YK_VOICE_ASR_PronEval_SetKeyWordText(handle->core, text, length);
}

int YK_VOICE_ASR_PronEval_CheckReferenceText(YK_ASR_PronEval_Handle* handle, const char* text, size_t length,
                                             const YK_ASR_PronEval_CheckRes** check) {
  if (handle == nullptr || check == nullptr) return 1;
  const char* doc = nullptr;
  uint64_t doc_length = 0;
  if (MINGW_YK_VOICE_ASR_PronEval_CheckReferenceText(handle->core, text, length, &doc, &doc_length) != 0) return 1;
  if (!yk_pron_eval_shim::read_check_document(document_view(doc, doc_length), handle->check))
    return 1;
  *check = &handle->check;
  return 0;
}

int YK_VOICE_ASR_PronEval_SetReferenceText(YK_ASR_PronEval_Handle* handle, const char* text, size_t length,
                                           std::vector<std::string>* g2p_words) {
  if (handle == nullptr) return 1;
  const char* doc = nullptr;
  uint64_t doc_length = 0;
  if (MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(handle->core, text, length, &doc, &doc_length) != 0) return 1;
  if (g2p_words == nullptr) return 0;
  if (!yk_pron_eval_shim::read_word_list_document(document_view(doc, doc_length), *g2p_words))
    return 1;
  return 0;
}

int YK_VOICE_ASR_PronEval_GetResult(YK_ASR_PronEval_Handle* handle, const YKASR_PronEvalRes** result,
                                    size_t* count) {
  if (handle == nullptr || result == nullptr || count == nullptr) return 1;
  const char* doc = nullptr;
  uint64_t doc_length = 0;
  if (MINGW_YK_VOICE_ASR_PronEval_GetResult(handle->core, &doc, &doc_length) != 0) return 1;
  // No result this time: both places keep what the caller had in them.
  if (doc == nullptr || doc_length == 0) return 0;
  if (!yk_pron_eval_shim::read_result_document(std::string_view(doc, doc_length), handle->result))
    return 1;
  *result = &handle->result;
  *count = 1;
  return 0;
}

}  // extern "C"
