/*
 * Checks the log-domain sum and difference against the direct formula, and the message functions
 * by capturing standard output and comparing the text.
 */
#include "recognizer/frame/torch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

TEST(TorchLog, AddMatchesDirectFormula) {
  EXPECT_EQ(Torch::logAdd(0.0f, -20.0f), 0.0f);
  EXPECT_NEAR(Torch::logAdd(0.0f, 0.0f), std::log(2.0), 1e-6);
  const float pairs[][2] = {{-1.0f, -2.0f}, {-2.0f, -1.0f}, {3.5f, 1.25f}, {-100.0f, -110.0f}};
  for (const auto& p : pairs) {
    // Worked in double because exp(-110), about 1.7e-48, is too small for a float.
    const double expected = std::log(std::exp(double(p[0])) + std::exp(double(p[1])));
    // The tolerance grows with the result, as floats near 100 lie about 7.6e-6 apart, wider than
    // the fixed 1e-6.
    EXPECT_NEAR(Torch::logAdd(p[0], p[1]), expected, 1e-5 * std::fabs(expected) + 1e-6);
  }
}

TEST(TorchLog, SubMatchesDirectFormulaAndReportsMisuse) {
  // Equal inputs mean the log of zero, reported as the lowest finite float rather than minus
  // infinity.
  EXPECT_EQ(Torch::logSub(1.0f, 1.0f), std::numeric_limits<float>::lowest());
  EXPECT_EQ(Torch::logSub(0.0f, -30.0f), 0.0f);
  const double expected = std::log(std::exp(-1.0) - std::exp(-2.0));
  EXPECT_NEAR(Torch::logSub(-1.0f, -2.0f), expected, 1e-6);
  testing::internal::CaptureStdout();
  const float bad = Torch::logSub(-2.0f, -1.0f);  // must report and return, not exit
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(bad, std::numeric_limits<float>::lowest());
  EXPECT_NE(out.find("$ Error: LogSub: log_a (-2.000000) should be greater than log_b (-1.000000)"),
            std::string::npos);
}

TEST(TorchMessages, FormatsAndReturns) {
  testing::internal::CaptureStdout();
  Torch::error("bad %s %d", "model", 3);
  Torch::warning("w%d", 1);
  Torch::message("m");
  Torch::print("p%c", 'q');
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n$ Error: bad model 3\n\n! Warning: w1\n# m\npq");
}

TEST(TorchMessages, OverlongTextIsCut) {
  const std::string big(3 * Torch::kMessageLimit, 'x');
  testing::internal::CaptureStdout();
  Torch::print("%s", big.c_str());
  // The cut applies to the formatted text and leaves one character less than the limit.
  EXPECT_EQ(testing::internal::GetCapturedStdout().size(), static_cast<std::size_t>(Torch::kMessageLimit - 1));
}

TEST(TorchMessages, ControlBar) {
  testing::internal::CaptureStdout();
  // Index -1 opens the bar and the last index closes it; 5 steps draw five dots, 20 steps only
  // ten.
  Torch::controlBar(-1, 5);
  for (int i = 0; i < 5; ++i) Torch::controlBar(i, 5);
  Torch::controlBar(-1, 20);
  for (int i = 0; i < 20; ++i) Torch::controlBar(i, 20);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[.....]\n[..........]\n");
}

}  // namespace
