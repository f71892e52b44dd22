/*
 * Feeds synthetic 16-bit audio through the remover in chunks and compares the surviving bytes with
 * slices of the input. Removal is judged by variance over 16-sample blocks, so offsets into the
 * audio are block counts times 32 bytes. The sample counter is checked alongside the output, so
 * the two must agree.
 */
#include "frontend/dead_wave_remover.h"

#include <gtest/gtest.h>

#include "test_audio.h"

using DX_SR::FeatExtractors::DeadWaveRemover;

namespace {

TEST(DeadWaveRemover, DropsFlatBlocksOnlyWithinTheFirstSecond) {
    // 0.25 s noise, 0.25 s dead (constant), 0.75 s noise, 0.25 s dead again.
    std::vector<int16_t> s = fe_test::noise(4000, 500, 1);
    s.insert(s.end(), 4000, 300);
    const auto more = fe_test::noise(12000, 500, 2);
    s.insert(s.end(), more.begin(), more.end());
    // These zeros start at sample 20000, past the first 16000 samples at 16 kHz, so they must
    // survive despite being flat.
    s.insert(s.end(), 4000, 0);
    const auto audio = fe_test::to_bytes(s);
    std::string expected = audio.substr(0, 8000) + audio.substr(16000);
    // Sizes are in bytes: 1 and 33 split samples across calls, and the result must not depend on
    // that.
    for (size_t chunk : {size_t(1), size_t(33), size_t(320), audio.size()}) {
        SCOPED_TRACE(chunk);
        DeadWaveRemover r(16000, 160);
        EXPECT_EQ(fe_test::run_in_chunks(r, audio, chunk), expected);
        EXPECT_EQ(r.samples_removed(), 4000);
        // 4000 removed samples / 160 per frame = 25.
        EXPECT_EQ(r.get_nframes_removed(), 25);
    }
}

TEST(DeadWaveRemover, BlocksUpToVarianceAQuarterAreDead) {
    // 16-sample blocks: alternating 0/1 has variance exactly 0.25 (dead),
    // alternating 0/2 has variance 1 (alive), a block of one value 0 (dead).
    std::vector<int16_t> s;
    for (int i = 0; i < 16; ++i) s.push_back(static_cast<int16_t>(i % 2));      // dead
    for (int i = 0; i < 16; ++i) s.push_back(static_cast<int16_t>(2 * (i % 2))); // alive
    for (int i = 0; i < 16; ++i) s.push_back(static_cast<int16_t>(i % 2));      // dead
    for (int i = 0; i < 16; ++i) s.push_back(-5);                               // dead
    for (int i = 0; i < 16; ++i) s.push_back(static_cast<int16_t>(7 + 2 * (i % 2)));  // alive
    const auto audio = fe_test::to_bytes(s);
    DeadWaveRemover r(16000, 160);
    // Blocks 1 and 4, counted from 0, survive: bytes 32..63 and 128..159.
    EXPECT_EQ(fe_test::run_in_chunks(r, audio, audio.size()), audio.substr(32, 32) + audio.substr(128, 32));
    EXPECT_EQ(r.samples_removed(), 48);
}

TEST(DeadWaveRemover, JudgesAnIncompleteLastBlockAtTheEnd) {
    const auto live = fe_test::to_bytes(fe_test::noise(100, 500, 5));  // 6 blocks + 4 samples
    DeadWaveRemover r(16000, 160);
    EXPECT_EQ(fe_test::run_in_chunks(r, live, live.size()), live);
    // 96 samples fill exactly six blocks, leaving the ten zeros alone in the partial one.
    std::vector<int16_t> s = fe_test::noise(96, 500, 6);
    s.insert(s.end(), 10, 0);  // dead partial block
    DeadWaveRemover d(16000, 160);
    EXPECT_EQ(fe_test::run_in_chunks(d, fe_test::to_bytes(s), 50).size(), 96u * 2);
    EXPECT_EQ(d.samples_removed(), 10);
}

}  // namespace
