/*
 * Checks how phone sequences are regrouped into larger units by a dictionary whose lines hold a
 * syllable, its units, its phones and the number of phones in each unit. A typical test loads
 * small tables, builds words by hand, runs them through the converter, which changes them in
 * place, and reads back names, times and accuracies. The tables are static and shared by all
 * converters, so a load must come before the conversion that relies on it, and the fixture's
 * clearing keeps one test's lines from deciding another's result.
 */
#include "eval/pron_evaluate_mono_convert_ch.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"

namespace {

using yk_asr_pronunciation_evaluate::phone_t;
using yk_asr_pronunciation_evaluate::pron_evaluate_mono_convert_ch;
using yk_asr_pronunciation_evaluate::pron_t;
using yk_asr_pronunciation_evaluate::word_t;

// The tables are process-wide: every test starts and ends with them empty.
class MonoConvertCh : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        pron_evaluate_mono_convert_ch::ch_syll_mono_map.clear();
        pron_evaluate_mono_convert_ch::ch_pinyin_set.clear();
        pron_evaluate_mono_convert_ch::ch_word_sylls_set.clear();
    }
    // The default second text is one well-formed line, word x with syllable x1, for tests where
    // only the dictionary matters. x1 is a syllable of none of their dictionaries, so it cannot
    // pick a line by accident.
    static bool load(const std::string& dict, const std::string& word_pinyin = "x x1\n") {
        return pron_evaluate_mono_convert_ch::init(dict, word_pinyin);
    }
    pron_evaluate_mono_convert_ch conv;
};

// b and e are the begin and end times. A merged unit takes the begin of its first phone and the
// end of its last.
YK_ASR_PronEval_Phone ph(const std::string& name, int b, int e, float acc) {
    YK_ASR_PronEval_Phone p;
    p.phone = name;
    p.mbtm = b;
    p.metm = e;
    p.pron_accuracy = acc;
    return p;
}

YK_ASR_PronEval_Word result_word(const std::string& text, std::vector<YK_ASR_PronEval_Phone> phones) {
    YK_ASR_PronEval_Word w;
    w.word = text;
    w.phones = std::move(phones);
    return w;
}

// Names alone are compared here, so a test that cares about times or accuracies has to check them
// separately.
std::vector<std::string> names(const YK_ASR_PronEval_Word& w) {
    std::vector<std::string> out;
    for (const auto& p : w.phones) out.push_back(p.phone);
    return out;
}

TEST_F(MonoConvertCh, TwoPhonesMergeIntoOneSyllableWithMeanAccuracy) {
    ASSERT_TRUE(load("zhong1 zhong1 zh-ong1 2\n"));
    std::vector<YK_ASR_PronEval_Word> words{result_word("zhong1", {ph("zh", 0, 100, 0.8f), ph("ong1", 100, 300, 0.6f)})};
    EXPECT_TRUE(conv.process(words));
    ASSERT_EQ(words[0].phones.size(), 1u);
    EXPECT_EQ(words[0].phones[0].phone, "zhong1");
    EXPECT_EQ(words[0].phones[0].mbtm, 0);
    EXPECT_EQ(words[0].phones[0].metm, 300);
    // The mean is plain, not weighted by duration: (0.8 + 0.6) / 2 = 0.7, whereas weighting by the
    // lengths 100 and 200 would give about 0.67.
    EXPECT_FLOAT_EQ(words[0].phones[0].pron_accuracy, 0.7f);
}

TEST_F(MonoConvertCh, ChoosesTheLineByWordTextThenSkipsSingleUnitLines) {
    // Both lines have the phones zh-ong1, so the phones alone cannot decide between them. They
    // differ in the counts: 2 makes one unit of two phones, 1-1 makes two units of one phone each.
    ASSERT_TRUE(load("zhong1 zhong1 zh-ong1 2\nzhong1 zh-ong1 zh-ong1 1-1\n"));
    // A word not in the syllable set takes the two-unit line.
    std::vector<YK_ASR_PronEval_Word> words{
        result_word("zhong", {ph("zh", 0, 100, 0.8f), ph("ong1", 100, 300, 0.6f)}),
        result_word("zhong1", {ph("zh", 0, 100, 0.8f), ph("ong1", 100, 300, 0.6f)})};
    EXPECT_TRUE(conv.process(words));
    EXPECT_EQ(names(words[0]), (std::vector<std::string>{"zh", "ong1"}));
    // A unit of one phone keeps that phone's accuracy, so choosing the 1-1 line leaves the word
    // looking as it did before.
    EXPECT_FLOAT_EQ(words[0].phones[1].pron_accuracy, 0.6f);
    // The syllable's own text picks its own line: one unit.
    EXPECT_EQ(names(words[1]), std::vector<std::string>{"zhong1"});
}

