/*
 * Checks three small helpers: reading a switch from text, taking the centre phone out of a
 * triphone name, and turning a configured word limit into a count.
 */
#include "eval/modes/mode_util.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace ype = yk_asr_pronunciation_evaluate;

namespace {

// Accepted texts start from the opposite value, so a missing write shows; refused ones must keep
// the start value. A null text counts as true.
TEST(ModeUtilTest, StrToValue) {
  struct c {
    const char* text;
    bool start;
    bool ok;
    bool value;
  };
  const c cases[] = {
      {nullptr, false, true, true}, {"TRUE", false, true, true}, {"true", false, true, true},
      {"TrUe", false, true, true},  {"1", false, true, true},    {"FALSE", true, true, false},
      {"false", true, true, false}, {"0", true, true, false},    {"yes", false, false, false},
      {"yes", true, false, true},   {"", true, false, true},     {"10", false, false, false},
      {" 1", false, false, false},  {"true ", true, false, true},
  };
  for (const c& x : cases) {
    bool value = x.start;
    EXPECT_EQ(ype::str_to_value(x.text, value), x.ok) << (x.text ? x.text : "null");
    EXPECT_EQ(value, x.value) << (x.text ? x.text : "null");
  }
}

TEST(ModeUtilTest, TriphoneToMono) {
  // Both separators are needed, in either order, with something between them. The first hyphen
  // counts, so "a-b-c+d" gives "b-c"; otherwise the name returns unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"k-ae+t", "ae"}, {"a-b+c", "b"},   {"sil", "sil"},     {"", ""},
      {"ae+t", "ae+t"}, {"a-b", "a-b"},   {"b+c", "b+c"},     {"a-+c", "a-+c"},
      {"-ab+", "ab"},   {"x+ng-y", "ng"}, {"a-b-c+d", "b-c"}, {"sh-iy+n", "iy"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ype::triphone_to_mono(in), out) << in;
}

TEST(ModeUtilTest, WordLimitOfTheConfiguration) {
  // Negative limits become 0 instead of wrapping to a huge unsigned count.
  const std::pair<int, std::size_t> cases[] = {
      {15, 15}, {0, 0}, {1, 1}, {-1, 0}, {-2147483647 - 1, 0}, {2147483647, 2147483647u},
  };
  for (const auto& [configured, count] : cases) EXPECT_EQ(ype::word_limit(configured), count) << configured;
}

}  // namespace
