/*
 * Creates and frees engine records and supplies the zeroing allocator and message printer beneath
 * them. A failed allocation is reported on standard error and comes back as null, which
 * BasicHtsInitial passes on to its caller.
 */
#include "g2p/hts_engine.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>

void* HTS_Calloc(size_t count, size_t size) {
    void* p = nullptr;
    // Dividing the limit by size tests for overflow without multiplying. A zero count or size is
    // raised to 1, so null here means failure and not an empty request.
    if (size == 0 || count <= std::numeric_limits<size_t>::max() / size) p = std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
    if (p == nullptr) HTS_Error(1, "HTS_calloc: Cannot allocate memory.\n");
    return p;
}

void HTS_Free(void* pointer) { std::free(pointer); }

void HTS_Error(int status, const char* format, ...) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::fputs(status >= 1 ? "\nError: " : "\nWarning: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
}

THTSENGINE* BasicHtsInitial(THTSVOICELIB* voice, int language, int voice_index) {
    auto* engine = static_cast<THTSENGINE*>(HTS_Calloc(1, sizeof(THTSENGINE)));
    if (engine == nullptr) return nullptr;
    engine->voice = voice;
    // Both numbers keep just their low 8 bits: 256 would be stored as 0.
    engine->language = static_cast<uint8_t>(language);
    engine->voice_index = static_cast<uint8_t>(voice_index);
    // The record arrives zeroed, so the factors need their neutral 1.0 set by hand.
    for (float& f : engine->factors) f = 1.0f;
    return engine;
}

void BasicHtsFree(THTSENGINE* engine) { HTS_Free(engine); }

void BasicHtsLibFree(THTSVOICELIB* library) { HTS_Free(library); }
