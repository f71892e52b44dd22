/*
 * Checks the stress dictionary on small inline texts: how lines are parsed, how stress marks
 * become phone positions, and how the loaded tables then change recognition results. A load fills
 * static tables for words and consonants, and the lookups, merging and flag moves read them, so
 * each test loads its own text first and the fixture empties the tables around it. A stress
 * position is the index of the phone that carries the stress, stored on the vowel, or -1 for none.
 * Expected values are written out by hand in case tables, and rejected input is checked through
 * the captured log and the error code.
 */
#include "eval/modes/pron_evaluate_stress_dict.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/logger.h"
#include "eval/error_code.h"
#include "tests/support/log_capture.h"

namespace {

using yk_asr_pronunciation_evaluate::pron_evaluate_stress_dict;
using SD = pron_evaluate_stress_dict;

// Four usable entries, a comment and a line with one field. The tests expect a set of size 4 and a
// log line that names bad.
const std::string kConsonants = "c c\nt t\ns s\nk k\n;; comment\nbad\n";

// The dictionary tables are static and outlive a test, so they are emptied before and after each
// one; otherwise words of one test would be found by the next.
class StressDict : public ::testing::Test {
protected:
    void SetUp() override {
        clear();
        // The level is saved before it is lowered, so TearDown can restore it. Tests look for
        // lines logged at level 0, hence the 0 below.
        m_level = yk_corvath_logger::logger::instance()->get_logger_leve();
        yk_corvath_logger::logger::instance()->set_logger_leve(0);
    }
    void TearDown() override {
        clear();
        yk_corvath_logger::logger::instance()->set_logger_leve(m_level);
    }
    static void clear() {
        SD::word_stress_map.clear();
        SD::us_consonant_set.clear();
        SD::yk_consonant_set.clear();
    }
    // Stress positions of one pronunciation, phone by phone; pron counts from 0 in the order in
    // which the word's lines were loaded.
    static std::vector<int> positions(const std::string& word, size_t pron = 0) {
        std::vector<int> out;
        const auto entry = SD::word_stress_map.at(word);
        for (const auto& m : entry.prons.at(pron).monos) out.push_back(m.stress_pos);
        return out;
    }
    int m_level = 1;
    SD dict;
};

TEST_F(StressDict, StressPositionsFromMarksTable) {
    // An empty dictionary text still loads with result 1; only the consonant set matters here.
    ASSERT_EQ(SD::init_str("", kConsonants), 1);
    struct mark_case {
        std::vector<std::string> phones;
        std::vector<int> expected;
    };
    // In the last row 'a at 0 points to itself and plain a finds nothing remembered. Then 't
    // stores index 2, but the final 'a carries its own mark, so it gets 4 and not 2.
    const mark_case cases[] = {
        {{"c", "'a", "t"}, {-1, 1, -1}},
        {{"'t", "a"}, {-1, 0}},                  // the onset consonant carries the stress
        {{"'s", "t", "a"}, {-1, -1, 0}},         // an unmarked consonant keeps the remembered index
        {{"c", "\xCB\x8C" "a", "t"}, {-1, -1, -1}},  // secondary stress counts as unmarked
        {{"a1", "'t1", "a"}, {-1, -1, 1}},       // '1' characters are ignored
        {{"'a", "a", "'t", "t", "'a"}, {0, -1, -1, -1, 4}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> phones = c.phones;
        // The 99 must be gone afterwards, which shows that old content of the output is replaced
        // and not added to.
        std::vector<int> pos{99};
        EXPECT_EQ(SD::merge_vowel(phones, pos, SD::us_consonant_set), 0);
        EXPECT_EQ(pos, c.expected) << c.phones.size();
        // The phones keep their marks and digits; the stripping needed for the consonant lookup
        // must not reach the caller's list.
        EXPECT_EQ(phones, c.phones);
    }
}

TEST_F(StressDict, CoarsePhonePositionsFromFinePhonesTable) {
    ASSERT_EQ(SD::init_str("", kConsonants), 1);
    // Fine phones are joined until they spell each coarse phone in turn. A result of 1 means the
    // spelling failed, and expected then holds the positions found before that point, as with {-1}
    // for ca when t has no fine phone left.
    struct patch_case {
        std::vector<std::string> fine, coarse;
        int result;
        std::vector<int> expected;
    };
    // In the third row 's is a whole coarse phone without a vowel, so its mark stays pending at
    // coarse index 0. The next unit ta holds the vowel and gets 0, an index into the coarse list,
    // not the fine one.
    const patch_case cases[] = {
        {{"'t", "a"}, {"'ta"}, 0, {0}},                       // marked consonant then vowel: stressed
        {{"c", "'a", "t"}, {"c'a", "t"}, 0, {0, -1}},
        {{"'s", "t", "a"}, {"'s", "ta"}, 0, {-1, 0}},         // pending, then a plain unit points back
        {{"a", "t"}, {"a", "t"}, 0, {-1, -1}},
        {{"c", "a"}, {"ca", "t"}, 1, {-1}},                   // "t" is not spelled
        {{"c", "o"}, {"ca"}, 1, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> fine = c.fine, coarse = c.coarse;
        std::vector<int> pos;
        EXPECT_EQ(SD::patch_get_gb_mono_type(fine, coarse, pos), c.result) << c.coarse[0];
        EXPECT_EQ(pos, c.expected) << c.coarse[0];
    }
}

TEST_F(StressDict, LoadsBothFormsAndRejectsLinesThatDoNotFit) {
    log_capture log;
    // Three fields are word, recogniser phones and international phones. Five fields carry the
    // fine phones third, then the recogniser and international phones. Only cat (twice), ta and
    // sta are stored. The count of 8 expected at the end is those four plus the four, fine, left
    // and long lines; "two fields" is too short to count.
    const std::string text =
        ";; a comment\n"
        "  cat c-a-t c-'a-t  \n"
        "cat k-a-t k-a-'t\n"
        "ta t-a1 't-a\n"
        "sta x 's-t-a s-ta 's-ta\n"
        "\n"
        "two fields\n"
        "four a b c\n"
        "fine x c-'a-t ka-t c'o-t\n"
        "left x c-'a-t-s k-t c'a-t\n"
        "long a-b-c 'a-b\n";
    ASSERT_EQ(SD::init_str(text, kConsonants), 1);
    EXPECT_EQ(SD::us_consonant_set.size(), 4u);
    EXPECT_EQ(SD::yk_consonant_set.size(), 4u);
    EXPECT_TRUE(log.contains(3, "invalid entry: bad"));
    EXPECT_TRUE(log.contains(1, "stress load consonant size: 4"));

    // Three words from four stored lines, since both cat lines share one entry.
    ASSERT_EQ(SD::word_stress_map.size(), 3u) << log.all();
    EXPECT_EQ(positions("cat"), (std::vector<int>{-1, 1, -1}));
    EXPECT_EQ(positions("cat", 1), (std::vector<int>{-1, -1, -1}));  // 't: a marked coda passes to no vowel
    EXPECT_EQ(SD::word_stress_map.at("cat").prons[0].key, "cat");
    EXPECT_EQ(SD::word_stress_map.at("cat").prons[0].monos[1].us_mono, "'a");
    // '1' is removed from recogniser phones but kept in the key.
    EXPECT_EQ(SD::word_stress_map.at("ta").prons[0].monos[1].yk_mono, "a");
    EXPECT_EQ(SD::word_stress_map.at("ta").prons[0].key, "ta1");
    EXPECT_EQ(positions("ta"), (std::vector<int>{-1, 0}));
    // The fine phones 's t a spell 's and ta, so the mark on the onset reaches the second coarse
    // phone as index 0.
    EXPECT_EQ(positions("sta"), (std::vector<int>{-1, 0}));
    EXPECT_EQ(SD::word_stress_map.at("sta").prons[0].monos[1].us_mono, "ta");

    EXPECT_TRUE(log.contains(3, "found invalid entity: two fields"));
    EXPECT_TRUE(log.contains(3, "found invalid entity: four a b c"));
    EXPECT_TRUE(log.contains(3, "fine mono list does not spell us mono list: fine x c-'a-t ka-t c'o-t"));
    // Fine phones left over after the last coarse phone do not spell it either.
    EXPECT_TRUE(log.contains(3, "fine mono list does not spell us mono list: left x c-'a-t-s k-t c'a-t"));
    EXPECT_TRUE(log.contains(3, "yk mono list size does not match us mono list: long a-b-c 'a-b"));
    // The size mismatch also logs the phones of both lists: c is the third recogniser phone, 'a
    // the first of only two international ones.
    EXPECT_TRUE(log.contains(3, "yk_mono_list: c"));
    EXPECT_TRUE(log.contains(3, "us_mono_list: 'a"));
    // Every line of three or more fields counts, stored or not.
    EXPECT_TRUE(log.contains(0, "load stress file done. load item size: 8")) << log.all();
}

TEST_F(StressDict, UnreadableStreamsFailWithTheirCodes) {
    std::istringstream dict("cat c-a-t c-'a-t\n"), cons(kConsonants);
    // A stream that has already failed stands for a file that could not be opened.
    std::istringstream bad;
    bad.setstate(std::ios::failbit);
    log_capture log;
    // The error code outlasts a call, so it is reset first; the codes read below then come from
    // the calls in this test.
    yk_asr_pronunciation_evaluate::set_error_code(0, true);
    EXPECT_EQ(SD::init(dict, bad), 0);
    EXPECT_EQ(yk_asr_pronunciation_evaluate::get_error_code(), 100104);
    EXPECT_TRUE(log.contains(3, "init failed, read consonant mono stream failed"));
    // Consonants are read before words, so a failure there leaves the good dictionary stream
    // unused.
    EXPECT_TRUE(SD::word_stress_map.empty());

    std::istringstream bad_dict;
    bad_dict.setstate(std::ios::failbit);
    // cons can still be read here because the first call was given bad in its place.
    EXPECT_EQ(SD::init(bad_dict, cons), 0);
    EXPECT_EQ(yk_asr_pronunciation_evaluate::get_error_code(), 100101);
    EXPECT_TRUE(log.contains(3, "init read stress dict stream failed"));
    EXPECT_EQ(SD::us_consonant_set.size(), 4u);  // the consonants stay loaded

    // A null output list is refused with result 1 and its own error code. An unknown word, by
    // contrast, gives 0 and an empty list, as a later test shows.
    EXPECT_EQ(SD().get_mono("cat", nullptr), 1);
    EXPECT_EQ(yk_asr_pronunciation_evaluate::get_error_code(), 100011);
    // Leaves no error code behind for the tests that follow in this process.
    yk_asr_pronunciation_evaluate::set_error_code(0, true);
}

TEST_F(StressDict, ASecondLoadReplacesTheTables) {
    ASSERT_EQ(SD::init_str("cat c-a-t c-'a-t\n", kConsonants), 1);
    // The second load shares neither word nor consonant with the first, so anything left over from
    // the first would show in the checks below.
    ASSERT_EQ(SD::init_str("dog d-o-g d-'o-g\n", "d d\n"), 1);
    EXPECT_EQ(SD::word_stress_map.count("cat"), 0u);
    EXPECT_EQ(SD::word_stress_map.at("dog").prons.size(), 1u);
    EXPECT_EQ(SD::us_consonant_set, std::set<std::string>{"d"});
    // uninit empties the words only; the consonant d from the second load is still there
    // afterwards.
    EXPECT_EQ(SD::uninit(), 1);
    EXPECT_TRUE(SD::word_stress_map.empty());
    EXPECT_EQ(SD::us_consonant_set.size(), 1u);
}

// The rphone is the name with an r in front, so after a merge it shows which input phone an output
// element was built on.
YK_ASR_PronEval_Phone ph(const std::string& name, int b, int e, float acc, bool detected = false) {
    YK_ASR_PronEval_Phone p;
    p.phone = name;
    p.rphone = "r" + name;
    p.mbtm = b;
    p.metm = e;
    p.pron_accuracy = acc;
    p.stress_detected = detected;
    return p;
}

TEST_F(StressDict, MergeVowelGroupsRecognisedPhonesIntoDictionaryPhones) {
    // The words are chosen by their keys: w joins to abc, v has more phones than the recogniser
    // will give, and the keeps a 1 that recognised phones lack.
    ASSERT_EQ(SD::init_str("w ab-c 'x-t\nv a-b-c a-b-t\nthe d1h-a d-'a\n", kConsonants), 1);
    std::vector<YK_ASR_PronEval_Phone> phones{ph("a", 0, 100, 0.8f), ph("b", 100, 200, 0.6f, true),
                                              ph("c", 200, 300, 0.5f)};
    // Recognised phones are joined until they spell ab, then c. The merged phone spans 0 to 200,
    // takes the mean accuracy (0.8 + 0.6) / 2 = 0.7, and counts as detected because one of its
    // parts was.
    EXPECT_EQ(SD::merge_vowel("w", phones), 0);
    ASSERT_EQ(phones.size(), 2u);
    EXPECT_EQ(phones[0].phone, "ab");
    EXPECT_EQ(phones[0].mbtm, 0);
    EXPECT_EQ(phones[0].metm, 200);
    EXPECT_FLOAT_EQ(phones[0].pron_accuracy, 0.7f);
    EXPECT_TRUE(phones[0].stress_detected);
    EXPECT_EQ(phones[0].rphone, "ra");  // other fields stay those of the phone at that index
    EXPECT_EQ(phones[1].phone, "c");
    // The second output phone is c but sits at index 1, where b was, so it keeps rb.
    EXPECT_EQ(phones[1].rphone, "rb");

    // Input that cannot be grouped to spell the dictionary phones gives 1 and is left as it was.
    // The row for v spells the key in full and still fails, because one phone cannot be split into
    // three.
    struct unchanged_case {
        const char* word;
        std::vector<YK_ASR_PronEval_Phone> phones;
    };
    const unchanged_case cases[] = {
        {"w", {ph("a", 0, 1, 1), ph("bc", 1, 2, 1)}},  // "bc" straddles "ab" and "c"
        {"v", {ph("abc", 0, 1, 1)}},                   // more dictionary phones than recognised
        {"the", {ph("dh", 0, 1, 1), ph("a", 1, 2, 1)}},  // key "d1ha" not spelled
        {"w", {ph("x", 0, 1, 1)}},
        {"none", {ph("a", 0, 1, 1)}},
    };
    for (const auto& c : cases) {
        std::vector<YK_ASR_PronEval_Phone> copy = c.phones;
        EXPECT_EQ(SD::merge_vowel(c.word, copy), 1) << c.word;
        // Compares whole phones, so a merge that gave up halfway with some fields already changed
        // would fail.
        EXPECT_EQ(copy, c.phones) << c.word;
    }
}

// Builds a word whose phones all start with stress set, so a cleared flag in the result must have
// been cleared by the code under test. detected needs one entry per phone, as it is indexed
// without a check.
YK_ASR_PronEval_Word result_word(const std::string& text, const std::vector<std::string>& phones,
                                 const std::vector<bool>& detected) {
    YK_ASR_PronEval_Word w;
    w.word = text;
    for (size_t i = 0; i < phones.size(); ++i) {
        auto p = ph(phones[i], 0, 0, 1, detected[i]);
        p.stress = true;
        w.phones.push_back(p);
    }
    return w;
}

std::vector<int> flags(const YK_ASR_PronEval_Word& w) {
    std::vector<int> out;  // stress * 2 + detected
    for (const auto& p : w.phones) out.push_back((p.stress ? 2 : 0) + (p.stress_detected ? 1 : 0));
    return out;
}

TEST_F(StressDict, StressFlagsMoveToTheDictionaryPositions) {
    ASSERT_EQ(SD::init_str("cat c-a-t c-'a-t\ncat k-a-t k-a-t\nta t-a 't-a\n", kConsonants), 1);
    struct flag_case {
        const char* word;
        std::vector<std::string> phones;
        std::vector<bool> detected;
        std::vector<int> expected;
    };
    // For ta the dictionary marks the consonant, so the vowel at 1 points to 0. Detection on the
    // vowel gives phone 0 both flags, 2 + 1 = 3. Detection on t alone is dropped: phone 0 gets the
    // dictionary stress only, 2, and the vowel ends at 0.
    const flag_case cases[] = {
        {"cat", {"c", "a", "t"}, {false, true, false}, {0, 3, 0}},
        {"cat", {"c", "a", "t"}, {true, false, true}, {0, 2, 0}},
        {"cat", {"k", "a", "t"}, {true, true, true}, {0, 0, 0}},  // second pronunciation: no stress
        {"ta", {"t", "a"}, {false, true}, {3, 0}},                 // the vowel's detection moves to t
        {"ta", {"t", "a"}, {true, false}, {2, 0}},
        {"cat", {"c", "a"}, {true, true}, {0, 0}},                 // no pronunciation of that length
        {"Cat", {"c", "a", "t"}, {true, true, true}, {0, 0, 0}},   // no case folding
    };
    for (const auto& c : cases) {
        YK_ASR_PronEval_Word w = result_word(c.word, c.phones, c.detected);
        // The result is 0 for every row, also when no pronunciation fits; that outcome shows only
        // in the cleared flags.
        EXPECT_EQ(dict.check_stress_pos_match(w), 0);
        EXPECT_EQ(flags(w), c.expected) << c.word << " " << c.phones[0];
    }
}

TEST_F(StressDict, InternationalPhonesAndRecogniserPhones) {
    ASSERT_EQ(SD::init_str("cat c-a-t c-'a-t\ncat k-a-t k-a-t\n", kConsonants), 1);
    YK_ASR_PronEval_Word w = result_word("cat", {"k", "a", "t"}, {false, false, false});
    EXPECT_EQ(dict.to_international(w), 0);
    ASSERT_EQ(w.phones.size(), 3u);
    // The phones k a t select the second pronunciation, which has no marks; the word alone would
    // not tell the two apart.
    EXPECT_EQ(w.phones[0].phone, "k");
    YK_ASR_PronEval_Word c = result_word("cat", {"c", "a", "t"}, {false, false, false});
    dict.to_international(c);
    EXPECT_EQ(c.phones[1].phone, "'a");
    YK_ASR_PronEval_Word unknown = result_word("dog", {"d"}, {false});
    dict.to_international(unknown);
    // A word or phone sequence the dictionary lacks loses all its phones, so callers must expect
    // an empty list although the call does not fail.
    EXPECT_TRUE(unknown.phones.empty());
    YK_ASR_PronEval_Word other = result_word("cat", {"c", "o", "t"}, {false, false, false});
    dict.to_international(other);
    EXPECT_TRUE(other.phones.empty());

    // The old entry must vanish, which shows that get_mono replaces the caller's list.
    std::vector<std::vector<std::string>> monos{{"old"}};
    // get_mono also prints each pronunciation to standard output, one line each with phone and
    // stress position, so the output is captured to be compared.
    testing::internal::CaptureStdout();
    EXPECT_EQ(dict.get_mono("cat", &monos), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " [c -1] [a 1] [t -1]\n [k -1] [a -1] [t -1]\n");
    EXPECT_EQ(monos, (std::vector<std::vector<std::string>>{{"c", "a", "t"}, {"k", "a", "t"}}));
    EXPECT_EQ(dict.get_mono("dog", &monos), 0);
    EXPECT_TRUE(monos.empty());
    std::string text = "MiXed";
    EXPECT_EQ(dict.ToLower(text), 0);
    EXPECT_EQ(text, "mixed");
}

}  // namespace
