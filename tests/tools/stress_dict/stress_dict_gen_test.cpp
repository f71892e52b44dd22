#include "stress_dict_gen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/logger.h"
#include "eval/modes/pron_evaluate_stress_dict.h"
#include "tests/support/debian_data.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"

namespace {

using yk_asr_pronunciation_evaluate::pron_evaluate_stress_dict;
using yk_stress_dict_gen::festival_lexicon;
using yk_stress_dict_gen::stress_source;

// The stress positions the evaluator's loader derives for the first pronunciation of `word`.
std::vector<int> positions(const std::string& word) {
    std::vector<int> out;
    const auto found = pron_evaluate_stress_dict::word_stress_map.find(word);
    if (found == pron_evaluate_stress_dict::word_stress_map.end() || found->second.prons.empty()) return out;
    for (const auto& m : found->second.prons[0].monos) out.push_back(m.stress_pos);
    return out;
}

// Festival's CMU lexicon of festlex-cmu, read once.
const festival_lexicon& real_lexicon() {
    static const std::unique_ptr<festival_lexicon> lexicon = [] {
        auto l = std::make_unique<festival_lexicon>();
        std::ifstream in(yk_test::kFestlexCmu);
        std::string error;
        if (!l->load(in, error)) ADD_FAILURE() << error;
        return l;
    }();
    return *lexicon;
}

class StressDictGen : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        pron_evaluate_stress_dict::word_stress_map.clear();
        pron_evaluate_stress_dict::us_consonant_set.clear();
        pron_evaluate_stress_dict::yk_consonant_set.clear();
    }
    static std::string consonants() {
        std::ostringstream out;
        yk_stress_dict_gen::write_consonants(out);
        return out.str();
    }
};

TEST_F(StressDictGen, LineTable) {
    struct line_case {
        const char* line;
        bool ok;
        const char* out;  // or the error
    };
    const line_case cases[] = {
        {"about AH0 B AW1 T", true, "about ah-b-aw-t \xC9\x99-b-'a\xCA\x8A-t"},
        {"greenhouse G R IY1 N HH AW2 S", true,
         "greenhouse g-r-iy-n-hh-aw-s \xC9\xA1-\xC9\xB9-'i-n-h-\xCB\x8C" "a\xCA\x8A-s"},
        {"abacus AE B AH K AH S", true, "abacus ae-b-ah-k-ah-s \xC3\xA6-b-\xCA\x8C-k-\xCA\x8C-s"},
        {"a(2) EY", true, "a ey e\xC9\xAA"},
        {"'bout B AW T", true, "'bout b-aw-t b-a\xCA\x8A-t"},
        {"butter B AH1 T ER0 # comment", true, "butter b-ah-t-er b-'\xCA\x8C-t-\xC9\x9A"},
        {";;; comment", true, ""},
        {"", true, ""},
        {"lonely", false, "no phone"},
        {"odd AA QQ", false, "unknown phone QQ"},
    };
    for (const auto& c : cases) {
        std::string out, error;
        EXPECT_EQ(yk_stress_dict_gen::convert_line(c.line, out, error), c.ok) << c.line;
        EXPECT_EQ(c.ok ? out : error, c.out) << c.line;
    }
}

TEST_F(StressDictGen, StressDigitsBecomeStressPositions) {
    std::string about, error;
    ASSERT_TRUE(yk_stress_dict_gen::convert_line("about AH0 B AW1 T", about, error));
    ASSERT_EQ(pron_evaluate_stress_dict::init_str(about + "\n", consonants()), 1);
    std::vector<int> pos;
    for (const auto& m : pron_evaluate_stress_dict::word_stress_map.at("about").prons[0].monos)
        pos.push_back(m.stress_pos);
    EXPECT_EQ(pos, (std::vector<int>{-1, -1, 2, -1}));
    EXPECT_EQ(pron_evaluate_stress_dict::us_consonant_set.size(), 24u);
}

