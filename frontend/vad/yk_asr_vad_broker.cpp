/*
 * Gives the C functions one object for both kinds of detector. The configuration's "vad_mode"
 * decides which kind is built, and the broker then owns that one while the other pointer stays
 * null. That null is the test for the kind: online calls on an offline broker, and the reverse,
 * store the wrong-kind code and fail, while reset and the block size query accept both.
 */
#include "frontend/vad/yk_asr_vad_broker.h"

#include <string>

#include "base/configure.h"
#include "base/logger.h"
#include "frontend/vad/vad_error_code.h"

#define VAD_LOG(level, ...) YK_RICH_LOG(level, __FILE__, __func__, __LINE__, __VA_ARGS__)

namespace yk_asr_audio_vad {

// With the constructor below, this sets exactly one of the two members; the calls depend on that.
yk_asr_vad_broker::yk_asr_vad_broker(std::unique_ptr<yk_asr_vad_online_server> online)
    : m_online(std::move(online)) {}

yk_asr_vad_broker::yk_asr_vad_broker(std::unique_ptr<yk_asr_vad_offline_server> offline)
    : m_offline(std::move(offline)) {}

// Reads only the mode here; the chosen detector gets the same path and category and initialises
// itself from them. The caller owns the returned object and must delete it.
yk_asr_vad_broker* yk_asr_vad_broker::instance(const char* cfg_path, const char* category) {
    std::string mode;
    {
        base_tools::configure cfg;
        if (cfg_path == nullptr || !cfg.load_configure(cfg_path)) {
            set_vad_error(kVadErrConfigure);
            VAD_LOG(3, "libvad: read configure failed");
            return nullptr;
        }
        // Both steps must succeed. A null category skips them, and "vad_mode" is looked up where
        // loading left the configuration.
        if (category != nullptr && (!cfg.set_category("/") || !cfg.set_category(category))) {
            set_vad_error(kVadErrConfigure);
            VAD_LOG(3, "libvad: load configure failed, category : %s not exist !", category);
            return nullptr;
        }
        if (!cfg.get_prop("vad_mode", mode)) {
            set_vad_error(kVadErrConfigure);
            VAD_LOG(3, "libvad: read configure failed, property : vad_mode : (online or offline) must have");
            return nullptr;
        }
    }
    // The comparison is exact, so "Online" ends as an invalid mode.
    if (mode == "online") {
        std::unique_ptr<yk_asr_vad_online_server> online(yk_asr_vad_online_server::instance(cfg_path, category));
        // No code is set on this path, so one stored by the online server stays for the caller.
        if (online == nullptr) {
            VAD_LOG(3, "%s failed ,create yk_asr_vad_online_server failed", "instance");
            return nullptr;
        }
        return new yk_asr_vad_broker(std::move(online));
    }
    if (mode == "offline") {
        auto offline = std::make_unique<yk_asr_vad_offline_server>();
        // Creation and init are separate steps; when init fails, the unique_ptr frees the
        // half-built server.
        if (!offline->init(cfg_path, category)) {
            VAD_LOG(3, "%s failed,create yk_asr_vad_offline_server init failed", "instance");
            return nullptr;
        }
        return new yk_asr_vad_broker(std::move(offline));
    }
    set_vad_error(kVadErrInvalidMode);
    VAD_LOG(3, "libvad: invalid vad_mode: %s instance failed", mode.c_str());
    return nullptr;
}

// Only the existing detector is reset, and the result is true for either kind.
bool yk_asr_vad_broker::reset(bool flag) {
    if (m_online) m_online->reset(flag);
    if (m_offline) m_offline->reset(flag);
    return true;
}

size_t yk_asr_vad_broker::get_online_block_size() const {
    return m_online ? static_cast<size_t>(m_online->get_frame_bytes_size()) : 0;
}

// Translates the server's results: 5 becomes 1 (failure), 2 stays 2, and everything else becomes
// 3. The outputs are written only after the failure check, so a failed call leaves the caller's
// variables as they were.
int32_t yk_asr_vad_broker::online_process(const char* pcm, size_t bytes, bool is_end, const char** out,
                                          size_t* out_bytes) {
    if (!m_online) {
        set_vad_error(kVadErrWrongKind);
        return 1;
    }
    const char* data = nullptr;
    uint64_t size = 0;
    const int32_t r = m_online->process(pcm, bytes, is_end, &data, &size);
    if (r == 5) return 1;
    *out = data;
    *out_bytes = static_cast<size_t>(size);
    return r == 2 ? 2 : 3;
}

// The segments come straight from the offline server, not copied here.
bool yk_asr_vad_broker::offline_process(const char* pcm, size_t bytes, const VadSeg** out, size_t* count) {
    if (!m_offline) {
        set_vad_error(kVadErrWrongKind);
        return false;
    }
    return m_offline->segment(pcm, bytes, out, count);
}

// False can mean an offline broker or a setting the online server refused; only the first stores a
// code here.
bool yk_asr_vad_broker::set_param(const char* key, const char* value) {
    if (!m_online) {
        set_vad_error(kVadErrWrongKind);
        return false;
    }
    return m_online->set_param(key, value);
}

// Cannot fail once the detector is online, unlike pop_param, which passes on the server's result.
bool yk_asr_vad_broker::push_param() {
    if (!m_online) {
        set_vad_error(kVadErrWrongKind);
        return false;
    }
    m_online->push_param();
    return true;
}

bool yk_asr_vad_broker::pop_param() {
    if (!m_online) {
        set_vad_error(kVadErrWrongKind);
        return false;
    }
    return m_online->pop_param();
}

bool yk_asr_vad_broker::reset_base_param() {
    if (!m_online) {
        set_vad_error(kVadErrWrongKind);
        return false;
    }
    return m_online->reset_base_param();
}

}  // namespace yk_asr_audio_vad
