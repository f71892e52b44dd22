/*
 * Checks the syllable-to-word table that lets a word be replaced by the one its user pronunciation
 * names. Text given to init fills a static table with one pair per line; check_user_pron and
 * process then look up the first phone name of the word's pronunciation in it. The table is shared
 * by all instances, so the tests depend on it being cleared around each one and on what the latest
 * init left behind.
 */
#include "eval/modes/pron_evaluate_word_substitution.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"

namespace {

using yk_asr_pronunciation_evaluate::phone_t;
using yk_asr_pronunciation_evaluate::pron_evaluate_word_substitution;
using yk_asr_pronunciation_evaluate::pron_t;
using yk_asr_pronunciation_evaluate::word_t;
using WS = pron_evaluate_word_substitution;

// The table is static and outlives ws, so it is cleared both before and after a test; otherwise
// pairs loaded by one test would be visible to the next.
class WordSubstitution : public ::testing::Test {
protected:
    void SetUp() override { WS::ch_syll2word_substition.clear(); }
    void TearDown() override { WS::ch_syll2word_substition.clear(); }
    WS ws;
};

// Puts all syllables into a single pronunciation, one phone each. An empty list still yields one
// pronunciation, only without phones, which is a different case from a word with no pronunciation.
word_t user_word(const std::vector<std::string>& sylls) {
    word_t w;
    w.word = "orig";
    w.key = "orig_0";
    // Any value other than -1 would do: the substitution test needs to see process reset it.
    w.type = 104;
    pron_t p;
    for (const auto& s : sylls) {
        phone_t ph;
        ph.name = s;
        p.phones.push_back(ph);
    }
    w.prons.push_back(p);
    return w;
}

TEST_F(WordSubstitution, LoadTable) {
    struct load_case {
        const char* text;
        int result;
        // Table size after the call. Pairs read before a bad line stay, so the second case fails
        // and still leaves 1.
        size_t pairs;
        const char* message;
    };
    const load_case cases[] = {
        {"  zhong1 center \r\n\nguo2 land\n", 1, 2, "ch_syll2word_substition : size: 2"},
        {"zhong1 center\nguo2 land extra\nde5 of\n", 0, 1, "init failed,invalid format: guo2 land extra"},
        {";; a comment\n", 0, 0, "init failed,invalid format: ;; a comment"},
        {";; x\n", 1, 1, "ch_syll2word_substition : size: 1"},  // no comment lines: two fields are a pair
        {"zhong1 center\nzhong1 middle\n", 0, 1, "init read duplicate syll-word pair syll: zhong1"},
        {"ma1 \n", 0, 0, "init failed,invalid format: ma1"},  // a syllable without its word
        // Tab-separated GBK words (\xC2\xE8 is one character); two syllables may share a
        // word, a syllable may name itself, and syllables differing in case are distinct.
        {"ma1\t\xC2\xE8\nMa1 \xC2\xE8\nmo1 mo1\n", 1, 3, "ch_syll2word_substition : size: 3"},
    };
    // Nothing clears the table between cases, so the sizes also show that a non-empty text
    // replaces the old pairs: the third case expects 0 right after the second left 1.
    for (const auto& c : cases) {
        log_capture log;
        EXPECT_EQ(ws.init(std::string(c.text)), c.result) << c.text;
        EXPECT_EQ(WS::ch_syll2word_substition.size(), c.pairs) << c.text;
        if (c.result == 0) {
            EXPECT_TRUE(log.contains(3, c.message)) << log.all();
        }
    }
    // These lookups read what the last case loaded, so a new case has to go before it.
    EXPECT_EQ(WS::ch_syll2word_substition.at("ma1"), "\xC2\xE8");
    EXPECT_EQ(WS::ch_syll2word_substition.at("Ma1"), "\xC2\xE8");
    EXPECT_EQ(WS::ch_syll2word_substition.at("mo1"), "mo1");
    ASSERT_EQ(ws.init(std::string("zhong1 center\nzhong1 middle\n")), 0);
    EXPECT_EQ(WS::ch_syll2word_substition.at("zhong1"), "center");  // the first pair stays

    // An empty text keeps the table; a failed stream empties it.
    log_capture log;
    EXPECT_EQ(ws.init(std::string()), 0);
    EXPECT_TRUE(log.contains(3, "init failed ,input res data is null"));
    EXPECT_EQ(WS::ch_syll2word_substition.size(), 1u);
    std::istringstream bad;
    // The bit is set by hand, so init meets a failed stream before reading a line.
    bad.setstate(std::ios::failbit);
    EXPECT_EQ(ws.init(bad), 0);
    EXPECT_TRUE(log.contains(3, "init failed, input resource instream is bad"));
    EXPECT_TRUE(WS::ch_syll2word_substition.empty());
}

TEST_F(WordSubstitution, SubstitutesByTheFirstSyllable) {
    ASSERT_EQ(ws.init(std::string("zhong1 center\nguo2 land\n")), 1);
    // Both syllables are in the table, so getting "land" and not "center" shows that the first one
    // decides.
    word_t w = user_word({"guo2", "zhong1"});
    EXPECT_TRUE(ws.check_user_pron(w));
    EXPECT_EQ(ws.process(w), 1);
    EXPECT_EQ(w.word, "land");
    EXPECT_TRUE(w.prons.empty());
    EXPECT_EQ(w.type, -1);
    EXPECT_EQ(w.key, "orig_0");

    struct refuse_case {
        word_t word;
        const char* name;
    };
    word_t no_prons = user_word({});
    // user_word({}) still holds one empty pronunciation, which must go to reach the case of none.
    no_prons.prons.clear();
    const refuse_case cases[] = {{user_word({"de5"}), "unknown syllable"},
                                 {user_word({}), "no phone"},
                                 {no_prons, "no pronunciation"}};
    for (const auto& c : cases) {
        // process changes its argument in place, so it works on a copy and the original stays for
        // comparison.
        word_t copy = c.word;
        log_capture log;
        EXPECT_FALSE(ws.check_user_pron(copy)) << c.name;
        EXPECT_EQ(ws.process(copy), 0) << c.name;
        EXPECT_EQ(copy.to_string(), c.word.to_string()) << c.name;
        EXPECT_TRUE(log.contains(3, "process, word : " + c.word.to_string() + " do not have valid user define syll"))
            << log.all();
    }
}

}  // namespace
