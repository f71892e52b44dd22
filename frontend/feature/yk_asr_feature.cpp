/*
 * Puts a C interface over the feature broker: each handle is a yk_asr_feature_broker behind a void
 * pointer. FE_Init parses the built-in configuration and lists its top-level categories;
 * FE_GetHandle checks a name against that list and builds a broker from the shared tree, with
 * optional user overrides. The tree, the name lists and the init flag are shared by the process
 * and guarded by g_locker. Calls on an open handle touch only its broker and take no lock.
 */
#include "frontend/feature/yk_asr_feature.h"

#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/configure.h"
#include "base/logger.h"
#include "base/thread_locker.h"
#include "frontend/feature/yk_asr_feature_base_configure_strs.h"
#include "frontend/feature/yk_asr_feature_broker.h"

namespace yk_asr_feature {

namespace {

// Process-wide state; every access goes through g_locker.
base_tools::configure feat_info;          // the built-in text, parsed
std::vector<std::string> feat_names;      // top-level categories, in text order
std::vector<const char*> feat_name_ptrs;  // the same, as handed out by FE_GetFeatTypes
base_tools::thread_locker_t g_locker;
bool g_init_flag = false;

// Holds g_locker for a scope, so early returns and exceptions release it too. Copying is disabled
// because a second destructor would unlock twice.
class lock_guard {
public:
    lock_guard() { g_locker.lock(); }
    ~lock_guard() { g_locker.unlock(); }
    lock_guard(const lock_guard&) = delete;
    lock_guard& operator=(const lock_guard&) = delete;
};

// The two lists are cleared together, since the pointers in the second refer to the strings in the
// first.
void clear_names() {
    feat_names.clear();
    feat_name_ptrs.clear();
}

// Call this from a catch block: it logs and yields the failure code, so an entry point can return
// its result directly and no exception crosses the C boundary.
int caught(const char* function) {
    YK_LOG(3, "%s failed ,unexpected exception", function);
    return 1;
}

// Repeated calls return 0 without parsing again. The flag is set last, so after a failure
// FE_GetHandle keeps refusing and the next call starts over from a cleared tree.
int init() {
    lock_guard guard;
    if (g_init_flag) return 0;
    YK_LOG(0, "%s load base configure ...", "FE_Init");
    feat_info.clear();
    if (!feat_info.load_configure_str(feature_base_configure_str)) {
        YK_LOG(3, "%s failed ,load configure file : failed ", "FE_Init");
        return 1;
    }
    clear_names();
    feat_info.set_category("/");
    // The reader lists children newest first.
    auto it = feat_info.get_sub_categorys();
    // Inserting at the front undoes the reader's order: children listed as C, B, A end up as A, B,
    // C.
    for (const char* name = it.next(); name != nullptr; name = it.next()) feat_names.insert(feat_names.begin(), name);
    // Needs the finished list: inserting into feat_names moves its strings, which would leave
    // pointers taken earlier dangling.
    for (const std::string& name : feat_names) feat_name_ptrs.push_back(name.c_str());
    YK_LOG(0, "%s load base configure ..OK", "FE_Init");
    g_init_flag = true;
    return 0;
}

int get_handle(FE_HANDLE* handle, const char* feature_name, const char* user_config_path, const char* user_category) {
    YK_LOG(1, "libfeature version: %s", "1284");
    if (handle == nullptr) {
        YK_LOG(3, "%s failed ,Invalid handle used", "FE_GetHandle");
        return 1;
    }
    *handle = nullptr;
    // Held until the function returns, because set_category changes the selection inside the
    // shared tree. Two handles opening at once could otherwise read each other's category. Opening
    // handles is therefore serial, including the loading of a user file.
    lock_guard guard;
    if (!g_init_flag) {
        YK_LOG(3, "libfeature module not init,please call FE_Init");
        return 1;
    }
    // A null name is looked up as an empty string, since comparing a std::string with a null
    // pointer is undefined.
    const char* name = feature_name ? feature_name : "";
    bool known = false;
    for (const std::string& n : feat_names)
        if (n == name) {
            known = true;
            break;
        }
    if (!known) {
        YK_LOG(3, "%s failed,Unknown feature name %s ", "FE_GetHandle", name);
        return 1;
    }
    // The unique_ptr destroys the broker on each failing path and on exceptions. Ownership passes
    // to the caller only at the final release, and FE_ReleaseHandle ends it.
    auto broker = std::make_unique<yk_asr_feature_broker>();
    YK_LOG(1, "%s Feature name : %s ", "FE_GetHandle", name);
    broker->set_name(name);
    feat_info.set_category("/");
    bool ok = false;
    if (user_config_path != nullptr) {
        // Lives only until the end of this block, so the pointer given to the broker is valid just
        // for the init call.
        base_tools::configure user;
        bool loaded = user.load_configure(user_config_path);
        if (!loaded) {
            YK_LOG(3, "load user configure: %s failed", user_config_path);
        } else if (user_category != nullptr && user_category[0] != '\0') {
            const std::string path = std::string("/") + user_category;
            if (!user.set_category(path.c_str())) {
                YK_LOG(3, "user configure: %s set category:%s failed", user_config_path, user_category);
                loaded = false;
            }
        }
        // A user file that fails to load, or that lacks the requested category, fails the whole
        // call; there is no fallback to the built-in settings alone.
        if (loaded) ok = broker->init(feat_info, &user);
    } else {
        ok = broker->init(feat_info, nullptr);
    }
    if (!ok) {
        YK_LOG(3, "%s failed,FeatBroker init failed", "FE_GetHandle");
        return 1;
    }
    *handle = broker.release();
    return 0;
}

}  // namespace

}  // namespace yk_asr_feature

