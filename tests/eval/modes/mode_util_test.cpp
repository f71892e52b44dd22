#include "eval/modes/mode_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ype = yk_asr_pronunciation_evaluate;

namespace {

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
  const std::pair<std::string, std::string> cases[] = {
      {"k-ae+t", "ae"}, {"a-b+c", "b"},   {"sil", "sil"},     {"", ""},
      {"ae+t", "ae+t"}, {"a-b", "a-b"},   {"b+c", "b+c"},     {"a-+c", "a-+c"},
      {"-ab+", "ab"},   {"x+ng-y", "ng"}, {"a-b-c+d", "b-c"}, {"sh-iy+n", "iy"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ype::triphone_to_mono(in), out) << in;
}

// GBK: 0x96 0x7C is the traditional character for "east", whose trail byte is the byte of
// '|'; 0xE9 0x5F ("open") and 0xC4 0xE3 ("you") for company. A trail byte never cuts.
TEST(ModeUtilTest, SplitReferencePiecesKeepsDoubleByteCharactersWhole) {
  using V = std::vector<std::string>;
  const std::pair<std::string, V> cases[] = {
      {"hello world#the cat|big dog", {"hello world", "the cat", "big dog"}},
      {"#|a||b#", {"a", "b"}},  // empty pieces dropped
      {"", {}},
      {"\xC4\xE3\x96\x7C\xE9\x5F", {"\xC4\xE3\x96\x7C\xE9\x5F"}},
      {"\x96\x7C|\xC4\xE3#\x96\x7C", {"\x96\x7C", "\xC4\xE3", "\x96\x7C"}},
      {"a\x96", {"a\x96"}},  // a lead byte at the end stays with its piece
  };
  for (const auto& [text, pieces] : cases) {
    V out{"stale"};
    EXPECT_EQ(ype::split_reference_pieces(text, out, "#|"), pieces.size()) << text;
    EXPECT_EQ(out, pieces) << text;
  }
}

}  // namespace
