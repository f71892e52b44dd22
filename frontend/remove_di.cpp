/*
 * Finds a short tone at the head of 16-bit PCM and works out how many bytes to drop. RemoveDi
 * windows up to ten overlapping frames, transforms each with SplitRadixFFT and compares the
 * strongest bin with the one expected for the rate. It removes nothing itself: the caller gets a
 * byte count and does the cutting.
 */
#include "frontend/remove_di.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "frontend/split_radix_fft.h"

namespace REMOVEDI {

namespace {

constexpr int32_t kFrameLen = 256;
constexpr int32_t kHop = 128;
constexpr int32_t spec_f_len = 129;
constexpr int32_t kDecidingPeaks = 10;

}  // namespace

int32_t erase_range(int32_t rate) { return static_cast<int32_t>(2.0 * rate * 0.314); }

int32_t RemoveDi(const char* bytes, int32_t n_bytes, int32_t rate, int32_t* cut_bytes) {
    if (!bytes || !cut_bytes || n_bytes < 0 || (rate != 8000 && rate != 16000)) return -1;
    const int32_t beep_bin = rate == 16000 ? 24 : 49;
    const int32_t n = n_bytes / 2;
    const int32_t frames = n >= kFrameLen ? 1 + (n - kFrameLen) / kHop : 0;
    // Only the first peaks decide, so only their frames are analysed.
    const int32_t deciding = std::min(kDecidingPeaks, n_bytes / kHop + 1);
    // Audio shorter than 256 samples has no frame, so the loop is skipped and the cut is 0.
    const int32_t analysed = std::min(frames, deciding);
    SplitRadixFFT fft(8);
    std::vector<float> window(kFrameLen), x(kFrameLen);
    for (int32_t k = 0; k < kFrameLen; ++k)
        window[k] = static_cast<float>(0.54 - 0.46 * std::cos(k * 2.0 * M_PI / (kFrameLen - 1)));
    int32_t matched = 0, last = -1;
    std::vector<int16_t> samples(kFrameLen);
    for (int32_t f = 0; f < analysed; ++f) {
        std::memcpy(samples.data(), bytes + static_cast<size_t>(f) * kHop * 2, kFrameLen * 2);
        for (int32_t k = 0; k < kFrameLen; ++k) x[k] = samples[k] * window[k];
        fft.XForm(x.data());
        float best = -1e6f;
        int32_t peak = 0;
        for (int32_t k = 0; k < spec_f_len; ++k) {
            const float re = x[k];
            // Bins 0 and 128 are purely real, and the packed output has no imaginary slot for
            // them.
            const float im = (k == 0 || k == kFrameLen / 2) ? 0.0f : x[kFrameLen - k];
            const float mag = std::sqrt(re * re + im * im);
            if (mag > best) {
                best = mag;
                peak = k;
            }
        }
        // At 16000 Hz a bin is 62.5 Hz wide, so bin 24 is 1500 Hz and peaks at bins 23 to 25
        // count.
        if (std::abs(peak - beep_bin) <= 1) {
            ++matched;
            last = f;
        }
    }
    *cut_bytes = matched > 1 ? (last + 3) * kHop * 2 : 0;
    // The cut can exceed n_bytes for short input, so callers must clamp it. A last match at frame
    // 4 gives 7 * 128 * 2 = 1792 bytes.
    return 1;
}

}  // namespace REMOVEDI
