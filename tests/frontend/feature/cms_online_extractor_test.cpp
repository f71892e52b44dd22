/*
 * Drives the running mean and variance normaliser with two-value frames, seeded with mean 0 and
 * variance 1 so that expected values can be worked out by hand. The tests follow the statistics
 * across calls and back through reset, take the pass-through path, and check that null seeds are
 * refused with both an exception and a log line.
 */
#include "frontend/feature/cms_online_extractor.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/frontend/test_audio.h"
#include "tests/support/log_capture.h"

namespace {

using yk_asr_feature::cms_online_extractor;

const float kMeans[2] = {0.0f, 0.0f};
const float kVars[2] = {1.0f, 1.0f};

TEST(CmsOnlineExtractor, FlaggedDimensionsPassAndTheOthersAreNormalised) {
    // Flag 1 passes a dimension through and flag 0 normalises it. A null flag pointer, as in the
    // next test, leaves both dimensions untouched.
    const int32_t flags[2] = {1, 0};
    cms_online_extractor s(4.0f, 2, kMeans, kVars, flags);
    std::string out;
    s.extract(fe_test::floats_to_bytes({5, 2, 5, -1}), out, false);
    const auto f = fe_test::to_floats(out);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0], 5.0f);
    EXPECT_EQ(f[2], 5.0f);
    // v = 1 + 0.1 (2² - 1) = 1.3, μ = 0.2: 4 (2 - 0.2) / (√1.3 + 1).
    EXPECT_NEAR(f[1], 3.3642102f, 1e-5);
    // v = 1.3 + 0.1 ((-1 - 0.2)² - 1.3) = 1.314, μ = 0.08: 4 (-1 - 0.08) / (√1.314 + 1).
    EXPECT_NEAR(f[3], -2.0127677f, 1e-5);
    // Statistics carry over until reset restores the file's values.
    s.extract(fe_test::floats_to_bytes({5, 2}), out, false);
    // This frame continues from μ = 0.08 and v = 1.314, which become 0.272 and 1.551, so the same
    // input 2 now gives about 3.08.
    EXPECT_GT(std::abs(fe_test::to_floats(out)[1] - 3.3642102f), 1e-3);
    s.reset();
    s.extract(fe_test::floats_to_bytes({5, 2}), out, false);
    EXPECT_NEAR(fe_test::to_floats(out)[1], 3.3642102f, 1e-5);
}

TEST(CmsOnlineExtractor, WithoutFlagsItIsTheIdentity) {
    cms_online_extractor s(4.0f, 2, kMeans, kVars, nullptr);
    const std::string in = fe_test::floats_to_bytes({5, 2, -3, 7});
    std::string out;
    s.extract(in, out, true);
    EXPECT_EQ(out, in);
}

TEST(CmsOnlineExtractor, NullMeansOrVariancesThrow) {
    log_capture log;
    EXPECT_THROW(cms_online_extractor(4.0f, 2, nullptr, kVars, nullptr), std::runtime_error);
    try {
        // EXPECT_THROW checks only the type, so the message needs a catch of its own.
        cms_online_extractor(4.0f, 2, kMeans, nullptr, nullptr);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Error, Null mean or var!");
    }
    EXPECT_TRUE(log.contains(3, "cms_online_extractor:: cms_online_extractor failed,invalid param mean or var"));
}

}  // namespace
