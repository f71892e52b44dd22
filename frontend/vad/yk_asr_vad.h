#pragma once

// The voice activity detection library's plain functions (internal to the core).
//
//   void* vad = nullptr;
//   YK_ASR_VAD_GetHandle(&vad, "eval.cfg", "en.online.mode.vad");
//   size_t block = 0;
//   YK_ASR_VAD_GetOnlineBlockDataSize(vad, &block);       // 640 for 20 ms at 16 kHz
//   YK_ASR_VAD_Reset(vad, 0);
//   const char* out; size_t n;
//   int r = YK_ASR_VAD_OnlineProcess(vad, pcm, block, 0, &out, &n);  // 2 speech, 3 none
//   YK_ASR_VAD_OnlineProcess(vad, nullptr, 0, 1, &out, &n);         // end: the rest
//   YK_ASR_VAD_Release(&vad);
//
// Every function but YK_ASR_VAD_ErrorCode returns 0 (or 2/3) on success and 1 on
// failure, and leaves a code in the calling thread's error code (0 on success):
// 100000 configuration, 100005 invalid argument or setting, 100007 wrong kind of
// detector, 100008 invalid "vad_mode", 100010 odd audio address or byte count.
// One handle is used by one thread at a time; different handles may run in parallel.
// Handed-out audio and segments belong to the handle and stay valid until its next
// processing call or its release. No exception leaves these functions.

#include <cstddef>

#include "frontend/vad/yk_asr_vad_offline_server.h"

using yk_asr_audio_vad::VadSeg;

extern "C" {

/// Creates a detector from `category` (may be null) of the configuration file;
/// "vad_mode" is "online" or "offline". *handle is null on failure.
int YK_ASR_VAD_GetHandle(void** handle, const char* cfg_path, const char* category);
/// Forgets the stream; the flag has no effect on detection.
int YK_ASR_VAD_Reset(void* handle, int flag);
/// Bytes of one online block (0 for an offline handle).
int YK_ASR_VAD_GetOnlineBlockDataSize(void* handle, size_t* bytes);
/// One block of 16-bit PCM (null and 0 allowed). 1 failure, 2 speech in progress (or it
/// ended with this call's audio), 3 no speech. *out / *out_bytes: audio handed out now,
/// a contiguous copy of the input (null and 0 when none).
int YK_ASR_VAD_OnlineProcess(void* handle, const char* pcm, size_t bytes, int is_end, const char** out,
                             size_t* out_bytes);
/// Segments a whole recording: *out points to *count speech segments (ms).
int YK_ASR_VAD_OfflineProcess(void* handle, const char* pcm, size_t bytes, const VadSeg** out, size_t* count);
/// Destroys the detector and nulls *handle.
int YK_ASR_VAD_Release(void** handle);
/// Online settings: "online_begin_confirm_time", "online_begin_win", "online_sil_timeout",
/// "opt_spk_time", "online_begin_padding_ms", "online_output_data_size" (integers) and
/// "online_end_sil_decrease_slope" (number). Each change resets the stream.
int YK_ASR_VAD_SetParam(void* handle, const char* key, const char* value);
int YK_ASR_VAD_PushParam(void* handle);
int YK_ASR_VAD_PopParam(void* handle);
int YK_ASR_VAD_ResetBaseParam(void* handle);
/// The calling thread's code of its last call.
int YK_ASR_VAD_ErrorCode();

}  // extern "C"
