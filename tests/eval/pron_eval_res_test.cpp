/*
 * Checks how a pronunciation result becomes JSON and is read back. Writer tests fill a record,
 * turn it into text with dump(), and compare that with exact golden strings; reader tests parse
 * such text and hand it to YKASR_PronEvalRes_from_json. The sample builders are shared by the
 * golden, round trip and rejection tests, so changing a value in one moves several expectations.
 * Chinese words are GBK in the record and UTF-8 in the JSON.
 */
#include "eval/pron_eval_res.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/logger.h"
#include "eval/json_document.h"

using nlohmann::json;
using yk_asr_pronunciation_evaluate::dump_json_document;

namespace {

// The empty braces leave the type's own defaults, seen as -1 for scores and ids in the first
// golden, so a test sets just the fields it is about.
YKASR_PronEvalRes cleared() { return YKASR_PronEvalRes{}; }

std::string dump(const YKASR_PronEvalRes& res) {
  json j;
  YKASR_PronEvalRes_to_json(res, j);
  return dump_json_document(j);
}

YK_ASR_PronEval_Phone phone(const char* p, const char* rp, const char* rl, int b, int e, float acc,
                            bool stress, bool detected, int tag) {
  YK_ASR_PronEval_Phone ph;
  ph.phone = p;
  ph.rphone = rp;
  ph.rletter = rl;
  ph.mbtm = b;
  ph.metm = e;
  ph.pron_accuracy = acc;
  ph.stress = stress;
  ph.stress_detected = detected;
  ph.tag = tag;
  return ph;
}

YKASR_PronEvalRes english_result() {
  YKASR_PronEvalRes res = cleared();
  YK_ASR_PronEval_Word w;
  w.mbtm = 120;
  w.metm = 560;
  w.pron_accuracy = 92.5f;
  w.pron_fluency = -1.0f;
  w.word = "hello";
  w.rword = "hello";
  w.tag = WT_MATCH;
  w.keyword_tag = 0;
  w.phones.push_back(phone("hh", "hh", "h", 120, 200, 0.75f, false, false, 0));
  // Differs from the first phone in every field, and its phone and rphone differ too, so mixed-up
  // entries or swapped members would show in the golden text.
  w.phones.push_back(phone("ah", "eh", "e", 200, 300, 0.5f, true, true, 3));
  res.words.push_back(w);
  res.pron_accuracy = 85.5f;
  // 0.1f has no exact binary form and json holds floating-point numbers as double, so the golden
  // shows the widened 0.10000000149011612. The other scores here are exact binary fractions and
  // print short.
  res.pron_fluency = 0.1f;
  res.pron_completion = 100.0f;
  res.sentence_id = 0;
  res.score = 90.25f;
  res.keyword_hits = {1.0f, 0.0f};
  return res;
}

// GBK bytes from the GB2312 table; UTF-8 bytes of the same code points.
const char* const k_zhong_wen_gbk = "\xD6\xD0\xCE\xC4";           // 中文
const char* const k_ni_hao_gbk = "\xC4\xE3\xBA\xC3";              // 你好
const char* const k_zhong_wen_utf8 = "\xE4\xB8\xAD\xE6\x96\x87";  // U+4E2D U+6587
const char* const k_ni_hao_utf8 = "\xE4\xBD\xA0\xE5\xA5\xBD";     // U+4F60 U+597D

// word and rword hold different text so that a swap is noticed, and phones stays empty to reach
// the null form of that list.
YKASR_PronEvalRes chinese_result() {
  YKASR_PronEvalRes res = cleared();
  YK_ASR_PronEval_Word w;
  w.mbtm = 0;
  w.metm = 480;
  w.pron_accuracy = 60.0f;
  w.pron_fluency = -1.0f;
  w.word = k_zhong_wen_gbk;
  w.rword = k_ni_hao_gbk;
  w.tag = WT_SUBSTITUTE;
  w.keyword_tag = 1;
  res.words.push_back(w);
  return res;
}

TEST(PronEvalResTest, ClearedResultGolden) {
  // An empty words list is written as null, but empty hit lists as []. Keys come out
  // alphabetically because json keeps objects in a sorted map, so the order in which the converter
  // sets members does not matter.
  EXPECT_EQ(dump(cleared()),
            "{\"keyword_hits\":[],\"pron_accuracy\":-1.0,\"pron_completion\":-1.0,"
            "\"pron_fluency\":-1.0,\"reftext_id\":-1,\"score\":-1.0,\"sentence_id\":-1,"
            "\"ukeyword_hits\":[],\"words\":null}");
}

TEST(PronEvalResTest, EnglishResultGolden) {
  EXPECT_EQ(dump(english_result()),
            "{\"keyword_hits\":[1.0,0.0],\"pron_accuracy\":85.5,\"pron_completion\":100.0,"
            "\"pron_fluency\":0.10000000149011612,\"reftext_id\":-1,\"score\":90.25,"
            "\"sentence_id\":0,\"ukeyword_hits\":[],\"words\":[{\"keyword_tag\":0,\"mbtm\":120,"
            "\"metm\":560,\"phones\":[{\"mbtm\":120,\"metm\":200,\"phone\":\"hh\","
            "\"pron_accuracy\":0.75,\"rletter\":\"h\",\"rphone\":\"hh\",\"stress\":false,"
            "\"stress_detected\":false,\"tag\":0},{\"mbtm\":200,\"metm\":300,\"phone\":\"ah\","
            "\"pron_accuracy\":0.5,\"rletter\":\"e\",\"rphone\":\"eh\",\"stress\":true,"
            "\"stress_detected\":true,\"tag\":3}],\"pron_accuracy\":92.5,\"pron_fluency\":-1.0,"
            "\"rword\":\"hello\",\"tag\":0,\"word\":\"hello\"}]}");
}

TEST(PronEvalResTest, ChineseWordsComeOutAsUtf8AndWordWithoutPhonesIsNull) {
  EXPECT_EQ(dump(chinese_result()),
            std::string("{\"keyword_hits\":[],\"pron_accuracy\":-1.0,\"pron_completion\":-1.0,"
                        "\"pron_fluency\":-1.0,\"reftext_id\":-1,\"score\":-1.0,\"sentence_id\":-1,"
                        "\"ukeyword_hits\":[],\"words\":[{\"keyword_tag\":1,\"mbtm\":0,\"metm\":480,"
                        "\"phones\":null,\"pron_accuracy\":60.0,\"pron_fluency\":-1.0,\"rword\":\"") +
                k_ni_hao_utf8 + "\",\"tag\":3,\"word\":\"" + k_zhong_wen_utf8 + "\"}]}");
}

TEST(PronEvalResTest, TextEscapingAndPhoneTexts) {
  YKASR_PronEvalRes res = cleared();
  YK_ASR_PronEval_Word w;
  w.word = "a\"b\\c\n";
  w.rword = "x\x01";
  // IPA phones are UTF-8 already and stay as they are; a GBK phone text is converted.
  w.phones.push_back(phone("\xC3\xA6", "ae", "a", 0, 10, 1.0f, false, false, 0));
  // D6 D0 cannot be UTF-8, since D0 is no continuation byte. The pair C3 A6 above is legal in both
  // encodings, so converting phone text without checking for UTF-8 first would change it.
  w.phones.push_back(phone("\xD6\xD0", "zh", "", 10, 20, 1.0f, false, false, 0));
  res.words.push_back(w);
  json j;
  YKASR_PronEvalRes_to_json(res, j);
  const json& ws = j["words"][0];
  EXPECT_EQ(dump_json_document(ws["word"]), "\"a\\\"b\\\\c\\n\"");
  EXPECT_EQ(dump_json_document(ws["rword"]), "\"x\\u0001\"");
  EXPECT_EQ(ws["phones"][0]["phone"], "\xC3\xA6");
  EXPECT_EQ(ws["phones"][1]["phone"], "\xE4\xB8\xAD");
}

TEST(PronEvalResTest, NonFiniteValuesAreNullAndReadBackAsNan) {
  YKASR_PronEvalRes res = cleared();
  res.pron_accuracy = std::numeric_limits<float>::quiet_NaN();
  res.score = std::numeric_limits<float>::infinity();
  res.keyword_hits = {-std::numeric_limits<float>::infinity(), 1.0f};
  std::string text = dump(res);
  EXPECT_EQ(text,
            "{\"keyword_hits\":[null,1.0],\"pron_accuracy\":null,\"pron_completion\":-1.0,"
            "\"pron_fluency\":-1.0,\"reftext_id\":-1,\"score\":null,\"sentence_id\":-1,"
            "\"ukeyword_hits\":[],\"words\":null}");
  YKASR_PronEvalRes back;
  ASSERT_TRUE(YKASR_PronEvalRes_from_json(json::parse(text), back));
  // NaN is unequal to itself, hence isnan. The kind of value is lost on the way: the infinite
  // score was written as null and returns as NaN.
  EXPECT_TRUE(std::isnan(back.pron_accuracy));
  EXPECT_TRUE(std::isnan(back.score));
  ASSERT_EQ(back.keyword_hits.size(), 2u);
  EXPECT_TRUE(std::isnan(back.keyword_hits[0]));
  EXPECT_EQ(back.keyword_hits[1], 1.0f);
}

TEST(PronEvalResTest, WriterReaderRoundTrip) {
  // Fills ukeyword_hits and reftext_id, which the other three samples leave at their defaults, so
  // losing either member cannot go unnoticed.
  YKASR_PronEvalRes ukey = cleared();
  ukey.ukeyword_hits = {0.0f, 1.0f};
  ukey.reftext_id = 2;
  ukey.sentence_id = 7;
  const YKASR_PronEvalRes cases[] = {cleared(), english_result(), chinese_result(), ukey};
  for (const YKASR_PronEvalRes& original : cases) {
    // A fresh record for each case, because reading appends to words and a reused one would
    // collect the words of earlier cases.
    YKASR_PronEvalRes back;
    ASSERT_TRUE(YKASR_PronEvalRes_from_json(json::parse(dump(original)), back));
    EXPECT_EQ(back, original) << dump(original);
  }
}

TEST(PronEvalResTest, ReadingTwiceAppendsWordsAndReplacesScalars) {
  YKASR_PronEvalRes first = english_result();
  YKASR_PronEvalRes second = english_result();
  second.score = 12.5f;
  second.keyword_hits = {0.0f};
  YKASR_PronEvalRes into;
  ASSERT_TRUE(YKASR_PronEvalRes_from_json(json::parse(dump(first)), into));
  ASSERT_TRUE(YKASR_PronEvalRes_from_json(json::parse(dump(second)), into));
  // One word from each read. The hit list is replaced instead, from {1, 0} to {0}, so a caller who
  // wants only the latest document must pass a fresh record.
  ASSERT_EQ(into.words.size(), 2u);
  EXPECT_EQ(into.words[0], first.words[0]);
  EXPECT_EQ(into.words[1], second.words[0]);
  EXPECT_EQ(into.score, 12.5f);
  EXPECT_EQ(into.keyword_hits, std::vector<float>{0.0f});
}

TEST(PronEvalResTest, ReaderRejectsMalformedDocumentsAndLeavesRecordAlone) {
  const std::string good = dump(english_result());
  struct edit {
    const char* name;
    const char* pointer;  // JSON pointer of the member to change
    json value;           // null with remove=true removes the member
    bool remove;
  };
  // Each entry breaks one thing in a good document. 4294967296 is 2^32, which would become 0 if
  // cut to 32 bits, and 1.5 would become 1; both must be refused, not converted.
  const edit edits[] = {
      {"missing score", "/score", nullptr, true},
      {"missing words", "/words", nullptr, true},
      {"id as text", "/sentence_id", "1", false},
      {"id too large", "/reftext_id", 4294967296LL, false},
      {"id not whole", "/sentence_id", 1.5, false},
      {"words an object", "/words", json::object(), false},
      {"hits not numbers", "/keyword_hits", json::array({"a"}), false},
      {"word tag text", "/words/0/tag", "0", false},
      {"word text a number", "/words/0/word", 3, false},
      {"phone missing stress", "/words/0/phones/0/stress", nullptr, true},
      {"phone stress as int", "/words/0/phones/1/stress", 1, false},
      {"phones a string", "/words/0/phones", "none", false},
  };
  for (const edit& e : edits) {
    json doc = json::parse(good);
    json::json_pointer ptr(e.pointer);
    if (e.remove) {
      // Erases by key in the parent: for "/words/0/tag" that is "tag" in the first word. Assigning
      // null would not do, since null is a valid value for words and for scores.
      doc[ptr.parent_pointer()].erase(ptr.back());
    } else {
      doc[ptr] = e.value;
    }
    // Starts from a filled record, so a reader that stores members before it has checked the whole
    // document is caught, for instance by the bad stress in the second phone.
    YKASR_PronEvalRes into = chinese_result();
    EXPECT_FALSE(YKASR_PronEvalRes_from_json(doc, into)) << e.name;
    EXPECT_EQ(into, chinese_result()) << e.name;
  }
  YKASR_PronEvalRes into;
  // The top level must be an object; null is accepted for words but not for the document itself.
  EXPECT_FALSE(YKASR_PronEvalRes_from_json(json::array(), into));
  EXPECT_FALSE(YKASR_PronEvalRes_from_json(json(nullptr), into));
}

TEST(PronEvalResTest, InvalidGbkIsReplacedWithWarningAndDumpSucceeds) {
  std::vector<std::string> warnings;
  std::mutex m;
  yk_corvath_logger::set_entry_observer([&](int level, const std::string& text) {
    std::lock_guard<std::mutex> lock(m);
    if (level == 2) warnings.push_back(text);
  });
  YKASR_PronEvalRes res = cleared();
  YK_ASR_PronEval_Word w;
  // 0xFF starts no GBK character. The two good characters before it must survive, with U+FFFD (EF
  // BF BD) in its place.
  w.word = std::string(k_zhong_wen_gbk) + "\xFF";
  w.rword = k_zhong_wen_gbk;
  res.words.push_back(w);
  std::string text = dump(res);
  // The observer refers to local variables, so it is removed before the assertions: a failing
  // ASSERT_ returns at once and would leave it installed.
  yk_corvath_logger::set_entry_observer({});
  json back = json::parse(text);
  EXPECT_EQ(back["words"][0]["word"], std::string(k_zhong_wen_utf8) + "\xEF\xBF\xBD");
  EXPECT_EQ(back["words"][0]["rword"], k_zhong_wen_utf8);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("word"), std::string::npos);
}

}  // namespace