using yk_asr_feature::yk_asr_feature_broker;

extern "C" {

int FE_Init() {
    try {
        return yk_asr_feature::init();
    } catch (...) {
        return yk_asr_feature::caught("FE_Init");
    }
}

int FE_GetHandle(FE_HANDLE* handle, const char* feature_name, const char* user_config_path,
                 const char* user_category) {
    try {
        return yk_asr_feature::get_handle(handle, feature_name, user_config_path, user_category);
    } catch (...) {
        if (handle != nullptr) *handle = nullptr;
        return yk_asr_feature::caught("FE_GetHandle");
    }
}

// Takes no lock, so the caller must keep other threads off this handle during the call.
int FE_Reset(FE_HANDLE handle) {
    if (handle == nullptr) {
        YK_LOG(3, "%s failed ,Invalid handle used", "FE_Reset");
        return 1;
    }
    try {
        return static_cast<yk_asr_feature_broker*>(handle)->reset() ? 0 : 1;
    } catch (...) {
        return yk_asr_feature::caught("FE_Reset");
    }
}

int FE_ExtractFeat(FE_HANDLE handle, const char* data, size_t bytes, FeatData** out, int is_end) {
    // Cleared before any check, so each failing return leaves the caller with null rather than the
    // block of an earlier call.
    if (out != nullptr) *out = nullptr;
    if (handle == nullptr) {
        YK_LOG(3, "%s failed ,Invalid handle", "FE_ExtractFeat");
        return 1;
    }
    auto* broker = static_cast<yk_asr_feature_broker*>(handle);
    try {
        if (!broker->extract_feat(data, bytes, is_end != 0)) return 1;
    } catch (...) {
        return yk_asr_feature::caught("FE_ExtractFeat");
    }
    // This is the address of the broker's own member, so each successful call on a handle yields
    // the same pointer and overwrites what an earlier one showed. With a null `out` the audio is
    // still processed.
    if (out != nullptr) *out = &broker->get_data();
    return 0;
}

int FE_GetFeatParam(FE_HANDLE handle, int32_t out[4]) {
    if (handle == nullptr) {
        YK_LOG(3, "%s failed ,Invalid handle used", "FE_GetFeatParam");
        return 1;
    }
    if (out == nullptr) {
        YK_LOG(3, "%s failed ,Invalid param res used", "FE_GetFeatParam");
        return 1;
    }
    // These values are set when the handle opens, so they can be read before any audio is fed.
    const FeatData& d = static_cast<yk_asr_feature_broker*>(handle)->get_data();
    out[0] = d.feat_size;
    out[1] = d.sample_rate;
    out[2] = d.frame_win_mtm;
    out[3] = d.frame_mtm;
    return 0;
}

int FE_ReleaseHandle(FE_HANDLE* handle) {
    if (handle == nullptr || *handle == nullptr) {
        YK_LOG(3, "%s failed ,Invalid handle used", "FE_ReleaseHandle");
        return 1;
    }
    // The cast back is required: deleting through a void pointer would not run the broker's
    // destructor. Only the caller's variable is nulled, so a second release through it returns 1,
    // while other copies of the handle must no longer be used.
    delete static_cast<yk_asr_feature_broker*>(*handle);
    *handle = nullptr;
    return 0;
}

// The parsed tree stays in memory until the next FE_Init clears it. The inner block ends the lock
// before the message is logged.
int FE_UInit() {
    {
        yk_asr_feature::lock_guard guard;
        if (yk_asr_feature::g_init_flag) yk_asr_feature::clear_names();
        yk_asr_feature::g_init_flag = false;
    }
    YK_LOG(3, "%s OK", "FE_UInit");
    return 0;
}

int FE_GetFeatType(FE_HANDLE handle, const char** name) {
    if (handle == nullptr) {
        YK_LOG(3, "%s failed ,Invalid handle used", "FE_GetFeatType");
        return 1;
    }
    if (name == nullptr) {
        YK_LOG(3, "%s failed ,Invalid param res used", "FE_GetFeatType");
        return 1;
    }
    *name = static_cast<yk_asr_feature_broker*>(handle)->get_feat_name();
    return 0;
}

int FE_GetFeatTypes(const char*** names, size_t* count) {
    if (names == nullptr || count == nullptr) return 1;
    // The lock covers only this call. The caller reads the returned array after it is released, so
    // no other thread may run FE_UInit while the array is in use.
    yk_asr_feature::lock_guard guard;
    if (yk_asr_feature::feat_name_ptrs.empty()) {
        *names = nullptr;
        *count = 0;
        return 1;
    }
    *names = yk_asr_feature::feat_name_ptrs.data();
    *count = yk_asr_feature::feat_name_ptrs.size();
    return 0;
}

}  // extern "C"
