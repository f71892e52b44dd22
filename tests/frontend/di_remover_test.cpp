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
