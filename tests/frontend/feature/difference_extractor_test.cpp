/*
 * Checks the regression-delta stage against a plain whole-recording implementation of the same
 * formula. Random frames go in once as a single block with the end flag and once frame by frame
 * after a reset, and both outputs must agree with the reference. The frame-by-frame pass also
 * fixes how many frames may be out after each call. Ramp and empty inputs cover short recordings
 * and calls that bring no data.
 */
#include "frontend/feature/difference_extractor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/frontend/test_audio.h"

namespace {

using yk_asr_feature::difference_extractor;

/// Regression deltas over a whole recording, neighbours beyond either end clamped
/// to the border frame: d[t] = sum_{θ=1,2} θ (c[t+θ] - c[t-θ]) / 10.
std::vector<float> reference(const std::vector<float>& frames, int D, int K) {
    const int T = static_cast<int>(frames.size()) / D;
    // An output frame is K + 1 blocks of D values: the input itself, then the deltas of order 1 to
    // K.
    const int W = D * (K + 1);
    std::vector<float> out(static_cast<size_t>(T) * W);
    for (int t = 0; t < T; ++t)
        for (int c = 0; c < D; ++c) out[t * W + c] = frames[t * D + c];
    // Order must be the outer loop: frame t reads order k - 1 of frames up to t + 2, so that order
    // has to be complete for the whole recording first.
    for (int k = 1; k <= K; ++k)
        for (int t = 0; t < T; ++t)
            for (int c = 0; c < D; ++c) {
                float sum = 0;
                for (int th = 1; th <= 2; ++th)
                    sum += th * (out[std::min(t + th, T - 1) * W + (k - 1) * D + c] -
                                 out[std::max(t - th, 0) * W + (k - 1) * D + c]);
                out[t * W + k * D + c] = sum / 10.0f;
            }
    return out;
}

std::vector<float> random_frames(int T, int D, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-5.0f, 5.0f);
    std::vector<float> f(static_cast<size_t>(T) * D);
    for (auto& v : f) v = u(rng);
    return f;
}

void expect_near_all(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
    // A failed ASSERT leaves only this helper, not the calling test, so the label has to identify
    // the K and T at fault.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], 1e-5) << what << " value " << i;
}

TEST(DifferenceExtractor, AllAtOnceAndOneAtATimeGiveTheClampedRegression) {
    const int D = 3;
    for (int K : {1, 2, 3}) {
        // 2(K + 2) is the longest input that does not yet start streaming and one more frame
        // starts it: for K = 2, 8 and 9 frames. A single frame makes both borders clamp to the
        // same frame.
        for (int T : {1, 2 * (K + 2), 2 * (K + 2) + 1, 40, 200}) {
            // The seed depends on K and T, so a failing combination sees the same frames on every
            // run.
            const auto frames = random_frames(T, D, static_cast<unsigned>(T * 10 + K));
            const auto want = reference(frames, D, K);
            const std::string what = "K " + std::to_string(K) + " T " + std::to_string(T);
            difference_extractor s(D, K);
            std::string out;
            ASSERT_TRUE(s.extract(fe_test::floats_to_bytes(frames), out, true));
            expect_near_all(fe_test::to_floats(out), want, what + " at once");

            s.reset();
            std::string all;
            for (int t = 0; t < T; ++t) {
                const std::vector<float> one(frames.begin() + t * D, frames.begin() + (t + 1) * D);
                s.extract(fe_test::floats_to_bytes(one), out, false);
                all += out;
                // Streaming runs 2K frames behind once it has started.
                const int seen = t + 1;
                // For K = 1 nothing comes out for 6 frames, the 7th releases 7 - 2 = 5 at once,
                // and each later frame releases one more.
                const size_t expect = seen > 2 * (K + 2) ? static_cast<size_t>(seen - 2 * K) : 0;
                ASSERT_EQ(all.size() / (4 * D * (K + 1)), expect) << what << " after " << seen;
            }
            // The end flag with no new data must release what is still held back: 2K frames once
            // streaming has started, or the whole recording if it never did.
            s.extract(std::string(), out, true);
            all += out;
            expect_near_all(fe_test::to_floats(all), want, what + " one at a time");
        }
    }
}

TEST(DifferenceExtractor, NineFramesWithTheEndGiveAllNineAndEightNoLongerGiveNone) {
    // K = 2: 8 frames are too few to start streaming; the end still releases them,
    // the border frames standing in (earlier builds gave nothing at all).
    for (int T : {8, 9}) {
        difference_extractor s(1, 2);
        std::vector<float> ramp(static_cast<size_t>(T));
        for (int t = 0; t < T; ++t) ramp[t] = static_cast<float>(t);
        std::string out;
        s.extract(fe_test::floats_to_bytes(ramp), out, true);
        const auto f = fe_test::to_floats(out);
        // One input value with K = 2 gives three values a frame, so f[3 * t + 1] is the
        // first-order delta of frame t.
        ASSERT_EQ(f.size(), static_cast<size_t>(3 * T));
        // A unit ramp has slope 1 inside: (1·2 + 2·4) / 10.
        EXPECT_FLOAT_EQ(f[3 * 4 + 1], 1.0f);
        // Frame 0: (1·(1-0) + 2·(2-0)) / 10 = 0.5.
        EXPECT_FLOAT_EQ(f[1], 0.5f);
    }
}

TEST(DifferenceExtractor, NothingInWithoutTheEndGivesNothing) {
    difference_extractor s(2, 1);
    // The preset content shows that a call without output clears the string instead of leaving or
    // appending to it.
    std::string out = "x";
    EXPECT_TRUE(s.extract(std::string(), out, false));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(s.extract(std::string(), out, true));
    EXPECT_TRUE(out.empty());
    // Sizes are in bytes: 2 floats in are 8, and K = 1 adds one delta per value, making 16.
    EXPECT_EQ(s.input_feature_size(), 8);
    EXPECT_EQ(s.feature_size(), 16);
}

}  // namespace
