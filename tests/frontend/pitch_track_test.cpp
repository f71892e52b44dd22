/*
 * Checks the pitch tracker on synthetic tones, silence, recorded speech and a moving sawtooth.
 * Samples go in through repeated MORE calls and an END call flushes the values still held back;
 * the helper below gathers both into one list. A tracker keeps state between calls, so one that is
 * used again must be reset first. Lengths and settings at the edges of what is accepted are tested
 * apart from the pitch values themselves.
 */
#include "frontend/pitch_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "test_audio.h"
#include "tests/support/debian_data.h"

using DX_SR::PitchTrack;

namespace {

// Times are in units of 100 ns: a sample period of 625 is 16 kHz, the window of 250000 is 25 ms or
// 400 samples, and the shift of 100000 is 10 ms or 160 samples.
PitchTrack make16k() { return PitchTrack(625, 250000, 100000); }

// Fits 16 kHz trackers only, since the window is fixed at 400 samples. `chunk` must be above 0 or
// the loop would not advance. The tracker is not reset here; a caller that reuses one has to do
// it.
std::vector<int32_t> track(PitchTrack& t, const std::vector<int16_t>& s, size_t chunk) {
    std::vector<int32_t> all;
    const int32_t* out = nullptr;
    for (size_t pos = 0; pos < s.size(); pos += chunk) {
        const int32_t n = static_cast<int32_t>(std::min(chunk, s.size() - pos));
        const int32_t got = t.do_utterance(400, s.data() + pos, n, &out, PitchTrack::MORE);
        EXPECT_GE(got, 0);
        // The values are copied out at once because the next call sets `out` again.
        if (got > 0) all.insert(all.end(), out, out + got);
    }
    // Without this call the values that wait for later frames would be missing from the result.
    const int32_t got = t.do_utterance(400, nullptr, 0, &out, PitchTrack::END);
    if (got > 0) all.insert(all.end(), out, out + got);
    return all;
}

// Takes a copy because nth_element reorders it. The list must not be empty; for an even count this
// is the upper of the two middle values, index 49 of 98.
int32_t median(std::vector<int32_t> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

TEST(PitchTrack, VoicedTonesAreTracked) {
    for (double f0 : {100.0, 150.0, 220.0}) {
        SCOPED_TRACE(f0);
        PitchTrack t = make16k();
        ASSERT_TRUE(t.valid());
        const auto values = track(t, fe_test::voiced_tone(f0, 16000, 16000), 16000);
        // (16000 - 400) / 160 + 1 = 98, with the division rounded down.
        ASSERT_EQ(values.size(), 98u);  // one value per frame
        EXPECT_NEAR(median(values), f0, 0.04 * f0);
        int close = 0;
        for (int32_t v : values) close += std::abs(v - f0) <= 0.06 * f0;
        // Up to 8 of the 98 values may stray further than 6 percent, while the median has to lie
        // within 4 percent.
        EXPECT_GE(close, 90);
    }
}

TEST(PitchTrack, DigitalSilenceGives69Hz) {
    PitchTrack t = make16k();
    const auto values = track(t, std::vector<int16_t>(8000, 0), 8000);
    ASSERT_EQ(values.size(), 48u);
    for (int32_t v : values) EXPECT_EQ(v, 69);
}

TEST(PitchTrack, StreamingInSmallPiecesEqualsOneCall) {
    const std::string file =
        yk_test::pocketsphinx_testdata("librivox/sense_and_sensibility_01_austen_64kb-0880.wav");
    ASSERT_TRUE(yk_test::debian_data_present(file));
    const auto speech = fe_test::load_pcm(file);
    ASSERT_GT(speech.size(), 16000u);
    PitchTrack t = make16k();
    const auto whole = track(t, speech, speech.size());
    // Single samples, exactly one frame shift, and a size that is no multiple of the shift.
    for (size_t chunk : {size_t(1), size_t(160), size_t(1000)}) {
        t.reset();
        EXPECT_EQ(track(t, speech, chunk), whole) << chunk;
    }
}

TEST(PitchTrack, HumanSpeechStaysInTheVoiceRange) {
    for (const std::string& file :
         {yk_test::pocketsphinx_testdata("something.raw"),
          yk_test::pocketsphinx_testdata("librivox/sense_and_sensibility_01_austen_64kb-0880.wav")}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(yk_test::debian_data_present(file));
        const auto speech = fe_test::load_pcm(file);
        ASSERT_GT(speech.size(), 16000u);
        PitchTrack t = make16k();
        const auto values = track(t, speech, 1600);
        EXPECT_EQ(values.size(), (speech.size() - 400 - 1) / 160 + 1);
        for (int32_t v : values) {
            EXPECT_GE(v, 68);
            EXPECT_LE(v, 468);
        }
        // The range above bounds single values; the median is held to a narrower band, so a track
        // stuck near either limit fails.
        const int32_t m = median(values);
        EXPECT_GE(m, 75);
        EXPECT_LE(m, 300);
    }
}

TEST(PitchTrack, FrameCountsAndShortUtterances) {
    const auto tone = fe_test::voiced_tone(150, 16000, 4000);
    const int32_t* out = nullptr;
    // 400 samples fill a window yet give nothing, because the first value needs one sample more.
    // In the longer cases the count is (samples - 400) / 160 + 1: 1360 gives 7, 1520 gives 8, and
    // 1521 still gives 8.
    struct Case {
        int samples;
        int values;
    } cases[] = {{400, 0}, {401, 1}, {400 + 7 * 160, 8}, {400 + 6 * 160, 7}, {400 + 7 * 160 + 1, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        PitchTrack t = make16k();
        const auto values = track(t, std::vector<int16_t>(tone.begin(), tone.begin() + c.samples), 100000);
        EXPECT_EQ(static_cast<int>(values.size()), c.values);
        for (int32_t v : values) EXPECT_NEAR(v, 150, 30);
    }
    PitchTrack t = make16k();
    EXPECT_EQ(t.do_utterance(400, tone.data(), 400, &out, PitchTrack::MORE), 0);
    // A negative sample count is an error, unlike the 0 above, which only means that no value is
    // ready yet.
    EXPECT_EQ(t.do_utterance(400, tone.data(), -1, &out, PitchTrack::MORE), -1);
}

TEST(PitchTrack, UnsupportedSettingsAreRefused) {
    // Several rows sit near a limit: at 16 kHz a 40 ms window is 640 samples against 512 points,
    // and a shift of 9999 is just under the 10000 that make 1 ms.
    struct Case {
        int period, window, shift;
        const char* error;
    } cases[] = {{454, 250000, 100000, "pitch tracking supports 8000 and 16000 Hz only"},  // 22 kHz
                 {625, 400000, 100000, "pitch window is longer than the FFT"},             // 40 ms > 512 points
                 {625, 150000, 100000, "pitch window is too short for the correlation"},  // 15 ms
                 {625, 250000, 9999, "pitch frame shift is below 1 ms"},
                 {625, 250000, 0, "pitch settings must be positive"},
                 {0, 250000, 100000, "pitch settings must be positive"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        std::string why;
        EXPECT_EQ(PitchTrack::check_settings(c.period, c.window, c.shift, &why), -1) << c.period << " " << c.window;
        EXPECT_EQ(why, c.error);
        // The constructor does not throw on bad settings; the tracker reports itself invalid and
        // every later call has to return -1. PitchExtractor, in contrast, throws for the same
        // sample period of 454.
        PitchTrack t(c.period, c.window, c.shift);
        EXPECT_FALSE(t.valid());
        int16_t s[1000] = {};
        const int32_t* out = nullptr;
        EXPECT_EQ(t.do_utterance(400, s, 1000, &out, PitchTrack::END), -1);
    }
    EXPECT_TRUE(PitchTrack(1250, 250000, 100000).valid());  // 8 kHz
    // 32 ms at 16 kHz is exactly 512 samples, the longest window that fits the FFT.
    EXPECT_TRUE(PitchTrack(625, 320000, 100000).valid());   // 32 ms
}

// Integers only, so that the fixture generator makes the very same samples: a
// sawtooth whose pitch swings linearly between 110 and 260 Hz and back every 200 ms,
// starting 40 ms into the swing, plus low noise from a linear congruential generator.
std::vector<int16_t> vibrato_saw(int rate, int samples) {
    // Phase steps per sample, where 2^32 is one full cycle. The products need 64 bits: 260 * 2^32
    // does not fit in 32.
    const int64_t inc_lo = 110 * (int64_t{1} << 32) / rate, inc_hi = 260 * (int64_t{1} << 32) / rate;
    const int64_t period = rate / 5, offset = rate / 25;
    uint32_t phase = 0;
    int64_t lcg = 12345;
    std::vector<int16_t> s(samples);
    for (int64_t t = 0; t < samples; ++t) {
        const int64_t pos = (t + offset) % period;
        // A triangle from 0 up to `period` and back. At 16 kHz the period is 3200 and the first
        // position 640, so the ramp starts at 1280, or 0.4 of the swing: 110 + 0.4 * 150 = 170 Hz.
        const int64_t ramp = 2 * pos < period ? 2 * pos : 2 * (period - pos);
        // The unsigned sum wraps at 2^32, which is the sawtooth's jump back to its start.
        phase += static_cast<uint32_t>(inc_lo + (inc_hi - inc_lo) * ramp / period);
        lcg = (lcg * 1103515245 + 12345) & 0x7FFFFFFF;
        // The top 14 bits of the phase give -8192 to 8191 and the noise adds -512 to 511, so the
        // sum fits 16 bits without clipping.
        s[t] = static_cast<int16_t>(static_cast<int32_t>(phase >> 18) - 8192 + ((lcg >> 16) & 1023) - 512);
    }
    return s;
}

// A pitch that keeps moving shows where every value comes from (the band decision,
// the re-alignment of the first and last frames, both smoothings), which a steady
// tone hides. Expected values: tests/fixtures/frontend/pitch_reference.py, an
// independent double-precision re-implementation.
TEST(PitchTrack, SawtoothWithVibratoMatchesTheReference) {
    struct Case {
        int period, rate, window;
        std::vector<int32_t> expected;
    } cases[] = {
        {625, 16000, 400,
         {234, 246, 243, 243, 242, 240, 235, 221, 210, 197, 183, 168, 152, 139, 135, 135, 135, 153,
          165, 185, 194, 208, 221, 233, 235, 235, 235, 221, 210, 197, 183, 168, 152, 139, 135, 135,
          135, 153, 165, 185, 194, 208, 221, 233, 235, 235, 235, 221, 210, 197, 183, 168, 152, 139,
          130, 129, 126, 129}},
        {1250, 8000, 200,
         {234, 246, 243, 243, 242, 240, 235, 221, 210, 196, 180, 167, 151, 138, 135, 135, 135, 154,
          164, 179, 192, 207, 222, 236, 236, 236, 235, 221, 210, 196, 181, 168, 153, 139, 135, 135,
          135, 154, 164, 179, 192, 207, 222, 236, 236, 236, 235, 221, 210, 196, 180, 167, 151, 138,
          128, 128, 123, 129}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        // 0.6 s of audio is three full swings and gives 58 values at either rate: (9600 - 400) /
        // 160 + 1 and (4800 - 200) / 80 + 1, rounded down.
        const auto saw = vibrato_saw(c.rate, c.rate * 6 / 10);
        // The last size, 207 or 107 samples, lines up with neither the window nor the shift, so
        // blocks end in the middle of frames.
        for (size_t chunk : {saw.size(), size_t(1), size_t(c.window / 2 + 7)}) {
            SCOPED_TRACE(chunk);
            PitchTrack t(c.period, 250000, 100000);
            ASSERT_TRUE(t.valid());
            // Resetting a tracker that has had no input must leave its results unchanged.
            t.reset();
            std::vector<int32_t> values;
            const int32_t* out = nullptr;
            for (size_t pos = 0; pos < saw.size(); pos += chunk) {
                const int32_t n = static_cast<int32_t>(std::min(chunk, saw.size() - pos));
                const int32_t got = t.do_utterance(c.window, saw.data() + pos, n, &out, PitchTrack::MORE);
                ASSERT_GE(got, 0);
                if (got > 0) values.insert(values.end(), out, out + got);
            }
            const int32_t got = t.do_utterance(c.window, nullptr, 0, &out, PitchTrack::END);
            if (got > 0) values.insert(values.end(), out, out + got);
            EXPECT_EQ(values, c.expected);
        }
    }
}

}  // namespace
