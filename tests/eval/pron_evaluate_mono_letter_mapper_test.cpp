/*
 * Checks that the phones of a recognised word receive the letters they are spelled with, taken
 * from a dictionary of words, phones and letter groups separated by #. Loading strips the digits
 * from the dictionary's phones and fills a static table shared by all mappers; mapping then
 * compares a word's phones with the entries for that word and writes the letters into the result.
 * The load has to come first, and the fixture empties the table around each test.
 */
#include "eval/pron_evaluate_mono_letter_mapper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/log_capture.h"

namespace {

using yk_asr_pronunciation_evaluate::pron_evaluate_mono_letter_mapper;

class LetterMapper : public ::testing::Test {
protected:
    void SetUp() override { pron_evaluate_mono_letter_mapper::phone_letter_map_dict.clear(); }
    void TearDown() override { pron_evaluate_mono_letter_mapper::phone_letter_map_dict.clear(); }
    pron_evaluate_mono_letter_mapper mapper;
};

// phone is what was recognised and rphone the reference; a flag of the mapping call chooses which
// is matched. A tag of 1 marks an inserted phone.
struct phone_row {
    const char* phone;
    const char* rphone;
    int tag;
};

YKASR_PronEvalRes result(const std::string& text, const std::vector<phone_row>& phones) {
    YKASR_PronEvalRes res;
    YK_ASR_PronEval_Word w;
    w.word = text;
    for (const auto& p : phones) {
        YK_ASR_PronEval_Phone ph;
        ph.phone = p.phone;
        ph.rphone = p.rphone;
        ph.tag = p.tag;
        // The question mark is a starting value that no dictionary line here contains, so a phone
        // the mapper left alone can be told from one it wrote.
        ph.rletter = "?";
        w.phones.push_back(ph);
    }
    res.words.push_back(w);
    return res;
}

std::vector<std::string> letters(const YKASR_PronEvalRes& res) {
    std::vector<std::string> out;
    for (const auto& p : res.words[0].phones) out.push_back(p.rletter);
    return out;
}

// Each line has as many letter groups as phones. The two lines for read differ in their vowel and
// also in how they split the letters, so the result shows which one matched.
const char* const kDict =
    "about ah0#b#aw1#t a#b#ou#t\n"
    "read r#iy1#d r#ea#d\n"
    "read r#eh1#d r#e#ad\n";

TEST_F(LetterMapper, LettersOfEachPhone) {
    ASSERT_TRUE(mapper.init(kDict));
    const auto& about = pron_evaluate_mono_letter_mapper::phone_letter_map_dict.at("about");
    ASSERT_EQ(about.size(), 1u);
    // The digits of ah0 and aw1 are gone and the phones are joined with a hyphen, while the
    // letters keep their # separators.
    EXPECT_EQ(about[0].pron, "ah-b-aw-t");
    EXPECT_EQ(about[0].letters, "a#b#ou#t");
    EXPECT_EQ(about[0].count, 4u);

    struct map_case {
        const char* word;
        std::vector<phone_row> phones;
        bool use_rphone;
        std::vector<std::string> expected;
    };
    // The whole sequence has to match: with aw missing, the three phones of about get no letters
    // at all, not even for ah and b.
    const map_case cases[] = {
        {"about", {{"ah", "x", 0}, {"b", "x", 0}, {"aw", "x", 0}, {"t", "x", 0}}, false, {"a", "b", "ou", "t"}},
        // An inserted phone is left out of the match and keeps its letters.
        {"about", {{"ah", "x", 0}, {"b", "x", 0}, {"k", "x", 1}, {"aw", "x", 0}, {"t", "x", 0}}, false,
         {"a", "b", "?", "ou", "t"}},
        {"about", {{"ah", "x", 0}, {"b", "x", 0}, {"t", "x", 0}}, false, {"?", "?", "?"}},
        {"abut", {{"ah", "x", 0}, {"b", "x", 0}, {"aw", "x", 0}, {"t", "x", 0}}, false, {"?", "?", "?", "?"}},
        // Stress digits stay on result phones, so they do not match.
        {"about", {{"ah0", "x", 0}, {"b", "x", 0}, {"aw1", "x", 0}, {"t", "x", 0}}, false, {"?", "?", "?", "?"}},
        {"read", {{"r", "x", 0}, {"eh", "x", 0}, {"d", "x", 0}}, false, {"r", "e", "ad"}},
        {"read", {{"r", "x", 0}, {"iy", "x", 0}, {"d", "x", 0}}, false, {"r", "ea", "d"}},
        // With the flag the reference phones are matched.
        {"read", {{"x", "r", 0}, {"x", "eh", 0}, {"x", "d", 0}}, true, {"r", "e", "ad"}},
        {"read", {{"r", "x", 0}, {"eh", "x", 0}, {"d", "x", 0}}, true, {"?", "?", "?"}},
    };
    for (const auto& c : cases) {
        YKASR_PronEvalRes res = result(c.word, c.phones);
        // The call returns true even when nothing matches, so only the letters tell the two
        // outcomes apart.
        EXPECT_TRUE(mapper.mono_letter_map(res, c.use_rphone));
        EXPECT_EQ(letters(res), c.expected) << c.word << " " << c.phones.size();
    }
}

// Two lines whose phones are the same once the stress digits are gone: the letters of the
// first line are the ones a matching word gets.
TEST_F(LetterMapper, FirstOfTwoMatchingLinesWins) {
    ASSERT_TRUE(mapper.init("live l#ih1#v l#i#ve\nlive l#ih0#v l#i#v\n"));
    YKASR_PronEvalRes res = result("live", {{"l", "x", 0}, {"ih", "x", 0}, {"v", "x", 0}});
    EXPECT_TRUE(mapper.mono_letter_map(res, false));
    // ih1 and ih0 both become ih, so both lines match; the ending ve shows that the first was
    // used, as the second would give v.
    EXPECT_EQ(letters(res), (std::vector<std::string>{"l", "i", "ve"}));
}

TEST_F(LetterMapper, MalformedLinesAreSkippedWithAWarning) {
    log_capture log;
    // The three bad lines have four phones against three letter groups, two fields instead of
    // three, and no fields at all. Each costs one warning and the good line after them is still
    // loaded.
    ASSERT_TRUE(mapper.init("about ah0#b#aw1#t a#b#ou\nout aw#t\n\ngood g#uh#d g#oo#d\n"));
    EXPECT_EQ(pron_evaluate_mono_letter_mapper::phone_letter_map_dict.size(), 1u);
    EXPECT_EQ(pron_evaluate_mono_letter_mapper::phone_letter_map_dict.count("good"), 1u);
    const auto warnings = log.at(2);
    ASSERT_EQ(warnings.size(), 3u) << log.all();
    EXPECT_NE(warnings[0].find("init failed, invalid mono letter map dict format: about ah0#b#aw1#t a#b#ou"),
              std::string::npos);
    EXPECT_NE(warnings[1].find("init failed, invalid mono letter map dict format: out aw#t"), std::string::npos);
    // With position 0 the search can only match at the start, so this checks that the warning
    // begins with the source tag.
    EXPECT_EQ(warnings[0].rfind("src/yk_asr_pron_eval_mono_letter_mapper:init():", 0), 0u) << warnings[0];
}

TEST_F(LetterMapper, EmptyTextFailsAndASecondLoadReplaces) {
    log_capture log;
    EXPECT_FALSE(mapper.init(std::string()));
    EXPECT_TRUE(log.contains("pron_evaluate_mono_letter_mapper::init failed, input res data is null"));
    ASSERT_TRUE(mapper.init(kDict));
    ASSERT_TRUE(mapper.init("good g#uh#d g#oo#d\n"));
    EXPECT_EQ(pron_evaluate_mono_letter_mapper::phone_letter_map_dict.count("about"), 0u);
    EXPECT_EQ(pron_evaluate_mono_letter_mapper::phone_letter_map_dict.size(), 1u);
}

}  // namespace