// Pronunciations of cmudict-en-us.dict (which has no digits) with the stress of
// festlex-cmu, checked by hand against an English dictionary.
TEST_F(StressDictGen, RealLexiconStressTable) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kFestlexCmu));
    ASSERT_GT(real_lexicon().size(), 100000u);
    struct line_case {
        const char* line;
        const char* out;
        std::vector<int> positions;  // of the loaded first pronunciation
    };
    const line_case cases[] = {
        // a-BOUT: the second vowel.
        {"about AH B AW T", "about ah-b-aw-t \xC9\x99-b-'a\xCA\x8A-t", {-1, -1, 2, -1}},
        // TA-ble: the first vowel, the second reduced.
        {"table T EY B AH L", "table t-ey-b-ah-l t-'e\xC9\xAA-b-\xC9\x99-l", {-1, 1, -1, -1, -1}},
        // un-der-STAND: primary on the third syllable, secondary on the first (no position).
        {"understand AH N D ER S T AE N D",
         "understand ah-n-d-er-s-t-ae-n-d \xCB\x8C\xCA\x8C-n-d-\xC9\x9A-s-t-'\xC3\xA6-n-d",
         {-1, -1, -1, -1, -1, -1, 6, -1, -1}},
        // ba-NA-na.
        {"banana B AH N AE N AH", "banana b-ah-n-ae-n-ah b-\xC9\x99-n-'\xC3\xA6-n-\xC9\x99", {-1, -1, -1, 3, -1, -1}},
        // com-PU-ter.
        {"computer K AH M P Y UW T ER", "computer k-ah-m-p-y-uw-t-er k-\xC9\x99-m-p-j-'u-t-\xC9\x9A",
         {-1, -1, -1, -1, -1, 5, -1, -1}},
        // The article "a" is unstressed.
        {"a AH", "a ah \xC9\x99", {-1}},
    };
    for (const auto& c : cases) {
        clear();
        std::string out, error;
        ASSERT_TRUE(yk_stress_dict_gen::convert_line(c.line, &real_lexicon(), out, error)) << c.line << error;
        EXPECT_EQ(out, c.out) << c.line;
        ASSERT_EQ(pron_evaluate_stress_dict::init_str(out + "\n", consonants()), 1);
        EXPECT_EQ(positions(out.substr(0, out.find(' '))), c.positions) << c.line;
    }
}

TEST_F(StressDictGen, LexiconMatchingRules) {
    // Stress per syllable as festival writes it; "Rhone" is written capitalised.
    const std::string text =
        "MNCL\n"
        "(\"tomato\" nil (((t ax) 0) ((m ey) 1) ((t ow) 1)))\n"
        "(\"record\" n (((r eh) 1) ((k er d) 0)))\n"
        "(\"record\" v (((r ax) 0) ((k ao r d) 1)))\n"
        "(\"permit\" n (((p er) 1) ((m ih t) 0)))\n"
        "(\"permit\" v (((p er) 0) ((m ih t) 1)))\n"
        "(\"Rhone\" nil (((r ow n) 1)))\n"
        "(\"about\" nil (((ax) 0) ((b aw t) 1)))\n";
    festival_lexicon lexicon;
    std::istringstream in(text);
    std::string error;
    ASSERT_TRUE(lexicon.load(in, error)) << error;
    EXPECT_EQ(lexicon.size(), 7u);
    struct rule_case {
        const char* line;
        stress_source source;
        const char* out;
    };
    const rule_case cases[] = {
        // The last stressed syllable is primary, earlier ones secondary.
        {"tomato T AH M EY T OW", stress_source::exact,
         "tomato t-ah-m-ey-t-ow t-\xC9\x99-m-\xCB\x8C" "e\xC9\xAA-t-'o\xCA\x8A"},
        // Another vowel, as many vowels as the one entry.
        {"tomato(2) T AH M AA T OW", stress_source::vowels,
         "tomato t-ah-m-aa-t-ow t-\xC9\x99-m-\xCB\x8C\xC9\x91-t-'o\xCA\x8A"},
        {"record R EH K ER D", stress_source::exact, "record r-eh-k-er-d \xC9\xB9-'\xC9\x9B-k-\xC9\x9A-d"},
        // Two entries of two vowels that disagree: no mark.
        {"record(3) R IH K AO R D", stress_source::none, "record r-ih-k-ao-r-d \xC9\xB9-\xC9\xAA-k-\xC9\x94-\xC9\xB9-d"},
        // Same phones, two entries: the first in file order.
        {"permit P ER M IH T", stress_source::exact, "permit p-er-m-ih-t p-'\xC9\x9D-m-\xC9\xAA-t"},
        {"rhone R OW N", stress_source::exact, "rhone r-ow-n \xC9\xB9-'o\xCA\x8A-n"},
        // No entry: the part before the apostrophe.
        {"rhone's R OW N Z", stress_source::vowels, "rhone's r-ow-n-z \xC9\xB9-'o\xCA\x8A-n-z"},
        {"tomatoes T AH M EY T OW Z", stress_source::none,
         "tomatoes t-ah-m-ey-t-ow-z t-\xCA\x8C-m-e\xC9\xAA-t-o\xCA\x8A-z"},
        // The dictionary's own digits win over the lexicon.
        {"about AH1 B AW0 T", stress_source::dictionary, "about ah-b-aw-t '\xCA\x8C-b-a\xCA\x8A-t"},
    };
    for (const auto& c : cases) {
        std::string out;
        stress_source source = stress_source::exact;
        ASSERT_TRUE(yk_stress_dict_gen::convert_line(c.line, &lexicon, out, error, &source)) << c.line << error;
        EXPECT_EQ(out, c.out) << c.line;
        EXPECT_EQ(static_cast<int>(source), static_cast<int>(c.source)) << c.line;
    }
}

