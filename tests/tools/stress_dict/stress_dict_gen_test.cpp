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
using yk_stress_dict_gen::primary_choice;
using yk_stress_dict_gen::stress_source;
using yk_stress_dict_gen::word_ipa;

const std::string kEspeak = YK_ESPEAK_NG;
const std::string kFakeEspeak = std::string(YK_TEST_FIXTURES) + "/stress_dict/fake_espeak.sh";

// espeak-ng as the dictionary conversion's IPA source.
bool real_espeak(const std::vector<std::string>& words, word_ipa& ipa, std::string& error) {
    return yk_stress_dict_gen::espeak_ipa(kEspeak, words, ipa, error);
}

// The stress positions the evaluator's loader derives for the first pronunciation of `word`.
std::vector<int> positions(const std::string& word) {
    std::vector<int> out;
    const auto found = pron_evaluate_stress_dict::word_stress_map.find(word);
    if (!found || found->prons.empty()) return out;
    for (const auto& m : found->prons[0].monos) out.push_back(m.stress_pos);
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
    const auto about_entry = pron_evaluate_stress_dict::word_stress_map.at("about");
    for (const auto& m : about_entry.prons[0].monos) pos.push_back(m.stress_pos);
    EXPECT_EQ(pos, (std::vector<int>{-1, -1, 2, -1}));
    EXPECT_EQ(pron_evaluate_stress_dict::us_consonant_set.size(), 24u);
}

// Pronunciations of cmudict-en-us.dict (which has no digits) with the stress of
// festlex-cmu and, among several stressed syllables, the primary of espeak-ng, checked
// by hand against an English dictionary.
TEST_F(StressDictGen, RealLexiconStressTable) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kFestlexCmu));
    ASSERT_TRUE(yk_test::debian_data_present(kEspeak));
    ASSERT_GT(real_lexicon().size(), 100000u);
    struct line_case {
        const char* line;
        const char* out;
        std::vector<int> positions;  // of the loaded first pronunciation
        primary_choice choice;
    };
    const line_case cases[] = {
        // a-BOUT: the second vowel.
        {"about AH B AW T", "about ah-b-aw-t \xC9\x99-b-'a\xCA\x8A-t", {-1, -1, 2, -1}, primary_choice::single},
        // TA-ble: the first vowel, the second reduced.
        {"table T EY B AH L", "table t-ey-b-ah-l t-'e\xC9\xAA-b-\xC9\x99-l", {-1, 1, -1, -1, -1},
         primary_choice::single},
        // un-der-STAND: primary on the third syllable, secondary on the first (no position).
        {"understand AH N D ER S T AE N D",
         "understand ah-n-d-er-s-t-ae-n-d \xCB\x8C\xCA\x8C-n-d-\xC9\x9A-s-t-'\xC3\xA6-n-d",
         {-1, -1, -1, -1, -1, -1, 6, -1, -1}, primary_choice::ipa},
        // af-ter-NOON.
        {"afternoon AE F T ER N UW N", "afternoon ae-f-t-er-n-uw-n \xCB\x8C\xC3\xA6-f-t-\xC9\x9A-n-'u-n",
         {-1, -1, -1, -1, -1, 5, -1}, primary_choice::ipa},
        // vol-un-TEER.
        {"volunteer V AA L AH N T IH R",
         "volunteer v-aa-l-ah-n-t-ih-r v-\xCB\x8C\xC9\x91-l-\xC9\x99-n-t-'\xC9\xAA-\xC9\xB9",
         {-1, -1, -1, -1, -1, -1, 6, -1}, primary_choice::ipa},
        // to-MOR-row: festival stresses the last syllable too.
        {"tomorrow T AH M AA R OW", "tomorrow t-ah-m-aa-r-ow t-\xC9\x99-m-'\xC9\x91-\xC9\xB9-\xCB\x8Co\xCA\x8A",
         {-1, -1, -1, 3, -1, -1}, primary_choice::ipa},
        // PRES-i-dent.
        {"president P R EH Z AH D EH N T",
         "president p-r-eh-z-ah-d-eh-n-t p-\xC9\xB9-'\xC9\x9B-z-\xC9\x99-d-\xCB\x8C\xC9\x9B-n-t",
         {-1, -1, 2, -1, -1, -1, -1, -1, -1}, primary_choice::ipa},
        // PHO-to-graph.
        {"photograph F OW T AH G R AE F",
         "photograph f-ow-t-ah-g-r-ae-f f-'o\xCA\x8A-t-\xC9\x99-\xC9\xA1-\xC9\xB9-\xCB\x8C\xC3\xA6-f",
         {-1, 1, -1, -1, -1, -1, -1, -1}, primary_choice::ipa},
        // GREEN-house.
        {"greenhouse G R IY N HH AW S",
         "greenhouse g-r-iy-n-hh-aw-s \xC9\xA1-\xC9\xB9-'i-n-h-\xCB\x8C" "a\xCA\x8A-s",
         {-1, -1, 2, -1, -1, -1, -1}, primary_choice::ipa},
        // ba-NA-na.
        {"banana B AH N AE N AH", "banana b-ah-n-ae-n-ah b-\xC9\x99-n-'\xC3\xA6-n-\xC9\x99", {-1, -1, -1, 3, -1, -1},
         primary_choice::single},
        // com-PU-ter.
        {"computer K AH M P Y UW T ER", "computer k-ah-m-p-y-uw-t-er k-\xC9\x99-m-p-j-'u-t-\xC9\x9A",
         {-1, -1, -1, -1, -1, 5, -1, -1}, primary_choice::single},
        // The article "a" is unstressed.
        {"a AH", "a ah \xC9\x99", {-1}, primary_choice::single},
    };
    std::vector<std::string> words;
    for (const auto& c : cases) words.emplace_back(std::string(c.line).substr(0, std::string(c.line).find(' ')));
    word_ipa ipa;
    std::string error;
    ASSERT_TRUE(real_espeak(words, ipa, error)) << error;
    for (const auto& c : cases) {
        clear();
        std::string out;
        primary_choice choice = primary_choice::last;
        ASSERT_TRUE(yk_stress_dict_gen::convert_line(c.line, &real_lexicon(), out, error, nullptr, &ipa, &choice))
            << c.line << error;
        EXPECT_EQ(out, c.out) << c.line;
        EXPECT_EQ(static_cast<int>(choice), static_cast<int>(c.choice)) << c.line;
        ASSERT_EQ(pron_evaluate_stress_dict::init_str(out + "\n", consonants()), 1);
        EXPECT_EQ(positions(out.substr(0, out.find(' '))), c.positions) << c.line;
    }
}

