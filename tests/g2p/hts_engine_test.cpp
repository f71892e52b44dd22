/*
 * Checks that engine records keep the values they are created with, and that the error and memory
 * helpers report trouble on stderr and return to the caller.
 */
#include "g2p/hts_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(hts_engine, records_carry_language_voice_and_unit_factors) {
    THTSENGINE* engine = BasicHtsInitial(nullptr, 2, 1);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->voice, nullptr);
    EXPECT_EQ(engine->language, 2);
    EXPECT_EQ(engine->voice_index, 1);
    for (float f : engine->factors) EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(engine->reserved, 0u);
    BasicHtsFree(engine);
    // Freeing null must be harmless.
    BasicHtsFree(nullptr);
}

TEST(hts_engine, errors_are_reported_and_the_process_goes_on) {
    ::testing::internal::CaptureStderr();
    // The first argument picks the prefix: 2 prints "Error", 0 prints "Warning".
    HTS_Error(2, "HTS_Getfp: Cannot open %s.\n", "voice.bin");
    HTS_Error(0, "just so\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "\nError: HTS_Getfp: Cannot open voice.bin.\n\nWarning: just so\n");
    // An allocation that cannot be made fails instead of ending the process.
    ::testing::internal::CaptureStderr();
    // The product exceeds size_t, so the request can only fail, with a null result.
    EXPECT_EQ(HTS_Calloc(std::numeric_limits<size_t>::max() / 2, 4), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "\nError: HTS_calloc: Cannot allocate memory.\n");
    auto* p = static_cast<uint8_t*>(HTS_Calloc(3, 5));
    ASSERT_NE(p, nullptr);
    // All 3 * 5 = 15 bytes must be zeroed.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(p[i], 0);
    HTS_Free(p);
}

}  // namespace
