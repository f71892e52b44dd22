/*
 * Estimates one pitch value in hertz for each frame of a 16-bit sample stream. do_utterance()
 * buffers samples and hands each frame to GetCurPitch(), which scores the spectrum in
 * SumHarmonics() and then correlates the raw samples in GetVoicedDegreeByNCCF(). extend_tracks()
 * aligns and smooths the raw decisions into m_output. The calls share m_group, a ring of recent
 * frames, so frames must come in order and reset() must separate recordings.
 */
#include "frontend/pitch_track.h"

#include <algorithm>
#include <cmath>

namespace DX_SR {

namespace {

constexpr int32_t kSlots = PitchTrackGroup::Pitch_Buf_Size;
constexpr int32_t kMaxFreq = 480;  // harmonic-sum table size (whole hertz)

// The orders mean 512 points at 16 kHz and 256 at 8 kHz, so a bin is 31.25 Hz wide at both rates.
int32_t fft_order(int32_t rate) { return rate == 16000 ? 9 : 8; }

}  // namespace

// window and shift are in 100 ns units and are cut to whole milliseconds first: 250000 becomes 25
// ms, or 400 samples at 16 kHz.
int32_t PitchTrack::check_settings(int32_t samp_period, int32_t window, int32_t shift, std::string* why) {
    auto fail = [why](const char* text) {
        if (why) *why = text;
        return -1;
    };
    if (samp_period <= 0 || window <= 0 || shift <= 0) return fail("pitch settings must be positive");
    const int32_t rate = 10000000 / samp_period;
    if (rate != 8000 && rate != 16000) return fail("pitch tracking supports 8000 and 16000 Hz only");
    const int32_t win_ms = window / 10000, shift_ms = shift / 10000;
    const int32_t frame_len = static_cast<int32_t>(static_cast<float>(rate) / 1000.0f * static_cast<float>(win_ms));
    const int32_t frame_shift = static_cast<int32_t>(static_cast<float>(rate) / 1000.0f * static_cast<float>(shift_ms));
    if (frame_shift < 1) return fail("pitch frame shift is below 1 ms");
    if (frame_len > (1 << fft_order(rate))) return fail("pitch window is longer than the FFT");
    // The correlation reads rate / 98 samples at a lag of up to rate / 68. At 16 kHz that is 163 +
    // 235 = 398 samples, so 24 ms (384) is refused and 25 ms (400) passes.
    if (frame_len < rate / 98 + rate / 68) return fail("pitch window is too short for the correlation");
    return 0;
}

PitchTrack::PitchTrack(int32_t samp_period, int32_t window, int32_t shift) {
    if (check_settings(samp_period, window, shift, nullptr) != 0) return;
    m_rate = 10000000 / samp_period;
    m_window_ms = window / 10000;
    m_shift_ms = shift / 10000;
    m_frameLen = static_cast<int32_t>(static_cast<float>(m_rate) / 1000.0f * static_cast<float>(m_window_ms));
    m_shift = static_cast<int32_t>(static_cast<float>(m_rate) / 1000.0f * static_cast<float>(m_shift_ms));
    m_fft = std::make_unique<SplitRadixFFT>(fft_order(m_rate));
    m_nNumFFT = m_fft->size();
    m_binHz = static_cast<float>(m_rate) / static_cast<float>(m_nNumFFT);
    m_minBin = static_cast<int32_t>(68.0 / m_binHz);
    m_maxBin = static_cast<int32_t>(480.0 / m_binHz);
    // With 31.25 Hz bins the ratio is 1.025, which takes the 80 candidates in reset() from 68 to
    // 478 Hz, just inside the kMaxFreq table they index.
    m_candRatio = m_binHz / 1250.0f + 1.0f;
    m_nNumCorrSamples = m_rate / 98;
    // Energy of the correlation window at amplitude 100, squared to match a product of two
    // energies. A perfectly periodic frame at that level scores 1 / sqrt(2), about 0.71, and
    // quieter ones less.
    const float e = static_cast<float>(m_nNumCorrSamples) * 100.0f * 100.0f;
    m_eps = e * e;
    PitchTrackGroup& g = m_group;
    g.bandScore.assign(static_cast<size_t>(kSlots) * m_maxBin, 0.0f);
    g.bandF0.assign(static_cast<size_t>(kSlots) * m_maxBin, 0);
    g.power.assign(m_nNumFFT / 2, 0.0f);
    g.cumulative.assign(m_nNumFFT / 2, 0.0f);
    g.work.assign(m_nNumFFT, 0.0f);
    g.frame.assign(m_frameLen, 0);
    g.frameLen = m_frameLen;
    m_score.assign(kMaxFreq, 0.0f);
    // Must be set before reset(), which returns at once without it.
    m_valid = true;
    reset();
}

int32_t PitchTrack::reset() {
    if (!m_valid) return 0;
    PitchTrackGroup& g = m_group;
    // Scores of the slots before the first frame: their raw values are never output.
    for (int32_t s = 0; s < kSlots; ++s) {
        for (int32_t b = 0; b < m_maxBin; ++b) {
            g.bandScore[s * m_maxBin + b] = 0.0f;
            g.bandF0[s * m_maxBin + b] = static_cast<int32_t>((static_cast<float>(b) + 0.5f) * m_binHz);
        }
        g.voicedDegree[s] = 0.20000002f;
        g.roughF0[s] = 0;
    }
    m_hamming.resize(m_frameLen);
    for (int32_t i = 0; i < m_frameLen; ++i)
        m_hamming[i] = static_cast<float>(0.54 - 0.46 * std::cos(2.0 * M_PI * i / (m_frameLen - 1)));
    g.curIndex = 0;
    g.frameCount = 0;
    float c = 68.0f;
    for (int32_t i = 0; i < 80; ++i) {
        g.candF0[i] = static_cast<int32_t>(c + 0.5f);
        c *= m_candRatio;
    }
    g.harmWeight[0] = 0.0f;
    g.harmWeight[1] = 1.0f;
    for (int32_t h = 1; h <= 14; ++h) g.harmWeight[h + 1] = g.harmWeight[h] * 0.915f;
    m_samples.clear();
    m_base = 0;
    m_win_len = 0;
    m_raw.clear();
    m_aligned.clear();
    m_linear.clear();
    m_output.clear();
    m_end = 0;
    return 0;
}

// Scores each candidate by the weighted power at its harmonics up to 1250 Hz, each divided by the
// mean power around it, so that the level of the frame cancels out.
void PitchTrack::SumHarmonics(PitchTrackGroup& g) {
    const int32_t s = g.curIndex;
    const int32_t half = m_nNumFFT / 2;
    std::vector<float>& p = g.power;
    std::vector<float>& q = g.cumulative;
    q[0] = p[0];
    for (int32_t k = 1; k < half; ++k) q[k] = q[k - 1] + p[k];
    std::fill(m_score.begin(), m_score.end(), 0.0f);
    for (int32_t c = 0; c < 80; ++c) {
        const int32_t f0 = g.candF0[c];
        const int32_t d = (2 * f0) / 3;
        for (int32_t h = 1; h <= 15 && f0 * h <= 1250; ++h) {
            const int32_t fh = f0 * h;
            const int32_t centre = static_cast<int32_t>(static_cast<float>(fh) / m_binHz + 0.5f);
            // For f0 = 100 and h = 2 the centre is bin 6, lo is 3 and hi is 8. q[hi] - q[lo] then
            // sums bins 4 to 8, five values, hence the divisor hi - lo.
            const int32_t lo = std::max(1, static_cast<int32_t>(static_cast<float>(fh - d) / m_binHz) - 1);
            const int32_t hi = std::min(half - 1, static_cast<int32_t>(static_cast<float>(fh + d) / m_binHz));
            if (centre >= half || hi <= lo) continue;
            // A band without power gives 0/0: an undefined score that never wins below.
            m_score[f0] += g.harmWeight[h] * p[centre] / ((q[hi] - q[lo]) / static_cast<float>(hi - lo));
        }
    }
    for (int32_t b = m_minBin; b < m_maxBin; ++b) {
        const int32_t from = static_cast<int32_t>(static_cast<float>(b) * m_binHz + 0.5f);
        const int32_t to = static_cast<int32_t>(static_cast<float>(b + 1) * m_binHz + 0.5f);
        // Starting at -1 lets a score of 0 win, but never an undefined one.
        float best = -1.0f;
        int32_t best_f = std::max(from, 68);
        for (int32_t f = from; f < to && f < kMaxFreq; ++f) {
            if (f <= 67) continue;
            if (m_score[f] > best) {
                best = m_score[f];
                best_f = f;
            }
        }
        g.bandScore[s * m_maxBin + b] = best;
        g.bandF0[s * m_maxBin + b] = best_f;
    }
    const int32_t t = (s + 3) % kSlots;
    int32_t best_bin = m_minBin;
    float best_total = 0.0f;
    for (int32_t b = m_minBin; b < m_maxBin; ++b) {
        // The band is chosen on the sum over all slots, with the current one counted twice, so a
        // lasting track can beat a peak in a single frame.
        float total = g.bandScore[s * m_maxBin + b];
        for (int32_t k = 0; k < kSlots; ++k) total += g.bandScore[k * m_maxBin + b];
        if (b == m_minBin || total > best_total) {
            best_total = total;
            best_bin = b;
        }
    }
    g.roughF0[t] = g.bandF0[t * m_maxBin + best_bin];
    // The new frame needs a frequency for its correlation lag, so its slot takes the same
    // estimate.
    g.roughF0[s] = g.roughF0[t];
}

// Compares the start of the frame with the samples one pitch period later, 160 samples at 100 Hz
// and 16 kHz. It needs the roughF0 that SumHarmonics() sets. A silent frame gives 0, because m_eps
// keeps the divisor above zero.
void PitchTrack::GetVoicedDegreeByNCCF(PitchTrackGroup& g) {
    const int32_t s = g.curIndex;
    const int32_t f0 = std::max(g.roughF0[s], 1);
    // Settings were checked so that the lag always fits; clamp anyway.
    const int32_t lag = std::min(m_rate / f0, g.frameLen - m_nNumCorrSamples);
    float r = 0.0f, e1 = 0.0f, e2 = 0.0f;
    for (int32_t i = 0; i < m_nNumCorrSamples; ++i) {
        const int32_t a = g.frame[i], b = g.frame[i + lag];
        r += static_cast<float>(a * b);
        e1 += static_cast<float>(a * a);
        e2 += static_cast<float>(b * b);
    }
    g.voicedDegree[s] = r / std::sqrt(m_eps + e1 * e2);
}

// Processes one frame and advances the ring. The returned pitch and the voicing belong to slot t,
// and extend_tracks() does the matching of decisions to frames.
int32_t PitchTrack::GetCurPitch(PitchTrackGroup& g, const int16_t* samples, int32_t length, float* voicing) {
    length = std::min(length, std::min(g.frameLen, m_nNumFFT));
    std::vector<float>& x = g.work;
    for (int32_t i = 0; i < length; ++i) {
        g.frame[i] = samples[i];
        x[i] = samples[i];
    }
    std::fill(x.begin() + length, x.end(), 0.0f);
    // Runs backwards so that x[i - 1] is still unfiltered; g.frame keeps the raw samples for the
    // correlation.
    for (int32_t i = length - 1; i >= 1; --i) x[i] -= 0.97f * x[i - 1];
    for (int32_t i = 0; i < length; ++i) x[i] *= m_hamming[i];
    m_fft->XForm(x.data());
    const int32_t N = m_nNumFFT;
    g.power[0] = x[0] * x[0];
    for (int32_t k = 1; k < N / 2; ++k) g.power[k] = x[k] * x[k] + x[N - k] * x[N - k];
    SumHarmonics(g);
    GetVoicedDegreeByNCCF(g);
    const int32_t t = (g.curIndex + 3) % kSlots;
    if (voicing) *voicing = g.voicedDegree[t];
    const int32_t result = g.roughF0[t];
    g.curIndex = (g.curIndex + 1) % kSlots;
    ++g.frameCount;
    return result;
}

// Each array resumes where the last call stopped. Values that need later neighbours are held back:
// 8 raw decisions give 6 aligned, 4 linear and 2 output values. Once m_end is set, all reach the
// length of m_raw.
void PitchTrack::extend_tracks() {
    const int32_t n = static_cast<int32_t>(m_raw.size());
    // Frames 0 to 2 read decisions 5 to 7, so eight must exist. Later frames read two places
    // ahead, except the last two at the end, which use their own.
    if (n > 7) {
        const int32_t upto = m_end ? n : n - 2;
        for (int32_t i = static_cast<int32_t>(m_aligned.size()); i < upto; ++i)
            m_aligned.push_back(i < 3 ? m_raw[i + 5] : (i < n - 2 ? m_raw[i + 2] : m_raw[i]));
    } else if (m_end && n > 0) {
        // Too short for the full delay: each frame takes the nearest decision made.
        for (int32_t i = static_cast<int32_t>(m_aligned.size()); i < n; ++i)
            m_aligned.push_back(n >= 3 ? m_raw[std::min(i + 2, n - 1)] : m_raw[n - 1]);
    }
    const int32_t A = static_cast<int32_t>(m_aligned.size());
    while (m_linear.size() < 2 && m_linear.size() < static_cast<size_t>(A)) m_linear.push_back(m_aligned[m_linear.size()]);
    for (int32_t i = static_cast<int32_t>(m_linear.size()); i < A - 2; ++i) {
        const int32_t* a = m_aligned.data();
        // Weights 1, 2, 6, 2, 1 over 12, rounded: 100, 100, 160, 100, 100 gives 50 + 80 + 0.5,
        // stored as 130.
        const float v = static_cast<float>(a[i - 2] + 2 * a[i - 1] + 2 * a[i + 1] + a[i + 2]) / 12.0f +
                        static_cast<float>(a[i]) / 2.0f + 0.5f;
        m_linear.push_back(static_cast<int32_t>(v));
    }
    if (m_end)
        for (int32_t i = static_cast<int32_t>(m_linear.size()); i < A; ++i) m_linear.push_back(m_aligned[i]);
    const int32_t L = static_cast<int32_t>(m_linear.size());
    const int32_t last = m_end ? L - 1 : L - 3;
    for (int32_t i = static_cast<int32_t>(m_output.size()); i <= last; ++i) {
        // A median of five drops outliers of one or two frames. Values without two neighbours on
        // each side pass unchanged.
        if (i >= 2 && i <= L - 3) {
            int32_t w[5];
            std::copy(m_linear.begin() + (i - 2), m_linear.begin() + (i + 3), w);
            std::nth_element(w, w + 2, w + 5);
            m_output.push_back(w[2]);
        } else {
            m_output.push_back(m_linear[i]);
        }
    }
}

// Returns the number of values this call added, or -1 for unusable arguments. out points into
// m_output, so the values must be used before the next call or reset().
int32_t PitchTrack::do_utterance(int32_t win_len, const int16_t* samples, int32_t count, const int32_t** out,
                                 int32_t cmd) {
    if (!m_valid || count < 0 || (count > 0 && !samples)) return -1;
    if (out) *out = nullptr;
    // Frames need the tracker's own frame length whatever window the caller names.
    m_win_len = std::max(win_len, m_frameLen);
    m_samples.insert(m_samples.end(), samples, samples + count);
    const int64_t total = m_base + static_cast<int64_t>(m_samples.size());
    const size_t before = m_output.size();
    if (total - m_win_len > 0) {
        // Counted from the start of the recording: with a window of 400 and a shift of 160, 720
        // samples give 320 / 160 + 1 = 3 frames.
        const int64_t available = static_cast<int64_t>(static_cast<double>(total - m_win_len) / m_shift + 1.0);
        if (cmd == END) m_end = 1;
        for (int64_t f = static_cast<int64_t>(m_raw.size()); f < available; ++f)
            m_raw.push_back(GetCurPitch(m_group, m_samples.data() + (f * m_shift - m_base), m_frameLen));
        // Keep only what later frames can still need.
        const int64_t next = static_cast<int64_t>(m_raw.size()) * m_shift;
        // m_base is the position of m_samples[0] in the recording. After those 3 frames next is
        // 480, so 240 samples remain and frame 3 starts at index 0.
        if (next > m_base) {
            const int64_t drop = std::min<int64_t>(next - m_base, static_cast<int64_t>(m_samples.size()));
            m_samples.erase(m_samples.begin(), m_samples.begin() + static_cast<std::ptrdiff_t>(drop));
            m_base += drop;
        }
        extend_tracks();
    }
    if (m_output.size() == before) return 0;
    if (out) *out = m_output.data() + before;
    return static_cast<int32_t>(m_output.size() - before);
}

}  // namespace DX_SR
