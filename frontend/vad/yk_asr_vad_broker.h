#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "frontend/vad/yk_asr_vad_offline_server.h"
#include "frontend/vad/yk_asr_vad_online_server.h"

namespace yk_asr_audio_vad {

/// What stands behind a detector handle: exactly one online end-pointer or one
/// offline segmenter, chosen by "vad_mode" at creation. Failures store their code in
/// the calling thread's error code.
class yk_asr_vad_broker {
public:
    /// Creates the detector named by "vad_mode" of `category`; null on failure.
    static yk_asr_vad_broker* instance(const char* cfg_path, const char* category);
    /// Wraps a ready detector (tests that inject classifiers).
    explicit yk_asr_vad_broker(std::unique_ptr<yk_asr_vad_online_server> online);
    explicit yk_asr_vad_broker(std::unique_ptr<yk_asr_vad_offline_server> offline);

    bool reset(bool flag);
    /// Block size in bytes; 0 for an offline detector.
    size_t get_online_block_size() const;
    /// 1 failure, 2 speech in progress, 3 no speech.
    int32_t online_process(const char* pcm, size_t bytes, bool is_end, const char** out, size_t* out_bytes);
    bool offline_process(const char* pcm, size_t bytes, const VadSeg** out, size_t* count);
    bool set_param(const char* key, const char* value);
    bool push_param();
    bool pop_param();
    bool reset_base_param();

    yk_asr_vad_online_server* online() { return m_online.get(); }

private:
    std::unique_ptr<yk_asr_vad_offline_server> m_offline;
    std::unique_ptr<yk_asr_vad_online_server> m_online;
};

}  // namespace yk_asr_audio_vad
