/*
 * Pins the scores of the Chinese comparer: 1.0 for a match, 0.23 for words that share a reading
 * only without its tone, otherwise 0.01. A load must first fill two tables, a word dictionary for
 * the word comparisons and Word2ID, and a syllable table for the loose pinyin comparison. A
 * fixture class loads both for the scoring tests, while the later tests work without it to watch
 * log messages, failed loads and odd table lines. A failed load also sets an error code that
 * outlives the comparer, so those tests reset it by hand.
 */
#include "text/chinese_comparer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "text/edit_distance.h"

using yk_asr_pronunciation_evaluate::phone_t;
using yk_asr_pronunciation_evaluate::pron_t;
using yk_asr_pronunciation_evaluate::word_t;
using yk_asr_txt_pron_eval::Chinese_Comparer;
using yk_asr_txt_pron_eval::yk_asr_audio_libvad_error_code_20171120;

namespace {

// GBK bytes of the fixture's words.
const std::string kMa1 = "\xC2\xE8";   // ma1
const std::string kMa3 = "\xC2\xED";   // ma3
const std::string kMa1Mo = "\xC4\xA8"; // ma1 mo3, and mo4 on a later line
const std::string kMa5 = "\xC2\xF0";   // ma5
const std::string kZhong = "\xD6\xD0"; // zhong1
const std::string kChong = "\xB3\xE5"; // chong1
const std::string kHao = "\xBA\xC3";   // line without readings
const std::string kA = "\xB0\xA1";     // a
const std::string kA1 = "\xB0\xA2";    // a1
const std::string kMo4 = "\xC4\xA9";   // mo4
// Has no dictionary entry, so it can match only by equal text.
const std::string kMissing = "\xCE\xD2";

// Binary mode keeps the GBK bytes as stored. A file that cannot be opened gives an empty string,
// which load_res_str refuses, so the caller's assertion on the load reports it.
std::string read_fixture(const std::string& name) {
    std::ifstream in(std::string(YK_TEST_FIXTURES) + "/text/comparers/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each inner list becomes one pronunciation. Mind the braces: {} gives a word without
// pronunciations, {{}} a word with one pronunciation of no phones, and the two score differently
// below.
word_t make_word(const std::string& text, int type, const std::vector<std::vector<std::string>>& prons) {
    word_t w;
    w.word = text;
    w.type = type;
    for (const auto& names : prons) {
        pron_t p;
        for (const auto& n : names) p.phones.push_back(phone_t{n});
        w.prons.push_back(p);
    }
    return w;
}

class ChineseComparerTest : public ::testing::Test {
protected:
    // The fatal assertion keeps a test body from running on empty tables. Each test gets a fresh
    // comparer, so no state carries over between them.
    void SetUp() override {
        ASSERT_EQ(cmp.load_res_str(read_fixture("word2pinyin.gbk.txt"), read_fixture("sim_pinyin.txt")), 1);
    }
    Chinese_Comparer cmp;
};

// The order of the pair matters: a is the reference side, the only one where "|" separates
// alternatives.
struct pair_case {
    std::string a;
    std::string b;
    float expected;
    const char* why;
};

}  // namespace

TEST_F(ChineseComparerTest, WordPairs) {
    // A toned reading in common gives 1.0. Failing that, readings are compared without their tone:
    // ma1 and ma3 both become ma and give 0.23, but ma5 stays ma5 and gives 0.01. Readings from
    // repeated lines add up, so the word with ma1 and mo3 also matches mo4. Equal texts need no
    // dictionary entry.
    const std::vector<pair_case> cases = {
        {kMa1, kMa1Mo, 1.0f, "shared toned reading ma1"},
        {kMa1Mo, kMa1, 1.0f, "the other way round"},
        {kMa1, kMa3, 0.23f, "shared toneless reading ma"},
        {kMa1, kMa5, 0.01f, "ma5 keeps its digit"},
        {kMa1, kMissing, 0.01f, "second word missing"},
        {kMissing, kMa1, 0.01f, "first word missing"},
        {kMissing, kMissing, 1.0f, "equal texts, missing"},
        {kHao, kHao, 1.0f, "equal texts, line skipped"},
        {kHao, kMa1, 0.01f, "word-only line loaded nothing"},
        {kA, kA1, 0.23f, "a stays a; a1 loses its tone"},
        {kMa1Mo, kMo4, 1.0f, "reading mo4 from the repeated line"},
        {kZhong, kChong, 0.01f, "similar syllables do not count for words"},
    };
    for (const pair_case& c : cases) EXPECT_FLOAT_EQ(cmp.IsChineseWordSame(c.a, c.b), c.expected) << c.why;
    EXPECT_FLOAT_EQ(cmp.Comp()(kMa1, kMa3), 0.23f);
}

TEST_F(ChineseComparerTest, PinyinPairs) {
    // The loose form drops the tone digits, then accepts equal syllables or a pair from the table.
    // For "zhong1|ma1" against "chong", the first alternative becomes zhong, which the table pairs
    // with chong, so the score is 1.0. A lone "|" holds no alternative and does not even match the
    // empty string.
    const std::vector<pair_case> loose = {
        {"zhong1", "chong2", 1.0f, "similar once the digits are gone"},
        {"chong", "zhong4", 1.0f, "the table holds both directions"},
        {"zhong1", "zhong3", 1.0f, "tone ignored"},
        {"zhong1|ma1", "chong", 1.0f, "first alternative similar"},
        {"ba|ma1", "ma3", 1.0f, "second alternative equal"},
        {"chong", "zhong1|ma1", 0.01f, "alternatives only on the reference side"},
        {"ma", "ba", 0.01f, "unrelated"},
        {"|", "", 0.01f, "only separators"},
        {"", "", 1.0f, "equal empty"},
    };
    for (const pair_case& c : loose) {
        EXPECT_FLOAT_EQ(cmp.IsPinyinWordSame(c.a, c.b), c.expected) << c.why;
        EXPECT_FLOAT_EQ(cmp.CompPinyin()(c.a, c.b), c.expected) << c.why;
    }
    // The strict form takes the texts as they are, with neither tone dropping nor the syllable
    // table, so ma1 and ma2 differ here although the loose form would match them.
    const std::vector<pair_case> strict = {
        {"ma1", "ma1", 1.0f, "equal"},
        {"ma1", "ma2", 0.01f, "tones count"},
        {"zhong1", "chong1", 0.01f, "no table"},
    };
    for (const pair_case& c : strict) {
        EXPECT_FLOAT_EQ(cmp.IsPinyinWordSameStrict(c.a, c.b), c.expected) << c.why;
        EXPECT_FLOAT_EQ(cmp.CompPinyinStrict()(c.a, c.b), c.expected) << c.why;
    }
}

TEST_F(ChineseComparerTest, WordsWithPronunciations) {
    struct case2 {
        word_t a;
        word_t b;
        float expected;
        const char* why;
    };
    // Type 104 on the first word makes its own pronunciation decide, whatever the texts: it must
    // equal one of the second word's in phone count and in each phone. So the same text with a1
    // against a3 falls to 0.01, while different texts sharing "m a1" reach 1.0. Without a
    // pronunciation on the first word the texts are compared as usual.
    const std::vector<case2> cases = {
        {make_word(kMa1, 104, {{"m", "a1"}}), make_word(kMa5, 5, {{"x"}, {"m", "a1"}}), 1.0f,
         "user pronunciation equal to the second one, texts differ"},
        {make_word(kMa1, 104, {{"m", "a1"}}), make_word(kMa1, 5, {{"m", "a3"}}), 0.01f,
         "user pronunciation not shared, same text"},
        {make_word(kMa1, 104, {{"m", "a1"}}), make_word(kMa1, 5, {{"m", "a1", "x"}}), 0.01f,
         "different phone count"},
        {make_word(kMa1, 104, {{}}), make_word(kMa5, 5, {{}}), 0.01f,
         "empty pronunciations are never equal"},
        {make_word(kMa1, 104, {}), make_word(kMa1Mo, 5, {{"m", "a1"}}), 1.0f,
         "no user pronunciation: text comparison"},
        {make_word(kMa1, 100, {{"m", "a1"}}), make_word(kMa5, 5, {{"m", "a1"}}), 0.01f,
         "other types compare texts"},
        {make_word(kMa1, 100, {{"m", "a1"}}), make_word(kMa3, 5, {{"q"}}), 0.23f,
         "other types compare texts"},
        {make_word(kMa1, 5, {{"m", "a1"}}), make_word(kMa5, 104, {{"m", "a1"}}), 0.01f,
         "only the reference word's type counts"},
    };
    for (const case2& c : cases) {
        EXPECT_FLOAT_EQ(cmp.IsChineseWordSame2(c.a, c.b), c.expected) << c.why;
        EXPECT_FLOAT_EQ(cmp.Comp2()(c.a, c.b), c.expected) << c.why;
    }
}

TEST_F(ChineseComparerTest, Word2IDOfDictionaryWords) {
    int id = 77;
    EXPECT_EQ(cmp.Word2ID(kMa1, id), 0);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(cmp.Word2ID(kMa3, id), 0);
    EXPECT_EQ(id, 1);
    // A failed lookup returns -1 and leaves the caller's id alone; 77 is set again to show that.
    // The word's line had no readings, so it never entered the dictionary.
    id = 77;
    EXPECT_EQ(cmp.Word2ID(kHao, id), -1);
    EXPECT_EQ(id, 77);
}

TEST(ChineseComparer, LoadMessages) {
    log_capture log;
    Chinese_Comparer cmp;
    ASSERT_EQ(cmp.load_res_str(read_fixture("word2pinyin.gbk.txt"), read_fixture("sim_pinyin.txt")), 1);
    EXPECT_TRUE(log.contains(3, "load word_2_pinyin dict " + kHao + " failed with length less than 2,"));
    EXPECT_TRUE(log.contains(3, "load word_2_pinyin dict  failed with length less than 2,"));
    // Nine is the number of distinct words with readings: the word whose readings span two lines
    // counts once, and the lines reported above count for nothing.
    EXPECT_TRUE(log.contains(1, "load word2pinyin size: 9"));
    EXPECT_TRUE(log.contains(2, "load simpinyin skip bad case ma, part length less than 2"));
    EXPECT_TRUE(log.contains(1, "load simpinyin size: 2"));
}

TEST(ChineseComparer, EmptyTextLoadsNeither) {
    log_capture log;
    // One good text is not enough: each round leaves a different one empty, and the load must then
    // keep neither the dictionary nor the syllable pairs.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"", "zhong chong\n"}, {kMa1 + " ma1\n", ""}};
    for (const auto& [dict, sim] : texts) {
        yk_asr_audio_libvad_error_code_20171120 = 0;
        Chinese_Comparer cmp;
        EXPECT_EQ(cmp.load_res_str(dict, sim), 0);
        EXPECT_EQ(yk_asr_audio_libvad_error_code_20171120, 200051);
        int id = -5;
        EXPECT_EQ(cmp.Word2ID(kMa1, id), -1);
        EXPECT_FLOAT_EQ(cmp.IsPinyinWordSame("zhong", "chong"), 0.01f);
    }
    EXPECT_TRUE(log.contains(3, "Chinese_Comparer::load_res_str failed,input  resource data is null"));
    yk_asr_audio_libvad_error_code_20171120 = 0;
}

TEST(ChineseComparer, FailedStreamLoadsNothing) {
    log_capture log;
    for (int bad = 0; bad < 2; ++bad) {
        yk_asr_audio_libvad_error_code_20171120 = 0;
        Chinese_Comparer cmp;
        std::istringstream dict(kMa1 + " ma1\n" + kMa3 + " ma3\n");
        // Round 0 breaks the dictionary stream and round 1 the syllable stream, though both hold
        // good text. The cast gives both branches the common type std::istream, so that setstate
        // acts on the chosen stream itself.
        std::istringstream sim("zhong chong\n");
        (bad == 0 ? static_cast<std::istream&>(dict) : sim).setstate(std::ios::badbit);
        EXPECT_EQ(cmp.load_res(dict, sim), 0);
        EXPECT_EQ(yk_asr_audio_libvad_error_code_20171120, 200051);
        // With the dictionary loaded, ma1 against ma3 would give 0.23, so 0.01 proves that no
        // reading was kept.
        EXPECT_FLOAT_EQ(cmp.IsChineseWordSame(kMa1, kMa3), 0.01f);
        EXPECT_FLOAT_EQ(cmp.IsPinyinWordSame("zhong", "chong"), 0.01f);
    }
    // The comma of the message is the GBK full-width one.
    EXPECT_TRUE(log.contains(3, "Chinese_Comparer::load_res failed, input res stream is bad\xA3\xAC"
                                "word2pinyin load failed"));
    yk_asr_audio_libvad_error_code_20171120 = 0;
}

TEST(ChineseComparer, OnlyTwoFieldLinesDeclareSimilarSyllables) {
    // Start-up hands the score optimisation's three-field phone table over as this table:
    // none of its pairs may make a front nasal heard as a back one ("an" for "ang") a match.
    Chinese_Comparer shipped;
    // The load still succeeds when no line of the syllable text yields a pair; the table then
    // simply stays without effect.
    ASSERT_EQ(shipped.load_res_str(kMa1 + " ma1\n", read_fixture("pinyin_monosim.txt")), 1);
    EXPECT_FLOAT_EQ(shipped.IsPinyinWordSame("ang2", "an4"), 0.01f);
    EXPECT_FLOAT_EQ(shipped.IsPinyinWordSame("zhong1", "chong3"), 0.01f);
    EXPECT_FLOAT_EQ(shipped.IsPinyinWordSame("zhong", "0.6"), 0.01f);

    Chinese_Comparer cmp;
    // Of the five lines only the first has exactly two fields. The blank line, the pair with a
    // score, the single syllable and the three syllables declare nothing, yet they do not fail the
    // load.
    ASSERT_EQ(cmp.load_res_str(kMa1 + " ma1\n", "zhong chong\n\nan ang 0.7\nsi\nshi si zi\n"), 1);
    EXPECT_FLOAT_EQ(cmp.IsPinyinWordSame("zhong1", "chong3"), 1.0f);
    EXPECT_FLOAT_EQ(cmp.IsPinyinWordSame("chong", "zhong"), 1.0f);
    EXPECT_FLOAT_EQ(cmp.IsPinyinWordSame("an", "ang"), 0.01f);
    EXPECT_FLOAT_EQ(cmp.IsPinyinWordSame("shi", "si"), 0.01f);
    EXPECT_FLOAT_EQ(cmp.IsPinyinWordSame("si", "zi"), 0.01f);
}

// Equal texts and tone dropping need no tables: ma1 and ma2 both become ma and match even before a
// load.
TEST(ChineseComparer, EmptyInstanceScoresDifferentPairsLow) {
    Chinese_Comparer cmp;
    EXPECT_FLOAT_EQ(cmp.IsChineseWordSame(kMa1, kMa3), 0.01f);
    EXPECT_FLOAT_EQ(cmp.IsChineseWordSame(kMa1, kMa1), 1.0f);
    EXPECT_FLOAT_EQ(cmp.IsPinyinWordSame("ma1", "ma2"), 1.0f);
    EXPECT_FLOAT_EQ(cmp.IsPinyinWordSame("ma", "ba"), 0.01f);
}

TEST(ChineseComparer, InstanceAndKind) {
    Chinese_Comparer* cmp = Chinese_Comparer::Instance();
    EXPECT_EQ(cmp, Chinese_Comparer::Instance());
    EXPECT_EQ(cmp->Type(), 1);
    EXPECT_EQ(cmp->Init(), 0);
    // Comp2 holds a callable here because this comparer can weigh pronunciations; the letter
    // comparer leaves its own empty.
    EXPECT_TRUE(cmp->Comp2());
}