// Units of unequal size: the second unit starts where the first one's phones end.
TEST_F(MonoConvertCh, UnitsOfSeveralPhonesTakeTheirOwnTimesAndAccuracies) {
    // The counts 2-1 hand out the three phones in order: gu takes g and u, a1 takes the third
    // phone.
    ASSERT_TRUE(load("gua1 gu-a1 g-u-a1 2-1\n"));
    std::vector<YK_ASR_PronEval_Word> words{
        result_word("gua1", {ph("g", 0, 50, 0.9f), ph("u", 50, 100, 0.4f), ph("a1", 100, 200, 0.8f)})};
    EXPECT_TRUE(conv.process(words));
    ASSERT_EQ(names(words[0]), (std::vector<std::string>{"gu", "a1"}));
    EXPECT_EQ(words[0].phones[0].mbtm, 0);
    EXPECT_EQ(words[0].phones[0].metm, 100);
    // Only the unit's own phones enter its mean: (0.9 + 0.4) / 2 = 0.65. Including a1 would give
    // 0.7.
    EXPECT_FLOAT_EQ(words[0].phones[0].pron_accuracy, 0.65f);
    EXPECT_EQ(words[0].phones[1].mbtm, 100);
    EXPECT_EQ(words[0].phones[1].metm, 200);
    EXPECT_FLOAT_EQ(words[0].phones[1].pron_accuracy, 0.8f);
}

TEST_F(MonoConvertCh, SecondPassUsesTheWordsSyllables) {
    // Two single-unit lines: the first pass chooses nothing for a word that is no syllable.
    ASSERT_TRUE(load("zhong1 zhong1 zh-ong1 2\nzhong4 zhong4 zh-ong1 2\n", "bell zhong4\n"));
    // Both dictionary lines fit these phones. The syllable zhong4 listed for bell settles the
    // choice, while other has no entry in the word list and so stays undecided.
    std::vector<YK_ASR_PronEval_Word> words{result_word("bell", {ph("zh", 0, 100, 0.8f), ph("ong1", 100, 300, 0.6f)}),
                                            result_word("other", {ph("zh", 0, 100, 0.8f), ph("ong1", 100, 300, 0.6f)})};
    EXPECT_TRUE(conv.process(words));
    EXPECT_EQ(names(words[0]), std::vector<std::string>{"zhong4"});
    // Without syllables of its own the word keeps its phones.
    EXPECT_EQ(names(words[1]), (std::vector<std::string>{"zh", "ong1"}));
}

// The call still returns true when no line has the phones, so a caller must look for an empty
// phone list to notice it. This differs from phones that fit several lines with no way to choose,
// which are kept.
TEST_F(MonoConvertCh, UnknownSequenceEmptiesThePhones) {
    ASSERT_TRUE(load("zhong1 zhong1 zh-ong1 2\n"));
    std::vector<YK_ASR_PronEval_Word> words{result_word("x", {ph("g", 0, 10, 1.0f), ph("uo2", 10, 20, 1.0f)})};
    EXPECT_TRUE(conv.process(words));
    EXPECT_TRUE(words[0].phones.empty());
}

TEST_F(MonoConvertCh, MarkedSyllablesConvertApartAndTakeTheLastTone) {
    ASSERT_TRUE(load("zhong1 zhong1 zh-ong1 2\nguo2 guo2 g-uo2 2\n"));
    // The markers cut the word into zh-ong1 and g-uo2, each looked up by itself; the dictionary
    // has no line for the four phones together.
    std::vector<YK_ASR_PronEval_Word> words{result_word(
        "zhongguo", {ph("#zhong1#", 0, 0, 0.0f), ph("zh", 0, 100, 0.8f), ph("ong1", 100, 300, 0.6f),
                     ph("#guo2#", 300, 300, 0.0f), ph("g", 300, 350, 1.0f), ph("uo2", 350, 500, 0.5f)})};
    EXPECT_TRUE(conv.process(words));
    // The first syllable is found as zhong1, then takes the tone 2 of the last one, guo2, and
    // becomes zhong2.
    ASSERT_EQ(names(words[0]), (std::vector<std::string>{"zhong2", "guo2"}));
    EXPECT_EQ(words[0].phones[0].metm, 300);
    // The marker's accuracy of 0 stays out of the mean: (0.8 + 0.6) / 2 = 0.7, not 1.4 / 3.
    EXPECT_FLOAT_EQ(words[0].phones[0].pron_accuracy, 0.7f);
    EXPECT_EQ(words[0].phones[1].mbtm, 300);
    EXPECT_EQ(words[0].phones[1].metm, 500);
    EXPECT_FLOAT_EQ(words[0].phones[1].pron_accuracy, 0.75f);
}