// Transcriptions written by hand in espeak-ng's manner: the mark stands right before
// the stressed syllable's vowel.
TEST_F(StressDictGen, IpaStressMarksAndSyllables) {
    struct ipa_case {
        const char* ipa;
        const char* marks;
        const char* syllables;
    };
    const ipa_case cases[] = {
        {"f\xCB\x88o\xCA\x8A\xC9\xBE\xC9\x99\xC9\xA1\xC9\xB9\xCB\x8C\xC3\xA6" "f", "12", "102"},  // fˈoʊɾəɡɹˌæf
        {"t\xC9\x99m\xCB\x88\xC9\x91\xCB\x90\xC9\xB9o\xCA\x8A", "1", "010"},  // təmˈɑːɹoʊ: ː and ʊ join
        {"\xC9\xB9\xC9\xAA\xCB\x88\xC3\xA6l\xE1\xB5\xBB\xC9\xBEi", "1", "0100"},  // ɹɪˈælᵻɾi: the mark splits ɪ|æ
        {"b\xCB\x88\xCA\x8C\xCA\x94n\xCC\xA9", "1", "10"},                             // bˈʌʔn̩: syllabic n
        {"f\xCB\x88" "a\xC9\xAA\xC9\x9A", "1", "1"},                                      // fˈaɪɚ: one run
        {"\xCB\x88\xC9\x9Bv\xC9\xB9\xC9\xAA\xCE\xB8\xCB\x8C\xC9\xAA\xC5\x8B", "12", "102"},    // ˈɛvɹɪθˌɪŋ
        {"\xCB\x8C\xC3\xA6" "ft\xC9\x9An\xCB\x88u\xCB\x90n", "21", "201"},          // ˌæftɚnˈuːn
        {"", "", ""},
        {"t\xCB" "m", "", ""},  // a cut UTF-8 sequence
    };
    for (const auto& c : cases) {
        EXPECT_EQ(yk_stress_dict_gen::ipa_stress_marks(c.ipa), c.marks) << c.ipa;
        EXPECT_EQ(yk_stress_dict_gen::ipa_syllable_stress(c.ipa), c.syllables) << c.ipa;
    }
}

