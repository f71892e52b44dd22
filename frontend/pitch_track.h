#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/split_radix_fft.h"

namespace DX_SR {

/// Working record of the tracker: the last five frames' per-bin scores and the
/// tables that do not change within an utterance. Slots are used as a ring.
struct PitchTrackGroup {
    static constexpr int32_t Pitch_Buf_Size = 5;
    std::vector<float> bandScore;  ///< [slot * maxBin + bin]: best candidate score in the bin
    std::vector<int32_t> bandF0;   ///< [slot * maxBin + bin]: candidate (Hz) giving that score
    int32_t roughF0[Pitch_Buf_Size] = {};   ///< chosen frequency per slot (Hz)
    float voicedDegree[Pitch_Buf_Size] = {}; ///< normalised cross-correlation at the chosen lag
    int32_t candF0[80] = {};       ///< candidate frequencies (Hz), 68 .. 478
    float harmWeight[16] = {};     ///< weights of harmonics 1..15
    std::vector<float> power;      ///< nNumFFT/2 power spectrum
    std::vector<float> cumulative; ///< nNumFFT/2 cumulative power spectrum
    std::vector<float> work;       ///< nNumFFT FFT buffer
    std::vector<int16_t> frame;    ///< the current frame's samples
    int32_t frameLen = 0;
    int32_t curIndex = 0;          ///< slot of the frame being processed
    int32_t frameCount = 0;
};

/// Fundamental-frequency tracker: one F0 in whole hertz per analysis frame, from
/// harmonic summation over 80 log-spaced candidates (68 to 478 Hz), a five-frame
/// decision delayed by two frames, then 5-tap linear and 5-point median smoothing.
/// Every frame gets a value (no voicing decision in the output).
///
/// Streaming: `do_utterance` may be called with any number of samples; the total
/// work is proportional to the audio given (samples before the next frame are
/// dropped). Supported: 8000 and 16000 Hz, windows from nNumCorrSamples + rate/68
/// samples up to the FFT size (25 to 32 ms).
class PitchTrack {
public:
    /// Command of do_utterance: END marks the end of the utterance.
    enum Cmd { MORE = 1, END = 2 };

    /// Checks settings (all in 100 ns units). Returns 0, or -1 with a reason.
    static int32_t check_settings(int32_t samp_period, int32_t window, int32_t shift, std::string* why);

    /// Arguments in 100 ns units (16 kHz: 625, e.g. 250000, 100000). Unsupported
    /// settings leave the tracker invalid (see valid()); do_utterance then fails.
    PitchTrack(int32_t samp_period, int32_t window, int32_t shift);

    bool valid() const { return m_valid; }
    int32_t sample_rate() const { return m_rate; }
    int32_t frame_len() const { return m_frameLen; }
    int32_t frame_shift() const { return m_shift; }

    /// Starts a new utterance. Returns 0.
    int32_t reset();

    /// Appends `count` samples (window `win_len` samples) and returns the number of
    /// new output values, with `*out` on the first of them (tracker-owned, valid
    /// until the next call or reset); 0 when nothing is new; -1 for a negative
    /// count, a null pointer with a positive count, or an invalid tracker. With
    /// `cmd` END every remaining frame is released, including utterances too short
    /// for the full smoothing delay.
    int32_t do_utterance(int32_t win_len, const int16_t* samples, int32_t count, const int32_t** out, int32_t cmd);

    /// Processes one frame of `length` (<= FFT size) samples and returns the
    /// frequency chosen for the frame two frames earlier.
    int32_t GetCurPitch(PitchTrackGroup& group, const int16_t* samples, int32_t length, float* voicing = nullptr);

private:
    void SumHarmonics(PitchTrackGroup& g);
    void GetVoicedDegreeByNCCF(PitchTrackGroup& g);
    void extend_tracks();

    bool m_valid = false;
    std::unique_ptr<SplitRadixFFT> m_fft;
    int32_t m_nNumFFT = 0;
    int32_t m_rate = 0;          ///< Hz
    int32_t m_window_ms = 0;
    int32_t m_shift_ms = 0;
    int32_t m_frameLen = 0;      ///< samples per frame
    int32_t m_shift = 0;         ///< samples between frames
    float m_binHz = 0.0f;
    int32_t m_minBin = 0;
    int32_t m_maxBin = 0;        ///< one past the highest band bin
    float m_candRatio = 0.0f;
    int32_t m_nNumCorrSamples = 0;
    float m_eps = 0.0f;          ///< floor of the correlation denominator
    std::vector<float> m_hamming;
    std::vector<int16_t> m_samples;  ///< buffered samples from absolute index m_base on
    int64_t m_base = 0;
    int32_t m_win_len = 0;       ///< window length the caller frames with
    std::vector<int32_t> m_raw, m_aligned, m_linear, m_output;
    int32_t m_end = 0;           ///< end of utterance seen
    PitchTrackGroup m_group;
    std::vector<float> m_score;  ///< per whole frequency 0..479: harmonic sum of this frame
};

}  // namespace DX_SR
