#include "frontend/di_remover.h"

#include <gtest/gtest.h>

#include "frontend/remove_di.h"
#include "test_audio.h"

using DX_SR::FeatExtractors::DiRemover;

namespace {

// A 1500 Hz beep over the first `beep` samples, then noise-like speech.
std::vector<int16_t> beep_then_noise(int rate, int beep, int total) {
    auto s = fe_test::noise(total, 300, 11);
    const auto tone = fe_test::sine(1500, rate, beep, 12000);
    for (int i = 0; i < beep; ++i) s[i] = static_cast<int16_t>(s[i] / 10 + tone[i]);
    return s;
}

TEST(RemoveDi, CutsOneHopPastTheLastBeepFrame) {
    // Beep over samples 0..999: frames 0..5 (256 long, hop 128) lie inside it,
    // frames 6 and 7 start inside it, frame 8 (from 1024) holds none of it.
    const auto s = beep_then_noise(16000, 1000, 8000);
    int32_t cut = -5;
    ASSERT_EQ(REMOVEDI::RemoveDi(reinterpret_cast<const char*>(s.data()), 16000, 16000, &cut), 1);
    EXPECT_GE(cut, (5 + 3) * 128 * 2);
    EXPECT_LE(cut, (7 + 3) * 128 * 2);

    const auto quiet = fe_test::noise(8000, 300, 12);
    ASSERT_EQ(REMOVEDI::RemoveDi(reinterpret_cast<const char*>(quiet.data()), 16000, 16000, &cut), 1);
    EXPECT_EQ(cut, 0);

    cut = 77;
    EXPECT_EQ(REMOVEDI::RemoveDi(reinterpret_cast<const char*>(quiet.data()), 16000, 22050, &cut), -1);
    EXPECT_EQ(cut, 77);
    EXPECT_EQ(REMOVEDI::RemoveDi(nullptr, 16000, 16000, &cut), -1);
}

TEST(RemoveDi, CutFollowsTheLastMatchingFrame) {
    // Low voiced sound (peaks near 150 Hz) with a strong tone over samples
    // [from, to). Frames are 256 samples every 128; the first ten decide. Expected
    // cut: (last matching frame + 3) x 128 samples, in bytes; nothing for fewer
    // than two matching frames.
    struct Case {
        const char* what;
        int rate;
        double tone;
        int from, to;
        int32_t cut;
    } cases[] = {
        {"frames 0..8 (8 half)", 16000, 1500, 0, 1152, (8 + 3) * 128 * 2},
        {"one bin above", 16000, 1562.5, 0, 1152, (8 + 3) * 128 * 2},
        {"two bins above", 16000, 1625, 0, 1152, 0},
        {"frames 3..5", 16000, 1500, 512, 768, (5 + 3) * 128 * 2},
        {"frame 9 only", 16000, 1500, 1280, 1408, 0},
        {"after the tenth frame", 16000, 1500, 1408, 4000, 0},
        {"8 kHz, bin 49", 8000, 1531.25, 0, 1152, (8 + 3) * 128 * 2},
        {"8 kHz, one bin above", 8000, 1562.5, 0, 1152, (8 + 3) * 128 * 2},
        {"8 kHz, two bins below", 8000, 1468.75, 0, 1152, 0},
        {"8 kHz, two bins above", 8000, 1593.75, 0, 1152, 0},
        {"8 kHz, 16 kHz beep bin", 8000, 750, 0, 1152, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = fe_test::voiced_tone(150, c.rate, 8000, 5, 2000, 3);
        const auto tone = fe_test::sine(c.tone, c.rate, 8000, 12000);
        for (int i = c.from; i < c.to; ++i) s[i] = static_cast<int16_t>(s[i] / 4 + tone[i]);
        int32_t cut = -1;
        ASSERT_EQ(REMOVEDI::RemoveDi(reinterpret_cast<const char*>(s.data()), 16000, c.rate, &cut), 1);
        EXPECT_EQ(cut, c.cut);
    }
}

TEST(DiRemover, CutsTheBeepAndCountsIt) {
    const auto s = beep_then_noise(16000, 1000, 16000);
    const auto audio = fe_test::to_bytes(s);
    for (size_t chunk : {size_t(320), size_t(3001), audio.size()}) {
        SCOPED_TRACE(chunk);
        DiRemover r(16000);
        const std::string out = fe_test::run_in_chunks(r, audio, chunk);
        const size_t cut = audio.size() - out.size();
        EXPECT_GE(cut, size_t(8 * 128 * 2));
        EXPECT_EQ(out, audio.substr(cut));
        EXPECT_EQ(r.get_nframes_removed(), static_cast<int32_t>(cut / 2 / 160));
    }
}

TEST(DiRemover, OtherRatesAndShortRecordingsPassUnchanged) {
    const auto at22k = fe_test::to_bytes(beep_then_noise(22050, 2000, 22050));
    DiRemover r22(22050);
    EXPECT_EQ(fe_test::run_in_chunks(r22, at22k, 1000), at22k);
    EXPECT_EQ(r22.get_nframes_removed(), 0);

    const auto shortrec = fe_test::to_bytes(beep_then_noise(16000, 1000, 4000));  // 0.25 s
    DiRemover r(16000);
    std::string out;
    r.extract(shortrec, out);
    EXPECT_TRUE(out.empty());  // held until the head is complete or the recording ends
    r.extract(std::string(), out);
    EXPECT_EQ(out, shortrec);
}

}  // namespace
