#pragma once

// The phone aligner's plain-function interface (internal to the core library).
//
//   HSEG_Init();
//   HSEG_HANDLE h = nullptr;
//   HSEG_GetHandle(&h, "eval.cfg", "cat.stress.hmmalign");
//   std::vector<align_mono_t> units;
//   HSEG_DecodeWave(h, pcm, bytes, {{"k", "ae", "t"}}, units);  // [sil] k ae t [sil]
//   HSEG_ReleaseHandle(&h);
//
// Settings under the category: "hmm_model" (HMM set file, binary form when the path
// contains ".bin"), "wave.sample.rate" (Hz) and "feature.name" (feature library
// category); the feature library reads its overrides under the category followed by
// ".feature" (under "feature" when no category is given).
//
// Threading: one handle, one thread at a time; different handles are independent.
// Every function returns 0 for success and 1 for failure (reasons are logged);
// HSEG_Init and HSEG_UnInit always return 0. No exception leaves them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/feature/yk_asr_feature.h"

/// One aligned unit: a phone of the caller's list or "sil", with its time span in
/// milliseconds from the start of the audio.
struct align_mono_t {
    int64_t begin_ms;
    int64_t end_ms;
    std::string mono;
};

/// Opaque handle: one aligner.
typedef void* HSEG_HANDLE;

/// Alternative phone sequences of one utterance; the best-scoring one is aligned. An
/// empty list aligns one phone chosen among all models.
using HSEG_PhoneLists = std::vector<std::vector<std::string>>;

extern "C" {

int HSEG_Init();
int HSEG_UnInit();
/// *handle is null on failure.
int HSEG_GetHandle(HSEG_HANDLE* handle, const char* config_path, const char* category);
/// Destroys the aligner and nulls *handle.
int HSEG_ReleaseHandle(HSEG_HANDLE* handle);
/// Aligns `bytes` bytes of 16-bit mono PCM; `result` is replaced by the units in time
/// order (an optional leading "sil", the phones, an optional trailing "sil").
int HSEG_DecodeWave(HSEG_HANDLE handle, const char* pcm, uint64_t bytes, const HSEG_PhoneLists& phones,
                    std::vector<align_mono_t>& result);
/// Aligns ready-made frames (at least 10) of the model's dimension and the handle's
/// frame shift.
int HSEG_DecodeFeat(HSEG_HANDLE handle, const FeatData* feat, const HSEG_PhoneLists& phones,
                    std::vector<align_mono_t>& result);

}  // extern "C"

/// Reads ahead the HMM set that HSEG_GetHandle(config_path, category) reads first; the
/// handles find it loaded while the result is held. Reports nothing; null when the
/// settings name no regular model file (HSEG_GetHandle then reports as usual).
std::shared_ptr<const void> HSEG_Preload(const char* config_path, const char* category);