TEST_F(StressDictGen, MalformedLexiconEntriesAreRejected) {
    struct bad_case {
        const char* entry;
        const char* error;
    };
    const bad_case cases[] = {
        {"(x nil (((k ae) 1)))", "no quoted word"},
        {"(\"\" nil (((k ae) 1)))", "no quoted word"},
        {"(\"x\" (((k ae) 1)))", "no part of speech"},
        {"(\"x\" nil k)", "no syllable list"},
        {"(\"x\" nil ((k ae 1)))", "syllable without phone list"},
        {"(\"x\" nil (((k ae) 2)))", "syllable without stress 0 or 1"},
        {"(\"x\" nil (((k ae (1)))", "unclosed phone list"},
        {"(\"x\" nil (((k ae) 1 0)))", "unclosed syllable"},
        {"(\"x\" nil (((q) 1)))", "unknown phone q"},
        {"(\"x\" nil (((k ae) 1))", "unclosed entry"},
        {"(\"x\" nil (((k ae) 1))) (", "unclosed entry"},
        {"(\"x\" nil ())", "no phone"},
    };
    for (const auto& c : cases) {
        festival_lexicon lexicon;
        std::istringstream in("(\"ok\" nil (((ow) 1)))\n" + std::string(c.entry) + "\n");
        std::string error;
        EXPECT_FALSE(lexicon.load(in, error)) << c.entry;
        EXPECT_EQ(error, std::string("line 2: ") + c.error + ": " + c.entry);
        EXPECT_EQ(lexicon.size(), 0u) << c.entry;
    }
}

TEST_F(StressDictGen, TheWholeDictionaryLoadsEveryLine) {
    const std::string path = yk_test::pocketsphinx_en_us("cmudict-en-us.dict");
    ASSERT_TRUE(yk_test::debian_data_present(path));
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kFestlexCmu));
    std::ifstream cmudict(path);
    std::ostringstream dict, errors;
    const auto stats = yk_stress_dict_gen::convert_dictionary(cmudict, &real_lexicon(), dict, errors);
    EXPECT_EQ(stats.rejected, 0u) << errors.str().substr(0, 2000);

    size_t lines = 0;
    std::istringstream source(yk_test::read_file(path));
    for (std::string line; std::getline(source, line);)
        if (!line.empty()) ++lines;
    EXPECT_EQ(stats.entries, lines);
    EXPECT_GT(stats.entries, 130000u);
    EXPECT_EQ(stats.from_dictionary + stats.exact + stats.vowels + stats.unmarked, stats.entries);
    EXPECT_EQ(stats.from_dictionary, 0u);  // pocketsphinx ships no digits

    log_capture log;
    ASSERT_EQ(pron_evaluate_stress_dict::init_str(dict.str(), consonants()), 1);
    EXPECT_TRUE(log.at(3).empty()) << log.at(3).front();
    size_t prons = 0, stressed = 0;
    for (const auto& [word, entry] : pron_evaluate_stress_dict::word_stress_map) {
        prons += entry.prons.size();
        for (const auto& pron : entry.prons) {
            bool any = false;
            for (const auto& m : pron.monos) any = any || m.stress_pos >= 0;
            stressed += any;
        }
    }
    EXPECT_EQ(prons, stats.entries);
    // Most pronunciations carry a stress position now (a few matched ones are unstressed
    // function words such as "a").
    EXPECT_LE(stressed, stats.exact + stats.vowels);
    EXPECT_GT(stressed, stats.entries * 4 / 5);
    EXPECT_EQ(positions("about"), (std::vector<int>{-1, -1, 2, -1}));
    const auto& read = pron_evaluate_stress_dict::word_stress_map.at("read");
    EXPECT_EQ(read.prons.size(), 2u);
    EXPECT_EQ(read.prons[0].key, "rehd");  // "read R EH D" comes first
    EXPECT_EQ(read.prons[1].key, "riyd");

    // The build wrote the same resources.
    EXPECT_EQ(yk_test::read_file(std::string(YK_TEST_BINARY_DIR) + "/stress_dict/stress_dict.txt"), dict.str());
    EXPECT_EQ(yk_test::read_file(std::string(YK_TEST_BINARY_DIR) + "/stress_dict/stress_consonants.txt"),
              consonants());
}

}  // namespace
