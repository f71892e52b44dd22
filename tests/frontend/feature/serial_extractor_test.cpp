/*
 * Chains extractors so that the output of one stage is the input of the next, and checks which
 * stages may be appended and how data and the end flag travel down the chain. Sizes are compared
 * in bytes when a stage is added.
 */
#include "frontend/feature/serial_extractor.h"

#include <gtest/gtest.h>

#include <string>

#include "frontend/feature/cms_offline_extractor.h"
#include "frontend/feature/difference_extractor.h"
#include "frontend/feature/hlda_extractor.h"
#include "tests/frontend/test_audio.h"

namespace {

using yk_asr_feature::serial_extractor;

TEST(SerialExtractor, AcceptsOnlyStagesWhoseInputMatchesTheLastFrame) {
    serial_extractor chain;
    EXPECT_EQ(chain.input_feature_size(), 0);
    EXPECT_EQ(chain.feature_size(), 0);
    EXPECT_FALSE(chain.add_extractor(nullptr));
    ASSERT_TRUE(chain.add_extractor(new yk_asr_feature::difference_extractor(2, 1)));  // 8 -> 16 bytes
    // The last stage emits 16 bytes a frame and this one takes 8. The refusal leaves the chain as
    // it was, so the 4-value stage still fits.
    EXPECT_FALSE(chain.add_extractor(new yk_asr_feature::cms_offline_extractor(2)));
    ASSERT_TRUE(chain.add_extractor(new yk_asr_feature::cms_offline_extractor(4)));
    const double m[4] = {1, 1, 1, 1};
    ASSERT_TRUE(chain.add_extractor(new yk_asr_feature::hlda_extractor(4, 1, m)));
    EXPECT_EQ(chain.stage_count(), 3u);
    // The chain takes the input size of its first stage and the output size of its last.
    EXPECT_EQ(chain.input_feature_size(), 8);
    EXPECT_EQ(chain.feature_size(), 4);
}

TEST(SerialExtractor, EmptyChainCopiesAndAQuietStageEndsTheCall) {
    serial_extractor empty;
    std::string out;
    EXPECT_TRUE(empty.extract("abcd", out, false));
    EXPECT_EQ(out, "abcd");

    serial_extractor chain;
    chain.add_extractor(new yk_asr_feature::cms_offline_extractor(1));
    const double m[1] = {2};
    chain.add_extractor(new yk_asr_feature::hlda_extractor(1, 1, m));
    const std::string frames = fe_test::floats_to_bytes({1, 3});
    // The offline normaliser holds its frames until the end, so the call succeeds with nothing to
    // hand on, and the earlier "abcd" is cleared.
    EXPECT_TRUE(chain.extract(frames, out, false));
    EXPECT_TRUE(out.empty());
    // The end flag has to reach the normaliser even though no new bytes come with it.
    EXPECT_TRUE(chain.extract(std::string(), out, true));
    // Normalised to -0.7071, 0.7071 (mean 2, deviation sqrt 2), then doubled.
    const auto f = fe_test::to_floats(out);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_NEAR(f[0], -1.4142136f, 1e-6);
    EXPECT_NEAR(f[1], 1.4142136f, 1e-6);
    EXPECT_TRUE(chain.reset());
}

}  // namespace
