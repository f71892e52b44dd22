#include "g2p/g2p_text_front_end.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/tts_data_kit.h"

namespace {

using yk_asr_pronunciation_evaluate::open_text_front_end;
using yk_asr_pronunciation_evaluate::set_text_front_end_factory;
using yk_asr_pronunciation_evaluate::text_front_end;

TEST(g2p_text_front_end, the_service_opens_it_by_default_and_gets_phones) {
    yk_test::tts_data_kit kit;
    yk_asr_pronunciation_evaluate::install_g2p_text_front_end();
    std::unique_ptr<text_front_end> fe = open_text_front_end(kit.dir());
    ASSERT_NE(fe, nullptr);
    std::string phones;
    ASSERT_TRUE(fe->prepare("cat", phones));
    EXPECT_EQ(phones, "k ae t ");
    // The first word's phones only.
    ASSERT_TRUE(fe->prepare("dog cat", phones));
    EXPECT_EQ(phones, "d ao g ");
    EXPECT_FALSE(fe->prepare("", phones));
    // A factory installed by a caller wins over the default.
    set_text_front_end_factory([](const std::string&) { return std::unique_ptr<text_front_end>(); });
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(open_text_front_end(kit.dir()), nullptr);
    ::testing::internal::GetCapturedStdout();
    set_text_front_end_factory(nullptr);
}

TEST(g2p_text_front_end, a_directory_without_data_gives_none) {
    yk_asr_pronunciation_evaluate::install_g2p_text_front_end();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(open_text_front_end("/nonexistent/g2p_data"), nullptr);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Error! Initialization of text library is failed!\n"), std::string::npos) << printed;
}

}  // namespace