TEST_F(StressDictGen, PrimaryStressFromTheTranscription) {
    struct apply_case {
        const char* ipa;
        const char* digits;  // the lexicon's, last stressed syllable primary
        bool applied;
        const char* out;
    };
    const apply_case cases[] = {
        // As many marks as stressed syllables: mark by mark.
        {"f\xCB\x88o\xCA\x8A\xC9\xBE\xC9\x99\xC9\xA1\xC9\xB9\xCB\x8C\xC3\xA6" "f", "201", true, "102"},
        {"\xCB\x8C\xC3\xA6" "ft\xC9\x9An\xCB\x88u\xCB\x90n", "201", true, "201"},
        // Fewer marks, the syllables line up: the primary mark's syllable.
        {"t\xC9\x99m\xCB\x88\xC9\x91\xCB\x90\xC9\xB9o\xCA\x8A", "021", true, "012"},
        {"\xC9\xA1\xC9\xB9\xCB\x88i\xCB\x90nha\xCA\x8As", "21", true, "12"},  // ɡɹˈiːnhaʊs
        // Fewer marks, the primary on a syllable festival leaves unstressed.
        {"t\xC9\x99m\xCB\x88\xC9\x91\xCB\x90\xC9\xB9o\xCA\x8A", "201", false, "201"},
        // Fewer marks, syllables that do not line up (aɪdˈiə: two runs for four vowels).
        {"a\xC9\xAA" "d\xCB\x88i\xC9\x99", "2010", false, "2010"},
        // More marks than stressed syllables (ˌaˌeˈi), the syllables do not line up.
        {"\xCB\x8C" "a\xCB\x8C" "e\xCB\x88i", "0201", false, "0201"},
        // Two primaries, no mark, cut UTF-8.
        {"\xCB\x88" "a\xC9\xAAsk\xC9\xB9\xCB\x88i\xCB\x90m", "21", false, "21"},
        {"\xC9\xA1\xC9\xB9i\xCB\x90nha\xCA\x8As", "21", false, "21"},
        {"t\xCB", "21", false, "21"},
    };
    for (const auto& c : cases) {
        std::string digits = c.digits;
        EXPECT_EQ(yk_stress_dict_gen::apply_ipa_stress(digits, c.ipa), c.applied) << c.ipa << " " << c.digits;
        EXPECT_EQ(digits, c.out) << c.ipa << " " << c.digits;
    }
}

