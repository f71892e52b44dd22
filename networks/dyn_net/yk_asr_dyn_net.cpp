/*
 * Puts DynNetBuilder objects behind an opaque pointer with C linkage and turns each build or
 * creation result into 0 or 1. Build and Build2 share one template, which checks the handle, casts
 * it back and forwards to build_net. A handle comes from YK_ASR_DynNet_GetHandle and stays usable
 * until YK_ASR_DynNet_Release deletes the builder behind it. The error code is kept apart from the
 * return value and is reset on entry to the next call, so it has to be read before that.
 */
#include "networks/dyn_net/yk_asr_dyn_net.h"

#include <exception>
#include <new>

#include "base/logger.h"
#include "networks/dyn_net/dyn_net_builder.h"
#include "networks/dyn_net/dyn_net_error.h"

#define DYN_LOG(level, ...) YK_RICH_LOG(level, __FILE__, __func__, __LINE__, __VA_ARGS__)

using yk_asr_pronunciation_evaluate::word_t;
using yk_asr_wfst_dyn_net::DynNetBuilder;
using yk_asr_wfst_dyn_net::set_dyn_net_error_code;

namespace {

// Runs one build; an exception (memory) is a failed build.
template <class Words>
int build(const char* name, void* handle, const Words& words, std::string& network, std::string& expand,
          std::vector<std::string>& special_words) {
  set_dyn_net_error_code(0);
  if (handle == nullptr) {
    DYN_LOG(3, "%s failed, invalid handle inputed", name);
    set_dyn_net_error_code(yk_asr_wfst_dyn_net::kDynNetInvalidHandle);
    return 1;
  }
  try {
    // build_net reports success as 1, the reverse of this interface, hence the swap. The type of
    // words selects the build_net overload, one list or several.
    return static_cast<DynNetBuilder*>(handle)->build_net(words, network, expand, special_words) == 1 ? 0 : 1;
  } catch (const std::exception& e) {
    // An exception can strike halfway, so partial network text is dropped; special_words keeps
    // what was collected.
    network.clear();
    DYN_LOG(3, "%s failed, %s", name, e.what());
    return 1;
  }
}

}  // namespace

extern "C" {

int YK_ASR_DynNet_GetHandle(void** handle, const char* alphabet, const char* lexicon) {
  set_dyn_net_error_code(0);
  if (handle == nullptr) {
    DYN_LOG(3, "%s failed", __func__);
    set_dyn_net_error_code(yk_asr_wfst_dyn_net::kDynNetInvalidHandle);
    return 1;
  }
  *handle = nullptr;
  // With nothrow a failed allocation gives null and so its own error code instead of an exception.
  DynNetBuilder* builder = new (std::nothrow) DynNetBuilder();
  if (builder == nullptr) {
    DYN_LOG(3, "%s failed,create DynNetBuilder failed", __func__);
    set_dyn_net_error_code(yk_asr_wfst_dyn_net::kDynNetCreateFailed);
    return 1;
  }
  int ok = 0;
  try {
    // Init returns 1 for success. An exception becomes ok = 0, so both kinds of failure reach the
    // one branch that deletes the builder while *handle is still null.
    ok = builder->Init(alphabet, lexicon);
  } catch (const std::exception& e) {
    DYN_LOG(3, "%s failed, %s", __func__, e.what());
    ok = 0;
  }
  if (ok != 1) {
    DYN_LOG(3, "%s failed,Init failed", __func__);
    set_dyn_net_error_code(yk_asr_wfst_dyn_net::kDynNetInitFailed);
    delete builder;
    return 1;
  }
  *handle = builder;
  return 0;
}

int YK_ASR_DynNet_Reset(void* /*handle*/) { return 0; }

int YK_ASR_DynNet_Build(void* handle, const std::vector<word_t>& words, std::string& network, std::string& expand,
                        std::vector<std::string>& special_words) {
  return build(__func__, handle, words, network, expand, special_words);
}

int YK_ASR_DynNet_Build2(void* handle, const std::vector<std::vector<word_t>>& word_lists, std::string& network,
                         std::string& expand, std::vector<std::string>& special_words) {
  return build(__func__, handle, word_lists, network, expand, special_words);
}

int YK_ASR_DynNet_Release(void** handle) {
  set_dyn_net_error_code(0);
  if (handle == nullptr || *handle == nullptr) {
    DYN_LOG(3, "%s failed, invalid handle inputed", __func__);
    set_dyn_net_error_code(yk_asr_wfst_dyn_net::kDynNetInvalidHandle);
    return 1;
  }
  // The caller's variable is nulled before the delete, so a second Release through it reports an
  // invalid handle instead of deleting twice. Other copies of the pointer are not cleared.
  DynNetBuilder* builder = static_cast<DynNetBuilder*>(*handle);
  *handle = nullptr;
  delete builder;
  return 0;
}

int YK_ASR_DynNet_ErrorCode() { return yk_asr_wfst_dyn_net::dyn_net_error_code(); }

}  // extern "C"
