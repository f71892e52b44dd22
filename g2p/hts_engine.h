#pragma once

// What runs of the synthesis engine below the text front end: one engine record per
// language of a front-end handle, and its memory and message helpers. No voice file is
// ever loaded, so the voice loader, its trees and parameter look-ups are not built.
#include <cstddef>
#include <cstdint>

/// A loaded voice library; never created here (nothing loads voices).
struct THTSVOICELIB;

/// One engine record (32 bytes, zeroed): the voice data it runs on (null), the language
/// and voice numbers and four factors that start at 1.0.
struct THTSENGINE {
    THTSVOICELIB* voice;
    uint8_t language;
    uint8_t voice_index;
    float factors[4];
    uint32_t reserved;
};
static_assert(sizeof(THTSENGINE) == 32);

/// A new engine record over `voice` (may be null) for `language` and `voice_index`, its
/// factors 1.0; null when memory runs out (the failure is reported, never fatal).
THTSENGINE* BasicHtsInitial(THTSVOICELIB* voice, int language, int voice_index);
/// Frees a record; null is ignored.
void BasicHtsFree(THTSENGINE* engine);
/// Frees a voice library record; null is ignored.
void BasicHtsLibFree(THTSVOICELIB* library);

/// Zeroed memory for `count` items of `size` bytes, or null after
/// "HTS_calloc: Cannot allocate memory." (also when the product overflows).
void* HTS_Calloc(size_t count, size_t size);
void HTS_Free(void* pointer);
/// Flushes standard output and error, then prints "\nError: " (status 1 or more) or
/// "\nWarning: " and the message on standard error. It returns in both cases: a library
/// must not end its host, so callers turn errors into failures themselves.
void HTS_Error(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));