TEST_F(StressDictGen, TranscriptionsAreAskedForOnceAndPlaceThePrimary) {
    const std::string lexicon_text =
        "(\"tomato\" nil (((t ax) 0) ((m ey) 1) ((t ow) 1)))\n"
        "(\"about\" nil (((ax) 0) ((b aw t) 1)))\n"
        "(\"greenhouse\" nil (((g r iy n) 1) ((hh aw s) 1)))\n"
        "(\"photograph\" nil (((f ow) 1) ((t ax) 0) ((g r ae f) 1)))\n";
    festival_lexicon lexicon;
    std::istringstream lexicon_in(lexicon_text);
    std::string error;
    ASSERT_TRUE(lexicon.load(lexicon_in, error)) << error;
    const std::string cmudict =
        "tomato T AH M EY T OW\n"
        "tomato(2) T AH M AA T OW\n"
        "about AH B AW T\n"
        "greenhouse G R IY N HH AW S\n"
        "photograph F OW T AH G R AE F\n";
    // Written out by hand: tomato and photograph from their transcriptions, greenhouse
    // (no transcription) by the last stressed syllable.
    const std::string settled =
        "tomato t-ah-m-ey-t-ow t-\xC9\x99-m-'e\xC9\xAA-t-\xCB\x8Co\xCA\x8A\n"
        "tomato t-ah-m-aa-t-ow t-\xC9\x99-m-'\xC9\x91-t-\xCB\x8Co\xCA\x8A\n"
        "about ah-b-aw-t \xC9\x99-b-'a\xCA\x8A-t\n"
        "greenhouse g-r-iy-n-hh-aw-s \xC9\xA1-\xC9\xB9-\xCB\x8Ci-n-h-'a\xCA\x8A-s\n"
        "photograph f-ow-t-ah-g-r-ae-f f-'o\xCA\x8A-t-\xC9\x99-\xC9\xA1-\xC9\xB9-\xCB\x8C\xC3\xA6-f\n";
    const std::string last_rule =
        "tomato t-ah-m-ey-t-ow t-\xC9\x99-m-\xCB\x8C" "e\xC9\xAA-t-'o\xCA\x8A\n"
        "tomato t-ah-m-aa-t-ow t-\xC9\x99-m-\xCB\x8C\xC9\x91-t-'o\xCA\x8A\n"
        "about ah-b-aw-t \xC9\x99-b-'a\xCA\x8A-t\n"
        "greenhouse g-r-iy-n-hh-aw-s \xC9\xA1-\xC9\xB9-\xCB\x8Ci-n-h-'a\xCA\x8A-s\n"
        "photograph f-ow-t-ah-g-r-ae-f f-\xCB\x8Co\xCA\x8A-t-\xC9\x99-\xC9\xA1-\xC9\xB9-'\xC3\xA6-f\n";

    std::vector<std::vector<std::string>> asked;
    const auto source = [&](const std::vector<std::string>& words, word_ipa& ipa, std::string&) {
        asked.push_back(words);
        ipa["tomato"] = "t\xC9\x99m\xCB\x88" "e\xC9\xAA\xC9\xBEo\xCA\x8A";  // təmˈeɪɾoʊ
        ipa["photograph"] = "f\xCB\x88o\xCA\x8A\xC9\xBE\xC9\x99\xC9\xA1\xC9\xB9\xCB\x8C\xC3\xA6" "f";
        return true;
    };
    std::istringstream in(cmudict);
    std::ostringstream dict, errors;
    auto stats = yk_stress_dict_gen::convert_dictionary(in, &lexicon, dict, errors, source);
    EXPECT_EQ(asked, (std::vector<std::vector<std::string>>{{"tomato", "greenhouse", "photograph"}}));
    EXPECT_EQ(dict.str(), settled);
    EXPECT_EQ(errors.str(), "");
    EXPECT_EQ(stats.entries, 5u);
    EXPECT_EQ(stats.several, 4u);
    EXPECT_EQ(stats.by_ipa, 3u);
    EXPECT_FALSE(stats.ipa_failed);

    // A source that cannot run: reported, and every line keeps the last-stressed rule.
    const auto broken = [](const std::vector<std::string>&, word_ipa& ipa, std::string& why) {
        ipa["tomato"] = "t\xC9\x99m\xCB\x88" "e\xC9\xAA\xC9\xBEo\xCA\x8A";
        why = "espeak-ng is missing";
        return false;
    };
    std::istringstream in2(cmudict);
    std::ostringstream dict2, errors2;
    stats = yk_stress_dict_gen::convert_dictionary(in2, &lexicon, dict2, errors2, broken);
    EXPECT_EQ(dict2.str(), last_rule);
    EXPECT_EQ(errors2.str(), "IPA transcriptions: espeak-ng is missing\n");
    EXPECT_TRUE(stats.ipa_failed);
    EXPECT_EQ(stats.several, 4u);
    EXPECT_EQ(stats.by_ipa, 0u);
}

