#pragma once

// The WebRTC voice activity detector's C functions, as exported by
// libwebrtc_audio_processing (the package ships no header for them).

#include <cstddef>
#include <cstdint>

extern "C" {

typedef struct WebRtcVadInst VadInst;

/// A new instance (null when memory runs out); WebRtcVad_Init must run before use.
VadInst* WebRtcVad_Create();
void WebRtcVad_Free(VadInst* handle);
/// Clears the adaptive state. 0 or -1.
int WebRtcVad_Init(VadInst* handle);
/// Aggressiveness 0 (least) to 3. 0 or -1.
int WebRtcVad_set_mode(VadInst* handle, int mode);
/// 1 active, 0 inactive, -1 error (rates 8000/16000/32000/48000, 10/20/30 ms frames).
int WebRtcVad_Process(VadInst* handle, int fs, const int16_t* audio_frame, size_t frame_length);

}  // extern "C"
