#include "clients/shim/yk_asr_pron_eval_shim.h"

#include <mutex>
#include <new>
#include <string_view>
#include <unordered_set>

#include "clients/shim/shim_documents.h"
#include "eval/yk_asr_pron_eval.h"

namespace {

// A failure found here (a NULL argument, an unknown handle, an unreadable document,
// no memory) is reported by the return value alone: the shim keeps no code of its
// own, so ErrorCode goes on answering whatever the engine last stored on this thread.

std::string_view document_view(const char* text, uint64_t length) {
  if (text == nullptr) return {};
  return std::string_view(text, length);
}

// The handles made here and not yet released. A pointer the host never got from
// GetHandle, or one it already released (through a copy, say), is refused like NULL
// instead of being read or freed a second time.
std::mutex g_handles_lock;

std::unordered_set<const YK_ASR_PronEval_Handle*>& live_handles() {
  static std::unordered_set<const YK_ASR_PronEval_Handle*> handles;
  return handles;
}

bool remember(const YK_ASR_PronEval_Handle* handle) {
  try {
    std::lock_guard<std::mutex> guard(g_handles_lock);
    live_handles().insert(handle);
    return true;
  } catch (...) {
    return false;
  }
}

// The engine's handle inside `handle`, read under the lock so that a release on
// another thread cannot free it meanwhile; false for an unknown handle.
bool core_of(const YK_ASR_PronEval_Handle* handle, void** core) {
  if (handle == nullptr) return false;
  try {
    std::lock_guard<std::mutex> guard(g_handles_lock);
    if (live_handles().count(handle) == 0) return false;
    *core = handle->core;
    return true;
  } catch (...) {
    return false;
  }
}

// True for the one caller that takes `handle` out of the set.
bool forget(const YK_ASR_PronEval_Handle* handle) {
  try {
    std::lock_guard<std::mutex> guard(g_handles_lock);
    return live_handles().erase(handle) != 0;
  } catch (...) {
    return false;
  }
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
  if (wrapper != nullptr) wrapper->core = core;
  if (wrapper == nullptr || !remember(wrapper)) {
    // Without a wrapper the engine's handle would be lost.
    delete wrapper;
    MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&core);
    return 1;
  }
  *handle = wrapper;
  return 0;
}

int YK_VOICE_ASR_PronEval_ReleaseHandle(YK_ASR_PronEval_Handle** handle) {
  if (handle == nullptr) return 1;
  YK_ASR_PronEval_Handle* wrapper = *handle;
  void* core = nullptr;
  if (!core_of(wrapper, &core)) return 1;
  if (MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&core) != 0) return 1;
  // The engine lets only one release of its handle succeed; a racing second release
  // of the same wrapper has failed there and frees nothing.
  if (!forget(wrapper)) return 1;
  delete wrapper;
  *handle = nullptr;
  return 0;
}

int YK_VOICE_ASR_PronEval_SetParam(YK_ASR_PronEval_Handle* handle, int id, const char* value) {
  void* core = nullptr;
  if (!core_of(handle, &core)) return 1;
  return MINGW_YK_VOICE_ASR_PronEval_SetParam(core, static_cast<YKASR_ParamID>(id), value);
}

int YK_VOICE_ASR_PronEval_BeginSession(YK_ASR_PronEval_Handle* handle) {
  void* core = nullptr;
  if (!core_of(handle, &core)) return 1;
  return MINGW_YK_VOICE_ASR_PronEval_BeginSession(core);
}

int YK_VOICE_ASR_PronEval_EndSession(YK_ASR_PronEval_Handle* handle) {
  void* core = nullptr;
  if (!core_of(handle, &core)) return 1;
  return MINGW_YK_VOICE_ASR_PronEval_EndSession(core);
}

int YK_VOICE_ASR_PronEval_Process(YK_ASR_PronEval_Handle* handle, const char* audio, size_t bytes) {
  void* core = nullptr;
  if (!core_of(handle, &core)) return 1;
  return MINGW_YK_VOICE_ASR_PronEval_Process(core, audio, bytes);
}

int YK_VOICE_ASR_PronEval_SetKeyWordText(YK_ASR_PronEval_Handle* handle, const char* text, size_t length) {
  void* core = nullptr;
  if (!core_of(handle, &core)) return 1;
  return MINGW_YK_VOICE_ASR_PronEval_SetKeyWordText(core, text, length);
}

int YK_VOICE_ASR_PronEval_CheckReferenceText(YK_ASR_PronEval_Handle* handle, const char* text, size_t length,
                                             const YK_ASR_PronEval_CheckRes** check) {
  void* core = nullptr;
  if (check == nullptr || !core_of(handle, &core)) return 1;
  const char* doc = nullptr;
  uint64_t doc_length = 0;
  if (MINGW_YK_VOICE_ASR_PronEval_CheckReferenceText(core, text, length, &doc, &doc_length) != 0) return 1;
  if (!yk_pron_eval_shim::read_check_document(document_view(doc, doc_length), handle->check))
    return 1;
  *check = &handle->check;
  return 0;
}

int YK_VOICE_ASR_PronEval_SetReferenceText(YK_ASR_PronEval_Handle* handle, const char* text, size_t length,
                                           std::vector<std::string>* g2p_words) {
  void* core = nullptr;
  if (!core_of(handle, &core)) return 1;
  const char* doc = nullptr;
  uint64_t doc_length = 0;
  if (MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(core, text, length, &doc, &doc_length) != 0) return 1;
  if (g2p_words == nullptr) return 0;
  if (!yk_pron_eval_shim::read_word_list_document(document_view(doc, doc_length), *g2p_words))
    return 1;
  return 0;
}

int YK_VOICE_ASR_PronEval_GetResult(YK_ASR_PronEval_Handle* handle, const YKASR_PronEvalRes** result,
                                    size_t* count) {
  void* core = nullptr;
  if (result == nullptr || count == nullptr || !core_of(handle, &core)) return 1;
  const char* doc = nullptr;
  uint64_t doc_length = 0;
  if (MINGW_YK_VOICE_ASR_PronEval_GetResult(core, &doc, &doc_length) != 0) return 1;
  // No result this time: both places keep what the caller had in them.
  if (doc == nullptr || doc_length == 0) return 0;
  if (!yk_pron_eval_shim::read_result_document(std::string_view(doc, doc_length), handle->result))
    return 1;
  *result = &handle->result;
  *count = 1;
  return 0;
}

}  // extern "C"