// Words the lexicon has nothing for are asked for too, and read as transcribed where
// the transcription has one syllable per vowel and one primary mark.
TEST_F(StressDictGen, WordsTheLexiconLacksTakeTheTranscriptionsSyllables) {
    festival_lexicon lexicon;
    std::istringstream lexicon_in("(\"about\" nil (((ax) 0) ((b aw t) 1)))\n");
    std::string error;
    ASSERT_TRUE(lexicon.load(lexicon_in, error)) << error;
    const std::string cmudict =
        "gdansk G D AE N S K\n"
        "about AH B AW T\n"
        "heidegger HH AY D IH G ER\n"
        "deliberate D IH L IH B R AH T\n"
        "dhe DH AH\n";
    std::vector<std::vector<std::string>> asked;
    const auto source = [&](const std::vector<std::string>& words, word_ipa& ipa, std::string&) {
        asked.push_back(words);
        ipa["gdansk"] = "\xC9\xA1" "d\xCB\x88\xC3\xA6nsk";                               // ɡdˈænsk
        ipa["heidegger"] = "h\xCB\x88" "a\xC9\xAA" "d\xE1\xB5\xBB\xC9\xA1\xC9\x9A";          // hˈaɪdᵻɡɚ
        ipa["deliberate"] = "d\xE1\xB5\xBBl\xCB\x88\xC9\xAA" "b\xC9\x9A\xC9\xB9\xC9\x99t";  // four syllables
        ipa["dhe"] = "\xC3\xB0\xC9\x99";                                                  // no mark
        return true;
    };
    std::istringstream in(cmudict);
    std::ostringstream dict, errors;
    const auto stats = yk_stress_dict_gen::convert_dictionary(in, &lexicon, dict, errors, source);
    EXPECT_EQ(asked, (std::vector<std::vector<std::string>>{{"gdansk", "heidegger", "deliberate", "dhe"}}));
    EXPECT_EQ(dict.str(),
              "gdansk g-d-ae-n-s-k \xC9\xA1-d-'\xC3\xA6-n-s-k\n"
              "about ah-b-aw-t \xC9\x99-b-'a\xCA\x8A-t\n"
              "heidegger hh-ay-d-ih-g-er h-'a\xC9\xAA-d-\xC9\xAA-\xC9\xA1-\xC9\x9A\n"
              "deliberate d-ih-l-ih-b-r-ah-t d-\xC9\xAA-l-\xC9\xAA-b-\xC9\xB9-\xCA\x8C-t\n"
              "dhe dh-ah \xC3\xB0-\xCA\x8C\n");
    EXPECT_EQ(errors.str(), "");
    EXPECT_EQ(stats.entries, 5u);
    EXPECT_EQ(stats.exact, 1u);
    EXPECT_EQ(stats.transcribed, 2u);
    EXPECT_EQ(stats.unmarked, 2u);
    EXPECT_EQ(stats.aligned, 0u);
}