TEST_F(MonoConvertCh, HashNamesThatAreNoMarkersAreOrdinaryPhones) {
    // "#" and "#x" would lose characters they do not have if cut as markers.
    ASSERT_TRUE(load("h h #-x 2\n"));
    std::vector<YK_ASR_PronEval_Word> words{result_word("w", {ph("#", 0, 10, 0.2f), ph("x", 10, 20, 0.4f)}),
                                            result_word("h", {ph("#", 0, 10, 0.2f), ph("x", 10, 20, 0.4f)})};
    EXPECT_TRUE(conv.process(words));
    EXPECT_EQ(names(words[0]), std::vector<std::string>{"h"});
    EXPECT_EQ(names(words[1]), std::vector<std::string>{"h"});
    // The phone named # counts like any other: (0.2 + 0.4) / 2 = 0.3.
    EXPECT_FLOAT_EQ(words[1].phones[0].pron_accuracy, 0.3f);
}

// A good line comes first in each text, so these cases also show that one bad line is enough to
// refuse the whole dictionary.
TEST_F(MonoConvertCh, MalformedDictionaryLinesFailTheLoad) {
    struct bad_case {
        const char* line;
        const char* message;
    };
    // In order: an empty line, a missing count field, a zero count, a leading zero, a count that
    // is no number, two counts for the single unit zhong1, and counts that add up to 3 for two
    // phones.
    const bad_case cases[] = {
        {"", "pron_evaluate_mono_processor::init failed,invalid format: "},
        {"zhong1 zhong1 zh-ong1", "pron_evaluate_mono_processor::init failed,invalid format: zhong1 zhong1 zh-ong1"},
        {"zhong1 zhong1 zh-ong1 0", "pron_evaluate_mono_processor::init failed,invalid format: zhong1 zhong1 zh-ong1 0 : 0"},
        {"zhong1 zhong1 zh-ong1 02", "pron_evaluate_mono_processor::init failed,invalid format: zhong1 zhong1 zh-ong1 02 : 02"},
        {"zhong1 zhong1 zh-ong1 x", "pron_evaluate_mono_processor::init failed,invalid format: zhong1 zhong1 zh-ong1 x : x"},
        {"zhong1 zhong1 zh-ong1 1-1", "pron_evaluate_mono_processor::init failed,invalid format: zhong1 zhong1 zh-ong1 1-1 : 2 2"},
        {"zhong1 zh-ong1 zh-ong1 1-2", "pron_evaluate_mono_processor::init failed,invalid format: zhong1 zh-ong1 zh-ong1 1-2"},
    };
    for (const auto& c : cases) {
        // The capture is made anew for each case, so a message logged for an earlier line cannot
        // satisfy this check.
        log_capture log;
        EXPECT_FALSE(load(std::string("guo2 guo2 g-uo2 2\n") + c.line + "\n")) << c.line;
        EXPECT_TRUE(log.contains(3, c.message)) << c.line << "\n" << log.all();
    }
}

