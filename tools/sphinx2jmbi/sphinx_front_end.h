#pragma once

// The plain CMU Sphinx front end, for the tools that work with Sphinx models: frames of
// 410 samples every 160 from sample 1, pre-emphasis 0.97 against the previous sample,
// Hamming window, 512-point power spectrum, triangular mel filters (in Hz) evenly spaced
// in mel between two edges, natural log, DCT, optional lifter; then utterance mean
// removal and the differences c(t+2) - c(t-2) and d(t+1) - d(t-1).

#include <cstdint>
#include <vector>

namespace sphinx2jmbi {

using Frames = std::vector<std::vector<float>>;

constexpr int kWindow = 410;  ///< samples per frame
constexpr int kShift = 160;   ///< samples between frame starts

struct FrontEnd {
    int channels = 40;
    double low_hz = 133.3334, high_hz = 6855.4976;
    int cepstra = 13;
    /// false: c_i = sum_j log_j cos(pi i (j + 0.5) / N) / N; true: the same sum scaled
    /// by sqrt(1 / N) for c_0 and sqrt(2 / N) for the others (the "dct" transform).
    bool orthonormal = false;
    /// 0: none; L: c_i times 1 + L / 2 sin(pi i / L).
    int lifter = 0;
};

/// The log filter outputs per frame.
Frames log_spectra(const std::vector<int16_t>& pcm, const FrontEnd& fe);

/// The cepstra per frame.
Frames cepstra(const std::vector<int16_t>& pcm, const FrontEnd& fe);

/// Utterance mean removed, then [c, c(t+2) - c(t-2), d(t+1) - d(t-1)], edges repeated.
Frames features(Frames cepstra);

}  // namespace sphinx2jmbi
