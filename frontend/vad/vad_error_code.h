#pragma once

#include <cstdint>

namespace yk_asr_audio_vad {

/// The detector library's code of the calling thread's last call (0 success).
extern thread_local uint32_t yk_asr_audio_libvad_error_code_20171120;

constexpr uint32_t kVadErrConfigure = 100000;     // unreadable file, missing category or "vad_mode"
constexpr uint32_t kVadErrInvalidParam = 100005;  // null or empty argument, unknown key
constexpr uint32_t kVadErrWrongKind = 100007;     // the call needs the other kind of detector
constexpr uint32_t kVadErrInvalidMode = 100008;   // "vad_mode" neither "online" nor "offline"
constexpr uint32_t kVadErrOddAudio = 100010;      // odd audio address or byte count

inline void set_vad_error(uint32_t code) { yk_asr_audio_libvad_error_code_20171120 = code; }

}  // namespace yk_asr_audio_vad