TEST_F(MonoConvertCh, EmptyTextsFailAndASecondLoadReplacesTheTables) {
    log_capture log;
    EXPECT_FALSE(pron_evaluate_mono_convert_ch::init("", "a b\n"));
    EXPECT_TRUE(log.contains(3, "pron_evaluate_mono_convert_ch::init failed ,input res data is null"));
    ASSERT_TRUE(load("zhong1 zhong1 zh-ong1 2\n", "bell zhong1\n"));
    // The second load shares no entry with the first, so anything left of zhong1 or bell would
    // mean that the tables were merged instead of replaced.
    ASSERT_TRUE(load("guo2 guo2 g-uo2 2\n", "land guo2\n"));
    EXPECT_EQ(pron_evaluate_mono_convert_ch::ch_syll_mono_map.count("zhong1"), 0u);
    EXPECT_EQ(pron_evaluate_mono_convert_ch::ch_pinyin_set.count("zhong1"), 0u);
    EXPECT_EQ(pron_evaluate_mono_convert_ch::ch_word_sylls_set.count("bell"), 0u);
    EXPECT_EQ(pron_evaluate_mono_convert_ch::ch_syll_mono_map.count("guo2"), 1u);
    // A bad word-to-pinyin line is skipped.
    ASSERT_TRUE(load("guo2 guo2 g-uo2 2\n", "lonely\nland guo2\n"));
    // Only land remains, as lonely names no syllable. A bad line in this text costs just itself,
    // unlike one in the dictionary.
    EXPECT_EQ(pron_evaluate_mono_convert_ch::ch_word_sylls_set.size(), 1u);
}

word_t pron_word(const std::string& text, const std::vector<std::string>& phone_names) {
    word_t w;
    w.word = text;
    pron_t p;
    int frame = 0;
    for (const auto& n : phone_names) {
        phone_t ph;
        ph.name = n;
        ph.begin_frame = frame;
        // The addition happens before the assignment, so the end is the advanced frame and the
        // next phone begins there: the first phone gets 0 to 10, the second 10 to 20.
        ph.end_frame = frame += 10;
        p.phones.push_back(ph);
    }
    w.prons.push_back(p);
    return w;
}

TEST_F(MonoConvertCh, PronunciationsAreRenamedOrTurnedIntoSyllables) {
    ASSERT_TRUE(load("zhong1 zhong1 zh-ong1 2\nzhong1 zh-ong1 zh-ong1 1-1\nx x ab 1\n"));
    std::vector<word_t> words{pron_word("zhong1", {"zh", "ong1"}), pron_word("w", {"q"})};
    EXPECT_TRUE(conv.process(words));
    ASSERT_EQ(words[0].prons[0].phones.size(), 1u);
    EXPECT_EQ(words[0].prons[0].phones[0].name, "zhong1");
    // Here the phones are renamed and the surplus dropped, without merging times: the unit ends at
    // 10, although ong1 ran to 20.
    EXPECT_EQ(words[0].prons[0].phones[0].end_frame, 10);  // times of the first phones stay
    EXPECT_TRUE(words[1].prons[0].phones.empty());

    // The word zhong is no syllable of the dictionary, yet its phones become zhong1, the syllable
    // in the line's first field. Phones that are not found are kept here, while process empties
    // them.
    std::vector<word_t> sylls{pron_word("zhong", {"zh", "ong1"}), pron_word("w", {"q"})};
    EXPECT_TRUE(conv.process2syll(sylls));
    ASSERT_EQ(sylls[0].prons[0].phones.size(), 1u);
    EXPECT_EQ(sylls[0].prons[0].phones[0].name, "zhong1");
    EXPECT_EQ(sylls[0].prons[0].phones[0].begin_frame, 0);
    EXPECT_EQ(sylls[1].prons[0].phones.size(), 1u);  // unknown sequence kept

    // Phones a and b spell the key "ab" of a one-phone line: the counts do not fit.
    std::vector<word_t> split_key{pron_word("x", {"a", "b"})};
    log_capture log;
    // A count that does not fit is an error and returns false, whereas phones that are not found,
    // like q above, still return true.
    EXPECT_FALSE(conv.process(split_key));
    EXPECT_TRUE(log.contains(3, "pron_evaluate_mono_processor::process failed, mono num:2 not equal with match mono num:1"));
}

// The digit of the last phone replaces the one before it, so guo3 turns zhong1 into zhong3. A
// final 5 is not passed on, and zhong1 stays beside de5. No tables are needed for this.
TEST_F(MonoConvertCh, UnifyTonesOnlyWithAToneOnTheLastPhone) {
    YK_ASR_PronEval_Word w = result_word("w", {ph("zhong1", 0, 1, 1), ph("guo3", 1, 2, 1)});
    conv.unify_tones(w);
    EXPECT_EQ(names(w), (std::vector<std::string>{"zhong3", "guo3"}));
    YK_ASR_PronEval_Word neutral = result_word("w", {ph("zhong1", 0, 1, 1), ph("de5", 1, 2, 1)});
    conv.unify_tones(neutral);
    EXPECT_EQ(names(neutral), (std::vector<std::string>{"zhong1", "de5"}));
}

}  // namespace
