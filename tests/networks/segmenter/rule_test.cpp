// Rules from the hand-written fixture tests/fixtures/networks/segmenter/rules.txt.
#include "networks/segmenter/rule.h"

#include <gtest/gtest.h>

#include <string>

#include "networks/segmenter/scws.h"
#include "segmenter_test_kit.h"
#include "tests/support/files.h"

namespace {

using namespace seg_test;

const std::string kRules = std::string(YK_TEST_FIXTURES) + "/networks/segmenter/rules.txt";

int check(rule_t r, const std::string& word, unsigned bit) {
    return scws_rule_checkbit(r, word.data(), static_cast<int>(word.size()), bit);
}

int ratio(rule_t r, const char* a1, const char* a2, int n1, int n2) {
    const unsigned char npath[2] = {static_cast<unsigned char>(n1), static_cast<unsigned char>(n2)};
    return scws_rule_attr_ratio(r, a1, a2, npath);
}

TEST(Rules, WithoutRulesNothingIsMarkedAndRatiosAreOne) {
    EXPECT_EQ(check(nullptr, "C++", SCWS_RULE_SPECIAL), 0);
    EXPECT_EQ(ratio(nullptr, "nr", "v", 1, 0), 1);
    EXPECT_EQ(scws_rule_new("/nonexistent/rules.txt", charset_table_get("gbk")), nullptr);
}

TEST(Rules, LoadsSectionsAndSettings) {
    rule_t r = scws_rule_new(kRules.c_str(), charset_table_get("gbk"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->count, 4);  // "attrs" is no section, "[broken" no header
    EXPECT_EQ(check(r, "C++", SCWS_RULE_SPECIAL), 1);
    EXPECT_EQ(check(r, ".NET", SCWS_RULE_SPECIAL), 1);  // blanks trimmed
    EXPECT_EQ(check(r, "C++", SCWS_RULE_NOSTATS), 0);
    EXPECT_EQ(check(r, "COPYRIGHT", SCWS_RULE_NOSTATS), 1);
    EXPECT_EQ(check(r, "x", 1u), 1);  // single-character lines
    EXPECT_EQ(check(r, "z", 1u), 1);
    EXPECT_EQ(check(r, "xyz", 1u), 0);
    rule_item_t names = scws_rule_get(r, "y", 1);
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names->name, "names");
    EXPECT_EQ(names->bit, 1u);
    EXPECT_FLOAT_EQ(names->tf, 6.0f);
    EXPECT_FLOAT_EQ(names->idf, 3.5f);
    EXPECT_STREQ(names->attr, "nr");
    EXPECT_EQ(names->zmin, 2);
    EXPECT_EQ(names->zmax, 3);
    EXPECT_EQ(names->flag, SCWS_ZRULE_RANGE | SCWS_ZRULE_INCLUDE | SCWS_ZRULE_EXCLUDE);
    EXPECT_EQ(names->inc, SCWS_RULE_SPECIAL);
    EXPECT_EQ(names->exc, SCWS_RULE_NOSTATS);
    EXPECT_EQ(scws_rule_check(r, names, "C++", 3), 1);
    EXPECT_EQ(scws_rule_check(r, names, "COPYRIGHT", 9), 0);
    EXPECT_EQ(scws_rule_check(r, names, "other", 5), 0);  // not in an included section
    EXPECT_EQ(scws_rule_get(r, "orphan", 6), nullptr);  // "[broken" ended the section
    EXPECT_EQ(check(r, "ignored", 2u), 1);               // the second ordinary section
    EXPECT_EQ(scws_rule_fork(r), r);
    scws_rule_free(r);
    EXPECT_EQ(check(r, "C++", SCWS_RULE_SPECIAL), 1);  // one reference left
    scws_rule_free(r);
}

TEST(Rules, RatiosMatchAttributesAndLengths) {
    rule_t r = scws_rule_new(kRules.c_str(), charset_table_get("gbk"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ratio(r, "nr", "v", 1, 0), 3);   // nr(2) + v = 3
    EXPECT_EQ(ratio(r, "nr", "vn", 1, 5), 3);  // "v" matches any second character and length
    EXPECT_EQ(ratio(r, "nr", "v", 2, 0), 1);   // three characters
    EXPECT_EQ(ratio(r, "n", "v", 1, 0), 1);    // "nr" needs its second character
    EXPECT_EQ(ratio(r, "n", "n", 2, 2), 2);
    EXPECT_EQ(ratio(r, "ad", "un", 7, 0), 4);  // "*" matches any first character
    scws_rule_free(r);
}

TEST(Rules, FortySectionsKeepThirtyTwoWhoseBitsNeverAliasTheMarks) {
    scoped_tmpdir tmp;
    std::string text;
    for (int i = 0; i < 40; ++i) text += "[s" + std::to_string(i) + "]\nw" + std::to_string(i) + "\n";
    const auto path = tmp.dir() / "forty.txt";
    yk_test::write_file(path, text);
    rule_t r = scws_rule_new(path.c_str(), charset_table_get("gbk"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->count, 32);
    EXPECT_EQ(check(r, "w0", 1u), 1);
    EXPECT_EQ(check(r, "w29", 1u << 29), 1);
    EXPECT_NE(scws_rule_get(r, "w31", 3), nullptr);
    EXPECT_EQ(check(r, "w31", SCWS_RULE_SPECIAL | SCWS_RULE_NOSTATS), 0);
    EXPECT_EQ(check(r, "w30", SCWS_RULE_SPECIAL | SCWS_RULE_NOSTATS), 0);
    EXPECT_EQ(scws_rule_get(r, "w32", 3), nullptr);
    scws_rule_free(r);
}

// A line is read up to 510 bytes; the rest of a longer line is read as the next line.
TEST(Rules, LongLinesAreReadInPiecesOf510Bytes) {
    scoped_tmpdir tmp;
    const std::string word = std::string(500, 'q') + std::string(100, 'r');
    const auto path = tmp.dir() / "long.txt";
    // The ratio line's first 510 bytes are blanks (no ratio); its rest is a ratio line.
    yk_test::write_file(path, "[names]\n" + word + "\n[attrs]\n" + std::string(600, ' ') + "v + n = 5\n");
    rule_t r = scws_rule_new(path.c_str(), charset_table_get("gbk"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(check(r, word, 1u), 0);
    EXPECT_EQ(check(r, std::string(500, 'q') + std::string(10, 'r'), 1u), 1);
    EXPECT_EQ(check(r, std::string(90, 'r'), 1u), 1);
    EXPECT_EQ(ratio(r, "v", "n", 0, 0), 5);
    scws_rule_free(r);
}

TEST(Rules, RatioWeighsPathsAndSpecialWordsStayWhole) {
    // Units X Y Z: XY "nr" (tf 1), YZ "n" (tf 3), Z "v" (tf 1), X unknown (tf 0.5).
    // Path XY+Z: 1 x 1 x ratio; path X+YZ: 0.5 x 3 = 1.5. The rule's 3 flips the choice.
    scoped_tmpdir tmp;
    const auto dict = tmp.dir() / "d.txt";
    yk_test::write_file(dict, kZhong + kGuo + " 1 1 nr\n" + kGuo + kRen + " 3 3 n\n" + kRen + " 1 1 v\n");
    scws_t s = scws_new();
    ASSERT_EQ(scws_set_dict(s, dict.c_str(), DICT_OPEN_TEXT), 0);
    const std::string text = kZhong + kGuo + kRen + " c++ C++x";
    EXPECT_EQ(segment(s, text), kZhong + "/un " + kGuo + kRen + "/n | c/en +/un +/un | C/en +/un +/un x/en");
    scws_set_rule(s, kRules.c_str());
    ASSERT_NE(s->r, nullptr);
    EXPECT_EQ(segment(s, text), kZhong + kGuo + "/nr " + kRen + "/v | c++/nz | C/en +/un +/un x/en");
    scws_free(s);
}

}  // namespace
