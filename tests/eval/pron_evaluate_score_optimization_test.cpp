/*
 * Checks how recognised Chinese words are rescored from static tables, which one load fills from
 * four texts: a coefficient per syllable, syllables with their phones, words with their syllables,
 * and phone pairs with a similarity. Depending on the mode, processing either multiplies phone
 * scores or gives each word a similarity factor and may change its type from 3 to 0. Chinese words
 * need the load first. All objects share the tables, so the fixture empties them around each test.
 */
#include "eval/pron_evaluate_score_optimization.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eval/error_code.h"
#include "tests/support/log_capture.h"

namespace {

using yk_asr_pronunciation_evaluate::phone_t;
using yk_asr_pronunciation_evaluate::pron_evaluate_score_optimization;
using yk_asr_pronunciation_evaluate::pron_t;
using yk_asr_pronunciation_evaluate::word_t;
using SO = pron_evaluate_score_optimization;

const char* const kRescore = "zhong1 1.2\nguo2 0.5\n";
// Positions count only the lines that are kept: zh-ong1 is 0, zh-ong4 is 1 and g-uo2 is 2. The
// last line has too few fields and is skipped with a message.
const char* const kMonoSyll =
    "zhong1 zhong1 zh-ong1 2\n"
    "zhong4 zhong4 zh-ong4 2\n"
    "guo2 guo2 g-uo2 2\n"
    "bad line\n";
const char* const kWordPinyin = "center zhong1 zhong4\nland guo2\nlonely\n";
const char* const kSim = "g k 0.8\nzh z 0.9\n";

class ScoreOptimization : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        SO::ch_pinyin_rescore_map.clear();
        SO::ch_mono_list.clear();
        SO::ch_mono2idx_map.clear();
        SO::ch_word2monoidx_map.clear();
        SO::ch_mono_similarity_map.clear();
    }
};

// All phones start with the score 0.5, so a changed score shows the coefficient that was applied.
word_t word(const std::string& text, int tag, const std::vector<std::string>& phones) {
    word_t w;
    w.word = text;
    w.type = tag;
    pron_t p;
    for (const auto& n : phones) {
        phone_t ph;
        ph.name = n;
        ph.score = 0.5f;
        p.phones.push_back(ph);
    }
    w.prons.push_back(p);
    return w;
}

TEST_F(ScoreOptimization, LoadsTheFourTables) {
    log_capture log;
    ASSERT_TRUE(SO::init_res_ch(kRescore, kMonoSyll, kWordPinyin, kSim));
    EXPECT_FLOAT_EQ(SO::ch_pinyin_rescore_map.at("zhong1"), 1.2f);
    EXPECT_EQ(SO::ch_mono_list, (std::vector<std::string>{"zh-ong1", "zh-ong4", "g-uo2"}));
    // center has two syllables listed, zhong1 and zhong4, and so keeps the positions of both in
    // the phone list.
    EXPECT_EQ(SO::ch_word2monoidx_map.at("center"), (std::set<int>{0, 1}));
    EXPECT_EQ(SO::ch_word2monoidx_map.count("lonely"), 0u);
    EXPECT_TRUE(log.contains("init_res_ch failed,invalid mono2syll format: bad line"));
    EXPECT_TRUE(log.contains("init_res_ch failed,invalid word2pinyin format: lonely"));
    SO so;
    EXPECT_FLOAT_EQ(so.monocomp("g", "k"), 0.8f);
    EXPECT_FLOAT_EQ(so.monocomp("k", "g"), 0.0f);  // the reverse pair is not looked up
    // Equal phones score 1 without a table entry; a is in no similarity line.
    EXPECT_FLOAT_EQ(so.monocomp("a", "a"), 1.0f);
    EXPECT_FLOAT_EQ(so.monocomp("a", "b"), 0.0f);
    EXPECT_FLOAT_EQ(so.monocomp_fun()("zh", "z"), 0.9f);
}