TEST_F(StressDictGen, EspeakRunsOverAFileOfWords) {
    ASSERT_TRUE(yk_test::debian_data_present(kFakeEspeak));
    // A word answered with two lines is told apart by halving; words with other signs
    // than letters, apostrophes and hyphens never reach the program.
    word_ipa ipa;
    std::string error;
    ASSERT_TRUE(yk_stress_dict_gen::espeak_ipa(
        kFakeEspeak, {"alpha", "split", "a.m.", "beta", "$(touch x)", "o'neil", "x-ray", "gamma", "3d"}, ipa, error))
        << error;
    EXPECT_EQ(ipa, (word_ipa{{"alpha", "\xCB\x88" "alpha"},
                             {"beta", "\xCB\x88" "beta"},
                             {"o'neil", "\xCB\x88o'neil"},
                             {"x-ray", "\xCB\x88x-ray"},
                             {"gamma", "\xCB\x88gamma"}}));

    struct fail_case {
        std::string program;
        std::vector<std::string> words;
        std::string error;
    };
    const fail_case cases[] = {
        {kFakeEspeak, {"alpha", "fail"}, kFakeEspeak + " failed"},
        {"/nonexistent/espeak-ng", {"alpha"}, "cannot start /nonexistent/espeak-ng: No such file or directory"},
    };
    for (const auto& c : cases) {
        ipa.clear();
        EXPECT_FALSE(yk_stress_dict_gen::espeak_ipa(c.program, c.words, ipa, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
    // Nothing to ask: the program is not run.
    ipa.clear();
    EXPECT_TRUE(yk_stress_dict_gen::espeak_ipa("/nonexistent/espeak-ng", {"a.m."}, ipa, error));
    EXPECT_TRUE(ipa.empty());
}

TEST_F(StressDictGen, RealEspeakTranscribesEachWord) {
    ASSERT_TRUE(yk_test::debian_data_present(kEspeak));
    word_ipa ipa;
    std::string error;
    ASSERT_TRUE(real_espeak({"tomorrow", "photograph", "afternoon", "a.m."}, ipa, error)) << error;
    ASSERT_EQ(ipa.size(), 3u);
    // to-MOR-row, PHO-to-graph, af-ter-NOON.
    EXPECT_EQ(yk_stress_dict_gen::ipa_syllable_stress(ipa["tomorrow"]), "010") << ipa["tomorrow"];
    EXPECT_EQ(yk_stress_dict_gen::ipa_syllable_stress(ipa["photograph"]), "102") << ipa["photograph"];
    EXPECT_EQ(yk_stress_dict_gen::ipa_syllable_stress(ipa["afternoon"]), "201") << ipa["afternoon"];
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
        "(\"about\" nil (((ax) 0) ((b aw t) 1)))\n"
        "(\"violent\" nil (((v ay) 1) ((ax) 0) ((l ax n t) 0)))\n"
        "(\"o\" nil (((ow) 1)))\n";
    festival_lexicon lexicon;
    std::istringstream in(text);
    std::string error;
    ASSERT_TRUE(lexicon.load(in, error)) << error;
    EXPECT_EQ(lexicon.size(), 9u);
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
        // Two entries of two vowels that disagree: the nearer one (re-CORD, one vowel
        // apart; REC-ord is three phones apart) lends its digits.
        {"record(3) R IH K AO R D", stress_source::aligned,
         "record r-ih-k-ao-r-d \xC9\xB9-\xC9\xAA-k-'\xC9\x94-\xC9\xB9-d"},
        // Equally near to PER-mit and per-MIT: no mark.
        {"permit(3) P ER M IY T", stress_source::none, "permit p-er-m-iy-t p-\xC9\x9D-m-i-t"},
        // A vowel dropped: the others keep their digits.
        {"violent(2) V AY L AH N T", stress_source::aligned, "violent v-ay-l-ah-n-t v-'a\xC9\xAA-l-\xC9\x99-n-t"},
        // Same phones, two entries: the first in file order.
        {"permit P ER M IH T", stress_source::exact, "permit p-er-m-ih-t p-'\xC9\x9D-m-\xC9\xAA-t"},
        {"rhone R OW N", stress_source::exact, "rhone r-ow-n \xC9\xB9-'o\xCA\x8A-n"},
        // No entry: the part before the apostrophe.
        {"rhone's R OW N Z", stress_source::vowels, "rhone's r-ow-n-z \xC9\xB9-'o\xCA\x8A-n-z"},
        // No entry: the stem less "es", then the last stressed syllable as primary.
        {"tomatoes T AH M EY T OW Z", stress_source::aligned,
         "tomatoes t-ah-m-ey-t-ow-z t-\xC9\x99-m-\xCB\x8C" "e\xC9\xAA-t-'o\xCA\x8A-z"},
        // The stem's primary vowel is gone: no mark.
        {"abouts AH B S", stress_source::none, "abouts ah-b-s \xCA\x8C-b-s"},
        // No entry, no stem.
        {"gdansk G D AE N S K", stress_source::none, "gdansk g-d-ae-n-s-k \xC9\xA1-d-\xC3\xA6-n-s-k"},
        // A letter before the apostrophe is a prefix, not a word with a possessive.
        {"o'neil OW N IY L", stress_source::none, "o'neil ow-n-iy-l o\xCA\x8A-n-i-l"},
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

// A lexicon cut down to its head, or another file in its place, would leave every
// pronunciation unstressed without a word of warning.
TEST_F(StressDictGen, LexiconWithoutEntriesIsRejected) {
    for (const char* text : {"", "MNCL\n", "MNCL\n;; comment\n\n"}) {
        festival_lexicon lexicon;
        std::istringstream in(text);
        std::string error;
        EXPECT_FALSE(lexicon.load(in, error)) << text;
        EXPECT_EQ(error, "no entry") << text;
    }
}

TEST_F(StressDictGen, TheWholeDictionaryLoadsEveryLine) {
    const std::string path = yk_test::pocketsphinx_en_us("cmudict-en-us.dict");
    ASSERT_TRUE(yk_test::debian_data_present(path));
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kFestlexCmu));
    ASSERT_TRUE(yk_test::debian_data_present(kEspeak));
    std::ifstream cmudict(path);
    std::ostringstream dict, errors;
    const auto stats = yk_stress_dict_gen::convert_dictionary(cmudict, &real_lexicon(), dict, errors, real_espeak);
    EXPECT_EQ(stats.rejected, 0u) << errors.str().substr(0, 2000);
    EXPECT_FALSE(stats.ipa_failed) << errors.str().substr(0, 2000);
    // espeak-ng places the primary of most words with several stressed syllables.
    EXPECT_GT(stats.several, 10000u);
    EXPECT_LE(stats.by_ipa, stats.several);
    EXPECT_GT(stats.by_ipa, stats.several * 4 / 5);

    size_t lines = 0;
    std::istringstream source(yk_test::read_file(path));
    for (std::string line; std::getline(source, line);)
        if (!line.empty()) ++lines;
    EXPECT_EQ(stats.entries, lines);
    EXPECT_GT(stats.entries, 130000u);
    EXPECT_EQ(stats.from_dictionary + stats.exact + stats.vowels + stats.aligned + stats.transcribed + stats.unmarked,
              stats.entries);
    // Pronunciations the lexicon has no entry of the same vowels for (syncopes, plurals,
    // names) take theirs from the nearest entry or espeak-ng: about one in eight was
    // left unmarked before.
    EXPECT_GT(stats.aligned, 3000u);
    EXPECT_GT(stats.transcribed, 9000u);
    EXPECT_LT(stats.unmarked, stats.entries / 40);
    EXPECT_EQ(stats.from_dictionary, 0u);  // pocketsphinx ships no digits

    log_capture log;
    ASSERT_EQ(pron_evaluate_stress_dict::init_str(dict.str(), consonants()), 1);
    EXPECT_TRUE(log.at(3).empty()) << log.at(3).front();
    size_t prons = 0, stressed = 0;
    for (const std::string_view word : pron_evaluate_stress_dict::word_stress_map.words()) {
        const auto entry = pron_evaluate_stress_dict::word_stress_map.at(word);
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
    EXPECT_LE(stressed, stats.exact + stats.vowels + stats.aligned + stats.transcribed);
    EXPECT_GT(stressed, stats.entries * 4 / 5);
    EXPECT_EQ(positions("about"), (std::vector<int>{-1, -1, 2, -1}));
    const auto& read = pron_evaluate_stress_dict::word_stress_map.at("read");
    EXPECT_EQ(read.prons.size(), 2u);
    EXPECT_EQ(read.prons[0].key, "rehd");  // "read R EH D" comes first
    EXPECT_EQ(read.prons[1].key, "riyd");
    EXPECT_EQ(positions("tomorrow"), (std::vector<int>{-1, -1, -1, 3, -1, -1}));
    // VI-o-lent and VI-lent, SPOIL-ers.
    const auto& violent = pron_evaluate_stress_dict::word_stress_map.at("violent");
    ASSERT_EQ(violent.prons.size(), 2u);
    ASSERT_EQ(violent.prons[1].key, "vaylahnt");
    std::vector<int> second;
    for (const auto& m : violent.prons[1].monos) second.push_back(m.stress_pos);
    EXPECT_EQ(second, (std::vector<int>{-1, 1, -1, -1, -1, -1}));
    EXPECT_EQ(positions("spoilers"), (std::vector<int>{-1, -1, 2, -1, -1, -1}));

    // The build wrote the same resources.
    EXPECT_EQ(yk_test::read_file(std::string(YK_TEST_BINARY_DIR) + "/stress_dict/stress_dict.txt"), dict.str());
    EXPECT_EQ(yk_test::read_file(std::string(YK_TEST_BINARY_DIR) + "/stress_dict/stress_consonants.txt"),
              consonants());
}

}  // namespace
