/*
 * Checks how word lists and float fields pass between JSON and the engine's own types, and how a
 * document becomes text. Word lists are GBK on the engine side and UTF-8 in the document, so the
 * goldens are compared as bytes. The targets are filled beforehand, which shows whether a
 * successful call replaces old content and a failed one leaves it alone.
 */
#include "eval/json_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using nlohmann::json;
using yk_asr_pronunciation_evaluate::dump_json_document;

namespace {

TEST(JsonDocumentTest, ReferenceWordListGoldens) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "[]"},
      {{"hello", "qzx"}, "[\"hello\",\"qzx\"]"},
      {{"\xC4\xE3\xBA\xC3"}, "[\"\xE4\xBD\xA0\xE5\xA5\xBD\"]"},  // 你好: GBK in, UTF-8 out
  };
  for (const auto& [words, expected] : cases) {
    json j = "stale";
    vec_string_to_json(words, j);
    EXPECT_EQ(dump_json_document(j), expected);
    std::vector<std::string> back{"stale"};
    ASSERT_TRUE(vec_string_from_json(json::parse(expected), back));
    EXPECT_EQ(back, words);
  }
}

TEST(JsonDocumentTest, ReferenceWordListReaderRejectsOtherShapes) {
  for (const char* text : {"{}", "[1]", "[\"a\",null]", "\"a\""}) {
    // In the third text a valid string comes before the null, so a reader that appended as it went
    // would be caught here.
    std::vector<std::string> list{"kept"};
    EXPECT_FALSE(vec_string_from_json(json::parse(text), list)) << text;
    EXPECT_EQ(list, std::vector<std::string>{"kept"});
  }
}

TEST(JsonDocumentTest, DumpNeverThrowsOnInvalidUtf8) {
  json j = json::object();
  j["w"] = std::string("a\xFF" "b");  // bypasses the writers' conversion
  std::string text;
  ASSERT_NO_THROW(text = dump_json_document(j));
  // The lone FF byte comes out as U+FFFD, bytes EF BF BD. The literal is split because the b after
  // it would otherwise be read as another hex digit.
  EXPECT_EQ(text, "{\"w\":\"a\xEF\xBF\xBD" "b\"}");
}

TEST(JsonDocumentTest, ReaderConvertsUnrepresentableTextToQuestionMarks) {
  // U+FFFD (a replaced byte) and U+1F600 have no GBK form.
  std::vector<std::string> list;
  ASSERT_TRUE(vec_string_from_json(json::parse("[\"a\xEF\xBF\xBD\",\"\xF0\x9F\x98\x80\"]"), list));
  // One question mark stands for one code point, not one byte: the four bytes of U+1F600 give a
  // single mark.
  EXPECT_EQ(list, (std::vector<std::string>{"a?", "?"}));
}

// A number beyond the float range does not fit a float field: the read fails and leaves
// the field as it was. The largest float, 3.4028234663852886e38, still reads.
TEST(JsonDocumentTest, FloatReadsRejectNumbersBeyondTheFloatRange) {
  namespace field = yk_asr_pronunciation_evaluate::json_field;
  // In the list, 0.5 fits and 3.5e38 does not; the whole read must fail without storing the first
  // element.
  for (const char* text : {"{\"x\":1e300}", "{\"x\":-1e39}", "{\"x\":[0.5,3.5e38]}"}) {
    const json doc = json::parse(text);
    float one = 7.0f;
    std::vector<float> many{7.0f};
    EXPECT_FALSE(field::get(doc, "x", one)) << text;
    EXPECT_FALSE(field::get(doc, "x", many)) << text;
    EXPECT_EQ(one, 7.0f) << text;
    EXPECT_EQ(many, std::vector<float>{7.0f}) << text;
  }
  float largest = 0.0f;
  ASSERT_TRUE(field::get(json::parse("{\"x\":-3.4028234663852886e38}"), "x", largest));
  EXPECT_EQ(largest, -3.4028234663852886e38f);
  std::vector<float> values;
  ASSERT_TRUE(field::get(json::parse("{\"x\":[0.25,null]}"), "x", values));
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0], 0.25f);
  // A null element reads as NaN, which compares unequal even to itself, hence isnan.
  EXPECT_TRUE(std::isnan(values[1]));
}

}  // namespace
