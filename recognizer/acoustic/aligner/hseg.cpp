/*
 * Wraps the C++ aligner behind plain functions that take an opaque handle and return 0 or 1. A
 * handle is an HDecode cast to void*: HSEG_GetHandle creates and initialises it, the decode calls
 * cast it back, and HSEG_ReleaseHandle deletes it. Functions that do work catch exceptions here
 * and turn them into a failure value.
 */
#include "recognizer/acoustic/aligner/hseg.h"

#include <new>

#include "recognizer/acoustic/aligner/aligner_log.h"
#include "recognizer/acoustic/aligner/h_decode.h"

extern "C" {

int HSEG_Init() { return 0; }

int HSEG_UnInit() { return 0; }

int HSEG_GetHandle(HSEG_HANDLE* handle, const char* config_path, const char* category) {
    if (handle == nullptr) return 1;
    *handle = nullptr;
    HDecode* decoder = new (std::nothrow) HDecode;
    if (decoder == nullptr) {
        HSEG_LOG(3, "HSEG_GetHandle failed ,create object failed");
        return 1;
    }
    // Stays false if Init throws, so an exception and an ordinary failure share the cleanup below.
    bool ok = false;
    try {
        ok = decoder->Init(config_path, category);
    } catch (...) {
        HSEG_LOG(3, "HSEG_GetHandle failed ,out of memory");
    }
    if (!ok) {
        delete decoder;
        return 1;
    }
    *handle = decoder;
    return 0;
}

// Takes the handle's address so it can null it: a second release through the same variable is
// logged and returns 1 instead of deleting twice.
int HSEG_ReleaseHandle(HSEG_HANDLE* handle) {
    if (handle == nullptr || *handle == nullptr) {
        HSEG_LOG(3, "HSEG_ReleaseHandle failed ,Invalid HSEG_HANDLE used");
        return 1;
    }
    delete static_cast<HDecode*>(*handle);
    *handle = nullptr;
    return 0;
}

int HSEG_DecodeWave(HSEG_HANDLE handle, const char* pcm, uint64_t bytes, const HSEG_PhoneLists& phones,
                    std::vector<align_mono_t>& result) {
    // Cleared before the checks, so a rejected handle or failed decode does not leave an earlier
    // call's units behind.
    result.clear();
    if (handle == nullptr) {
        HSEG_LOG(3, "HSEG_Segment failed ,Invalid HSEG_HANDLE");
        return 1;
    }
    try {
        auto* decoder = static_cast<HDecode*>(handle);
        if (!decoder->DecodeWave(pcm, bytes, phones)) return 1;
        // Kept inside the try because filling the vector can allocate and throw.
        result = decoder->Result();
        return 0;
    } catch (...) {
        HSEG_LOG(3, "HSEG_DecodeWave failed ,out of memory");
        return 1;
    }
}

int HSEG_DecodeFeat(HSEG_HANDLE handle, const FeatData* feat, const HSEG_PhoneLists& phones,
                    std::vector<align_mono_t>& result) {
    result.clear();
    if (handle == nullptr) {
        HSEG_LOG(3, "HSEG_Segment failed ,Invalid HSEG_HANDLE");
        return 1;
    }
    try {
        auto* decoder = static_cast<HDecode*>(handle);
        if (!decoder->DecodeFeat(feat, phones)) return 1;
        result = decoder->Result();
        return 0;
    } catch (...) {
        HSEG_LOG(3, "HSEG_DecodeFeat failed ,out of memory");
        return 1;
    }
}

}  // extern "C"

std::shared_ptr<const void> HSEG_Preload(const char* config_path, const char* category) {
    try {
        return HDecode::Preload(config_path, category);
    } catch (...) {
        return nullptr;
    }
}
