/*
 * Pins the JSON form of a reference check result: words held in GBK are written as UTF-8, and an
 * empty word list as null rather than an empty array. The tests compare the exact text, read it
 * back into an equal result, and feed the reader malformed documents.
 */
#include "eval/pron_eval_check_res.h"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "eval/json_document.h"

using nlohmann::json;
using yk_asr_pronunciation_evaluate::dump_json_document;

namespace {

std::string dump(const YK_ASR_PronEval_CheckRes& res) {
  json j;
  YK_ASR_PronEval_CheckRes_to_json(res, j);
  return dump_json_document(j);
}

YK_ASR_PronEval_CheckRes chinese_check() {
  YK_ASR_PronEval_CheckRes res;
  res.words.push_back({"\xD6\xD0\xCE\xC4", 0});  // 中文 in GBK
  res.words.push_back({"qzx", 3});
  res.tag = 3;
  return res;
}

TEST(PronEvalCheckResTest, Goldens) {
  YK_ASR_PronEval_CheckRes empty;
  empty.tag = 0;
  EXPECT_EQ(dump(empty), "{\"tag\":0,\"words\":null}");
  EXPECT_EQ(dump(chinese_check()),
            "{\"tag\":3,\"words\":[{\"tag\":0,\"word\":\"\xE4\xB8\xAD\xE6\x96\x87\"},"
            "{\"tag\":3,\"word\":\"qzx\"}]}");
}

TEST(PronEvalCheckResTest, RoundTripGivesGbkBack) {
  YK_ASR_PronEval_CheckRes empty;
  for (const YK_ASR_PronEval_CheckRes& original : {empty, chinese_check()}) {
    YK_ASR_PronEval_CheckRes back;
    ASSERT_TRUE(YK_ASR_PronEval_CheckRes_from_json(json::parse(dump(original)), back));
    EXPECT_EQ(back, original);
  }
}

TEST(PronEvalCheckResTest, ReadingAppendsWordsAndRejectsBadDocuments) {
  YK_ASR_PronEval_CheckRes into = chinese_check();
  ASSERT_TRUE(YK_ASR_PronEval_CheckRes_from_json(
      json::parse("{\"tag\":0,\"words\":[{\"tag\":0,\"word\":\"ok\"}]}"), into));
  // Reading appends: the two words of chinese_check stay at 0 and 1 and the parsed one lands at 2,
  // while tag is overwritten, from 3 to 0.
  ASSERT_EQ(into.words.size(), 3u);
  EXPECT_EQ(into.words[2].word, "ok");
  EXPECT_EQ(into.tag, 0);

  const char* bad[] = {
      "{\"words\":null}",
      "{\"tag\":0}",
      "{\"tag\":\"0\",\"words\":null}",
      "{\"tag\":0,\"words\":[{\"tag\":0}]}",
      "{\"tag\":0,\"words\":[{\"tag\":0,\"word\":1}]}",
      "{\"tag\":0,\"words\":[1]}",
      "[]",
  };
  for (const char* text : bad) {
    // A filled target for each document shows that a failed read leaves words and tag as they
    // were, even when the fault lies inside the words array.
    YK_ASR_PronEval_CheckRes r = chinese_check();
    EXPECT_FALSE(YK_ASR_PronEval_CheckRes_from_json(json::parse(text), r)) << text;
    EXPECT_EQ(r, chinese_check()) << text;
  }
}

}  // namespace
