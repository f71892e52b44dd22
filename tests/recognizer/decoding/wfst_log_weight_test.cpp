/*
 * Checks the arithmetic of a float weight, LogWeight, and a label-string weight, Olabels, on
 * values small enough to work out by hand. Both types share the operations Plus, Times and Divide:
 * Zero() is neutral in Plus and absorbs in Times, and dividing by it throws WfstError. The last
 * test covers the common divisor of two label strings, which keeps no more than their first label.
 */
#include "recognizer/decoding/wfst_log_weight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "recognizer/decoding/wfst_error.h"
#include "recognizer/decoding/wfst_olabels.h"

namespace {

using wfst::LogWeight;
using wfst::Olabels;
using wfst::Divide;
using wfst::Plus;
using wfst::Times;

TEST(LogWeight, SemiringOperations) {
  const LogWeight zero = LogWeight::Zero();
  EXPECT_TRUE(std::isinf(zero.Value()));
  EXPECT_EQ(LogWeight::One().Value(), 0.0f);
  // Plus adds probabilities held as negative logs: -log(e^-0 + e^-0) = -log 2, about -0.693, so
  // the sum lies below either operand.
  EXPECT_NEAR(Plus(0.0f, 0.0f).Value(), -std::log(2.0), 1e-6);
  EXPECT_EQ(Plus(zero, 3.5f).Value(), 3.5f);
  EXPECT_EQ(Plus(3.5f, zero).Value(), 3.5f);
  EXPECT_NEAR(Plus(1.0f, 2.0f).Value(), -std::log(std::exp(-1.0) + std::exp(-2.0)), 1e-6);
  EXPECT_NEAR(Plus(2.0f, 1.0f).Value(), -std::log(std::exp(-1.0) + std::exp(-2.0)), 1e-6);
  EXPECT_EQ(Times(1.5f, 2.0f).Value(), 3.5f);
  EXPECT_EQ(Times(zero, 2.0f), zero);
  EXPECT_EQ(Divide(3.5f, 2.0f).Value(), 1.5f);
  EXPECT_EQ(Divide(zero, 2.0f), zero);
  EXPECT_THROW(Divide(1.0f, zero), wfst::WfstError);
  const LogWeight nan(std::numeric_limits<float>::quiet_NaN());
  EXPECT_NE(nan, nan);
  // The hash is the bit pattern of the float, and 1.0f is stored as 0x3F800000.
  EXPECT_EQ(LogWeight(1.0f).Hash(), 0x3F800000u);
}

TEST(LogWeight, Quantize) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float in, out;
  } cases[] = {{0.0004f, 0.0f}, {0.0005f, 0.0009765625f}, {-0.0005f, -0.0009765625f}, {1.0f, 1.0f},
               {0.6931472f, 710.0f / 1024}, {inf, inf}, {-inf, -inf}};
  // Values go to the nearest multiple of 1/1024: 0.0004 * 1024 = 0.41 gives 0, 0.0005 * 1024 =
  // 0.512 gives 1/1024. Infinities pass through unchanged.
  for (const auto& c : cases) EXPECT_EQ(LogWeight(c.in).quantize(1.0f / 1024).Value(), c.out) << c.in;
  EXPECT_TRUE(std::isnan(LogWeight(std::nanf("")).quantize(1.0f / 1024).Value()));
}

Olabels of(std::initializer_list<int> labels) {
  Olabels o;
  for (int l : labels) o.push_back(l);
  return o;
}

TEST(Olabels, StringOperations) {
  Olabels empty;
  empty.push_back(0);
  EXPECT_EQ(empty.size(), 0) << "0 onto an empty string leaves it empty";
  EXPECT_EQ(empty, Olabels::One());
  EXPECT_EQ(of({5, 6, 7}).size(), 3);
  // Zero is a string of one special label, which keeps it distinct from the empty string One.
  EXPECT_EQ(Olabels::Zero().size(), 1);
  EXPECT_EQ(of({5, 6}).Hash(), 9u);  // 0 ^ (0 ^ 5) = 5; 5 ^ (10 ^ 6) = 9
  // The label is sign-extended to 64 bits before the XOR, so -1 sets all bits.
  EXPECT_EQ(of({-1}).Hash(), ~0ull);
  EXPECT_EQ(Times(of({5}), of({6, 7})), of({5, 6, 7}));
  EXPECT_EQ(Times(Olabels::Zero(), of({6})), Olabels::Zero());
  EXPECT_EQ(Divide(of({5, 6, 7}), of({5})), of({6, 7}));
  EXPECT_EQ(Divide(of({5}), Olabels::One()), of({5}));
  EXPECT_EQ(Divide(Olabels::Zero(), of({5})), Olabels::Zero());
  EXPECT_THROW(Divide(of({5}), Olabels::Zero()), wfst::WfstError);
  EXPECT_EQ(Plus(Olabels::Zero(), of({5})), of({5}));
  EXPECT_EQ(Plus(of({5}), of({5})), of({5}));
  // Two different strings have no sum; Plus accepts only equal operands or a Zero.
  EXPECT_THROW(Plus(of({5}), of({6})), wfst::WfstError);
  std::vector<int> walked;
  const Olabels labels = of({4, 8, 9});
  for (wfst::OlabelsIterator it(labels); !it.done(); it.next()) walked.push_back(it.value());
  EXPECT_EQ(walked, (std::vector<int>{4, 8, 9}));
}

TEST(Olabels, CommonDivisorIsAtMostOneLabel) {
  const struct {
    Olabels a, b, expected;
  } cases[] = {
      {of({5, 6}), Olabels::One(), Olabels::One()},
      {Olabels::One(), of({5}), Olabels::One()},
      {Olabels::Zero(), of({5, 6}), of({5})},
      {of({7, 6}), Olabels::Zero(), of({7})},
      {of({5, 6}), of({5, 7}), of({5})},
      {of({5, 6}), of({6, 5}), Olabels::One()},
  };
  for (const auto& c : cases) EXPECT_EQ(OlabelsCommonDivisor(c.a, c.b), c.expected);
}

}  // namespace
