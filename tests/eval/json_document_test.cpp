#include "eval/json_document.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(text, "{\"w\":\"a\xEF\xBF\xBD" "b\"}");
}

TEST(JsonDocumentTest, ReaderConvertsUnrepresentableTextToQuestionMarks) {
  // U+FFFD (a replaced byte) and U+1F600 have no GBK form.
  std::vector<std::string> list;
  ASSERT_TRUE(vec_string_from_json(json::parse("[\"a\xEF\xBF\xBD\",\"\xF0\x9F\x98\x80\"]"), list));
  EXPECT_EQ(list, (std::vector<std::string>{"a?", "?"}));
}

}  // namespace