TEST_F(ScoreOptimization, LoadFailuresAndSkippedLines) {
    struct load_case {
        const char* rescore;
        const char* sim;
        bool ok;
        const char* message;
    };
    // A bad coefficient line, or a syllable given twice, refuses the load, while a bad similarity
    // line is only skipped. The value -1e300 is finite as a double but beyond the range of a
    // float, so it is refused as well.
    const load_case cases[] = {
        {"zhong1 1.2\nzhong1 1.1\n", kSim, false, "init_res_ch read duplicate syll-rescore_coeff pair syll: zhong1"},
        {"zhong1 1.2 7\n", kSim, false, "init_res_ch failed,invalid format: zhong1 1.2 7"},
        // A coefficient that is not finite would turn every rescored phone score into NaN.
        {"zhong1 nan\n", kSim, false, "init_res_ch failed,invalid format: zhong1 nan"},
        {"guo2 0.5\nzhong1 1e999\n", kSim, false, "init_res_ch failed,invalid format: zhong1 1e999"},
        {"zhong1 -1e300\n", kSim, false, "init_res_ch failed,invalid format: zhong1 -1e300"},
        {kRescore, "g k high\ng q 0.5\n", true, "init_res_ch skip similarity line with a value that is not a number: g k high"},
        // The Chinese comparer's two-field form of the same resource leaves this table empty.
        {kRescore, "g k\nzh z\n", true, "no line of score_optimization.pinyin_monosim_dict_rid has three fields"},
    };
    for (const auto& c : cases) {
        log_capture log;
        EXPECT_EQ(SO::init_res_ch(c.rescore, kMonoSyll, kWordPinyin, c.sim), c.ok) << c.rescore << c.sim;
        EXPECT_TRUE(log.contains(c.message)) << log.all();
    }
    // This depends on the order of the cases: the last one has no usable similarity line and so
    // leaves the table empty, whereas the one before it loads g q.
    EXPECT_TRUE(SO::ch_mono_similarity_map.empty());
    log_capture log;
    // An empty text fails the load, unlike a text whose lines are all unusable, which loads with a
    // message.
    EXPECT_FALSE(SO::init_res_ch(kRescore, kMonoSyll, kWordPinyin, ""));
    EXPECT_TRUE(log.contains("init_res_ch failed ,input res data is null"));
}

TEST_F(ScoreOptimization, ASecondLoadReplacesTheTables) {
    ASSERT_TRUE(SO::init_res_ch(kRescore, kMonoSyll, kWordPinyin, kSim));
    ASSERT_TRUE(SO::init_res_ch("de5 1.0\n", "de5 de5 d-e5 2\n", "of de5\n", "d t 0.3\n"));
    EXPECT_EQ(SO::ch_pinyin_rescore_map.size(), 1u);
    EXPECT_EQ(SO::ch_mono_list, std::vector<std::string>{"d-e5"});
    EXPECT_EQ(SO::ch_word2monoidx_map.size(), 1u);
    EXPECT_EQ(SO::ch_mono_similarity_map.count("g"), 0u);
}

TEST_F(ScoreOptimization, PinyinModeRescoresMatchedSyllables) {
    ASSERT_TRUE(SO::init_res_ch(kRescore, kMonoSyll, kWordPinyin, kSim));
    SO so;
    std::vector<word_t> words{word("zhong1", 0, {"zh", "ong1"}), word("zhong1", 3, {"zh", "ong1"}),
                              word("de5", 0, {"d"})};
    std::vector<float> factors{7.0f};
    ASSERT_TRUE(so.process(words, 8, 1, factors));
    // 0.5 * 1.2 = 0.6, applied to both phones of the syllable. The second word has the same text
    // but type 3 and is not rescored; de5 has no coefficient and keeps its score.
    EXPECT_FLOAT_EQ(words[0].prons[0].phones[0].score, 0.6f);
    EXPECT_FLOAT_EQ(words[0].prons[0].phones[1].score, 0.6f);
    EXPECT_FLOAT_EQ(words[1].prons[0].phones[0].score, 0.5f);
    EXPECT_FLOAT_EQ(words[2].prons[0].phones[0].score, 0.5f);
    EXPECT_EQ(factors, std::vector<float>{7.0f});  // untouched
}

