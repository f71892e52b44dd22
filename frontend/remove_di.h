#pragma once

#include <cstdint>

namespace REMOVEDI {

/// Bytes of 0.314 s of 16-bit audio at `rate` Hz: the head judged for a beep.
int32_t erase_range(int32_t rate);

/// Looks for a beep (a tone of about 1.5 kHz) among the first ten 256-sample
/// frames (hop 128) of `n_bytes` of 16-bit PCM at 8000 or 16000 Hz. Returns -1
/// for absent bytes or another rate (`cut_bytes` untouched); otherwise 1 with
/// `cut_bytes` set to the bytes to drop from the start: 0 unless more than one
/// frame peaks within one bin of the beep bin, else up to one hop past the end
/// of the last such frame ((last frame + 3) x 128 samples).
int32_t RemoveDi(const char* bytes, int32_t n_bytes, int32_t rate, int32_t* cut_bytes);

}  // namespace REMOVEDI
