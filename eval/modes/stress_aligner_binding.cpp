/*
 * Connects the stress module's aligner interface to the global HSEG_ functions, converting only
 * the aligned units on the way back.
 */
#include "eval/modes/stress_aligner_binding.h"

#include "recognizer/acoustic/aligner/hseg.h"

namespace yk_asr_pronunciation_evaluate {

// The leading :: is needed here and below: without it the name means this member, which would call
// itself without end.
int stress_aligner_binding::HSEG_Init() { return ::HSEG_Init(); }

int stress_aligner_binding::HSEG_GetHandle(handle_t* out, const char* config_path, const char* category) {
    return ::HSEG_GetHandle(out, config_path, category);
}

int stress_aligner_binding::HSEG_ReleaseHandle(handle_t* handle) { return ::HSEG_ReleaseHandle(handle); }

int stress_aligner_binding::HSEG_DecodeWave(handle_t handle, const char* pcm, std::size_t bytes,
                                            const std::vector<std::vector<std::string>>& phones,
                                            std::vector<align_mono_t>& out) {
    out.clear();
    std::vector<::align_mono_t> units;
    if (::HSEG_DecodeWave(handle, pcm, bytes, phones, units) != 0) return 1;
    out.reserve(units.size());
    // units is local, so its strings can be moved out instead of copied.
    for (auto& u : units) out.push_back(align_mono_t{u.begin_ms, u.end_ms, std::move(u.mono)});
    return 0;
}

}  // namespace yk_asr_pronunciation_evaluate