TEST_F(ScoreOptimization, ParagraphModeSimilarityFactors) {
    ASSERT_TRUE(SO::init_res_ch(kRescore, kMonoSyll, kWordPinyin, kSim));
    SO so;
    word_t no_phones = word("land", 3, {});
    word_t no_prons = word("land", 3, {});
    // no_phones still holds one pronunciation, with nothing in it, while this word holds none at
    // all. Both forms have to pass without a first phone to read.
    no_prons.prons.clear();
    std::vector<word_t> words{
        word("center", 3, {"zh", "ong4"}),  // equals a reference pronunciation, tone included: 1.0
        word("center", 3, {"zh", "ong3"}),  // same phones, other tone: 0.9
        word("land", 3, {"k", "uo2"}),      // (0.8 + 1) / 2 = 0.9
        word("land", 3, {"k", "a2"}),       // 0.8 / 2 = 0.4, below 0.5: kept
        word("unknown", 3, {"x"}),          // no pronunciation known: 1.0, kept
        word("land", 0, {"g", "uo2"}),      // not substituted: 1.0
        no_phones,                          // nothing recognised: 1.0, kept
        no_prons,
        // One of the reference's two phones: 1 / max(1, 2) = 0.5, the threshold itself,
        // which is close enough.
        word("land", 3, {"uo2"}),
    };
    std::vector<float> factors;
    ASSERT_TRUE(so.process(words, 4, 1, factors));
    // A word that is not close enough reports 1.0, not its low similarity: k a2 reaches only 0.4
    // and still gets 1.0. A factor of 1.0 alone therefore does not mean that the word matched; its
    // type has to be read too.
    const std::vector<float> expected{1.0f, 0.9f, 0.9f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f};
    ASSERT_EQ(factors.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(factors[i], expected[i], 1e-6) << i;
    // Type 3 becomes 0 when the similarity is at least 0.5, so the first three words and the last
    // change. The sixth was 0 from the start, and the others stay 3.
    const std::vector<int> tags{0, 0, 0, 3, 3, 0, 3, 3, 0};
    for (size_t i = 0; i < tags.size(); ++i) EXPECT_EQ(words[i].type, tags[i]) << i;
}

TEST_F(ScoreOptimization, EnglishAndUnsupportedModes) {
    SO so;
    std::vector<word_t> words{word("a", 3, {"ah"}), word("b", 0, {"b"})};
    std::vector<float> factors;
    // Language 0 needs no tables: the words get a factor of 1.0 whatever their type.
    ASSERT_TRUE(so.process(words, 4, 0, factors));
    EXPECT_EQ(factors, (std::vector<float>{1.0f, 1.0f}));
    // The error code outlasts a call, so it is reset here to make sure that 100108 comes from the
    // refused mode, and again at the end so that later tests do not see it.
    yk_asr_pronunciation_evaluate::set_error_code(0, true);
    log_capture log;
    EXPECT_FALSE(so.process(words, 3, 1, factors));
    EXPECT_EQ(yk_asr_pronunciation_evaluate::get_error_code(), 100108);
    EXPECT_TRUE(log.contains("function not support"));
    yk_asr_pronunciation_evaluate::set_error_code(0, true);
}

TEST_F(ScoreOptimization, ToneCheckTable) {
    SO so;
    struct tone_case {
        const char* a;
        const char* b;
        bool same;
    };
    // The tone 5 counts the same as no tone, so de5 agrees with de, while tone 1 against no tone
    // does not. Hyphens make no difference, as de and d-e show.
    const tone_case cases[] = {{"zh-ong1", "zh-ong1", true}, {"zh-ong1", "zh-ong4", false},
                               {"de", "d-e", true},          {"de5", "de", true},
                               {"zh-ong1", "zh-ong", false}, {"a2-b3", "a2-b1", true}};
    for (const auto& c : cases) EXPECT_EQ(so.pinyin_tone_check(c.a, c.b), c.same) << c.a << " " << c.b;
}

}  // namespace
