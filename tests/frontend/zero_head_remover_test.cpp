#include "frontend/zero_head_remover.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "test_audio.h"

using DX_SR::FeatExtractors::ZeroHeadRemover;

namespace {

std::vector<int16_t> zeros_then_noise(int zeros, int noisy) {
    std::vector<int16_t> s(zeros, 0);
    const auto n = fe_test::noise(noisy, 1000, 3);
    s.insert(s.end(), n.begin(), n.end());
    return s;
}

TEST(ZeroHeadRemover, DropsTheFlatStartAndCountsItExactly) {
    const auto audio = fe_test::to_bytes(zeros_then_noise(1000, 3000));
    for (size_t chunk : {size_t(3), size_t(64), size_t(320), audio.size()}) {
        SCOPED_TRACE(chunk);
        ZeroHeadRemover r(160);
        const std::string out = fe_test::run_in_chunks(r, audio, chunk);
        // The first non-flat window starts at sample 998 (it holds sample 1000 in its
        // last slot); the output starts there whatever the block size.
        ASSERT_EQ(out.size(), audio.size() - 2 * 998);
        EXPECT_EQ(out, audio.substr(2 * 998));
        EXPECT_EQ(r.samples_removed(), 998);
        EXPECT_EQ(r.get_nframes_removed(), 998 / 160);  // counted once, not per call
    }
}

TEST(ZeroHeadRemover, FlatnessThresholdIsAnAbsoluteDeviationOfFive) {
    // 100 zeros, then 100 samples repeating {0, 0, 0, 3} (every 4-sample window
    // holds one 3: deviation 3 x 0.75 + 2.25 = 4.5, flat), then {0, 0, 0, 4}
    // (deviation 3 x 1 + 3 = 6, not flat). Windows start every 2 samples; the
    // first one holding a 4 starts at sample 200.
    std::vector<int16_t> s(100, 0);
    for (int i = 0; i < 100; ++i) s.push_back(i % 4 == 3 ? 3 : 0);
    for (int i = 0; i < 100; ++i) s.push_back(i % 4 == 3 ? 4 : 0);
    const auto audio = fe_test::to_bytes(s);
    ZeroHeadRemover r(160);
    EXPECT_EQ(fe_test::run_in_chunks(r, audio, audio.size()), audio.substr(2 * 200));
    EXPECT_EQ(r.samples_removed(), 200);
}

TEST(ZeroHeadRemover, FlatRecordingGivesNothingAndResetStartsOver) {
    ZeroHeadRemover r(160);
    EXPECT_TRUE(fe_test::run_in_chunks(r, fe_test::to_bytes(std::vector<int16_t>(5000, 7)), 1000).empty());
    EXPECT_EQ(r.get_nframes_removed(), 4998 / 160);
    r.reset();
    EXPECT_EQ(r.get_nframes_removed(), 0);
    const auto audio = fe_test::to_bytes(fe_test::noise(500, 1000, 1));
    EXPECT_EQ(fe_test::run_in_chunks(r, audio, 100), audio);
    EXPECT_THROW(ZeroHeadRemover(0), std::invalid_argument);
}

}  // namespace
