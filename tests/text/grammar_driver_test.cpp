/*
 * Checks the text grammar from input text to parsed items, through grammar_driver and
 * reference_grammar. items_of turns the parsed words into plain comparable items, so that a table
 * row can state a whole result and a failed comparison can print it. The accept table fixes what
 * comes out of a parse; the reject table fixes the logged error line with its position, the
 * emptied output and the empty print. The remaining tests cover the printed form, stream input and
 * lower-casing that respects double-byte characters.
 */
#include "text/grammar_driver.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "text/reference_grammar.h"

using namespace yk_asr_pron_eval_txt_grammar;

namespace {

struct item {
    std::string word;
    uint32_t type;
    std::vector<std::vector<std::string>> prons;
    bool operator==(const item&) const = default;
};

// gtest picks this up for its failure messages; a word with two alternatives reads like
// hello/5[hh,ax,][hh,eh,].
std::ostream& operator<<(std::ostream& out, const item& i) {
    out << i.word << "/" << i.type;
    for (const auto& p : i.prons) {
        out << "[";
        for (const auto& e : p) out << e << ",";
        out << "]";
    }
    return out;
}

std::vector<item> items_of(const std::vector<grammar_word_info_t>& words) {
    std::vector<item> items;
    for (const auto& w : words) items.push_back({w.word, w.type, w.prons});
    return items;
}

}  // namespace

TEST(GrammarDriver, AcceptTable) {
    struct Case {
        std::string text;
        std::vector<item> items;
    };
    // Command items come out as words of type 11 ahead of the text. A block after a word fills
    // that word's prons with one inner list per braced group: {yes,sure},{no} after @@ gives two
    // lists, of two entries and one. A word without a block must have empty prons.
    const std::vector<Case> cases = {
        {"", {}},
        {"   \r\n", {}},
        {"HELLO World", {{"hello", 5, {}}, {"world", 5, {}}}},
        {"hello, world.", {{"hello", 5, {}}, {",", 10, {}}, {"world", 5, {}}, {".", 10, {}}}},
        {"{::cmd{f_tdet=true}}hello", {{"f_tdet=true", 11, {}}, {"hello", 5, {}}}},
        {"{::cmd{a_b=1},{c_d=en-us}} hi",
         {{"a_b=1", 11, {}}, {"c_d=en-us", 11, {}}, {"hi", 5, {}}}},
        {"7 apples", {{"7", 0, {}}, {"apples", 5, {}}}},
        {"10:30 5-6 1.5 21st don't well-known",
         {{"10:30", 4, {}}, {"5-6", 3, {}}, {"1.5", 1, {}}, {"21st", 2, {}},
          {"don't", 7, {}}, {"well-known", 6, {}}}},
        {"@@{::words{yes,sure},{no}}", {{"@@", 12, {{"yes", "sure"}, {"no"}}}}},
        {"@ @@", {{"@", 9, {}}, {"@@", 12, {}}}},
        {"\xC4\xE3{::pron{ni3}}", {{"\xC4\xE3", 8, {{"ni3"}}}}},
        {"hello{::pron{hh,ax,l,ow},{hh,eh,l,ow}} there",
         {{"hello", 5, {{"hh", "ax", "l", "ow"}, {"hh", "eh", "l", "ow"}}}, {"there", 5, {}}}},
        {"\xA3\xB1{::pron{a}}", {{"\xA3\xB1", 13, {{"a"}}}}},
        // "&" is plain punctuation for the scanner.
        {"a & b", {{"a", 5, {}}, {"&", 10, {}}, {"b", 5, {}}}},
        // The trail byte 0x41 of a GBK character is not an upper-case letter.
        {"\xB0\x41Q", {{"\xB0\x41", 8, {}}, {"q", 5, {}}}},
        {"x{::pron{1st,10:30,@}}", {{"x", 5, {{"1st", "10:30", "@"}}}}},
    };
    grammar_driver driver;
    for (const Case& c : cases) {
        // The three default entries are there so that the rows with no items also prove that parse
        // drops what the caller left in the vector.
        std::vector<grammar_word_info_t> out(3);
        EXPECT_EQ(driver.parse(c.text, out), 1) << c.text;
        EXPECT_EQ(items_of(out), c.items) << c.text;
    }
}

TEST(GrammarDriver, RejectTableGivesTheExactErrorLine) {
    struct Case {
        std::string text;
        std::string line;
    };
    // Positions are line.first-last, counted in bytes from 1 with both ends included, and a
    // one-byte token shows a single number. In "hello{::pron{hh ax}}" the space is byte 16, so ax
    // is 17-18. At the end of the text the last token's position is given, hence 1.7-12 for
    // "hello{::pron". A command block needs text after it and may stand only once, at the start.
    const std::vector<Case> cases = {
        {"a | b", "syntax error, unexpected | pos: 1.3"},
        {"hello{::pron", "syntax error, unexpected end of file, expecting { pos: 1.7-12"},
        {"hello{::words{a}}", "syntax error, unexpected ::words, expecting ::pron pos: 1.7-13"},
        {"{::cmd{f_tdet=true}}", "syntax error, unexpected end of file pos: 1.20"},
        {"hello{::pron{}}", "syntax error, unexpected } pos: 1.14"},
        {"hello{::pron}", "syntax error, unexpected }, expecting { pos: 1.13"},
        {"{hello", "syntax error, unexpected word, expecting ::cmd pos: 1.2-6"},
        {"{::cmd hello", "syntax error, unexpected word, expecting { pos: 1.8-12"},
        {"{::cmd{hello}}", "syntax error, unexpected word, expecting CMD_FUN pos: 1.8-12"},
        {"{::cmd{a_b=1 x", "syntax error, unexpected word, expecting } pos: 1.14"},
        {"{::cmd{a_b=1}x", "syntax error, unexpected word, expecting } or , pos: 1.14"},
        {"hello{::pron{hh ax}}", "syntax error, unexpected word, expecting } or , pos: 1.17-18"},
        {"hello{::pron{hh}x", "syntax error, unexpected word, expecting } or , pos: 1.17"},
        {"hello{::pron{hh},}", "syntax error, unexpected }, expecting { pos: 1.18"},
        {"@@{::pron{a}}", "syntax error, unexpected ::pron, expecting ::words pos: 1.4-9"},
        {"@@{::words{}}", "syntax error, unexpected } pos: 1.12"},
        {"@@{::words{a}x", "syntax error, unexpected word, expecting } or , pos: 1.14"},
        {"hello a_b=1", "syntax error, unexpected CMD_FUN pos: 1.7-11"},
        {"hello {::cmd{a_b=1}}", "syntax error, unexpected ::cmd, expecting ::pron pos: 1.8-12"},
        {"{::cmd{a_b=1}}{::cmd{c_d=2}}x", "syntax error, unexpected { pos: 1.15"},
        {"hello, {", "syntax error, unexpected { pos: 1.8"},
        {"}", "syntax error, unexpected } pos: 1.1"},
        {"::words", "syntax error, unexpected ::words pos: 1.1-7"},
        {"x{::pron{\xC4\xE3}}", "syntax error, unexpected chinese pos: 1.10-11"},
    };
    for (const Case& c : cases) {
        // A new capture per row keeps the entries of earlier rows out; comparing the whole list
        // also rules out a further entry at this level.
        log_capture log;
        grammar_driver driver;
        std::vector<grammar_word_info_t> out(2);
        EXPECT_EQ(driver.parse(c.text, out), 0) << c.text;
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(log.at(3), (std::vector<std::string>{"error error : " + c.line,
                                                       "text Grammar Parse failed!!"}))
            << c.text;
        std::ostringstream printed;
        driver.print(printed);
        EXPECT_EQ(printed.str(), "");
    }
}

TEST(GrammarDriver, PrintListsItemsWithAlternatives) {
    reference_grammar grammar;
    std::vector<grammar_word_info_t> out;
    ASSERT_EQ(grammar.parse("hello{::pron{hh,ax}}", out), 1);
    std::ostringstream one;
    grammar.print(one);
    EXPECT_EQ(one.str(), "0:hello:5[hh,ax,]  \n");

    // The same object parses again, so the numbering from 0 shows that print knows only the latest
    // parse. Each alternative ends in two spaces, even the last one.
    ASSERT_EQ(grammar.parse("a, @@{::words{b},{c,d}}", out), 1);
    std::ostringstream three;
    grammar.print(three);
    EXPECT_EQ(three.str(), "0:a:5\n1:,:10\n2:@@:12[b,]  [c,d,]  \n");
}

TEST(GrammarDriver, StreamParseAndLowerCasing) {
    grammar_driver driver;
    std::vector<grammar_word_info_t> out;
    std::istringstream in("Hi there");  // streams are scanned as they are
    EXPECT_EQ(driver.parse(in, out), 1);
    EXPECT_EQ(items_of(out), (std::vector<item>{{"Hi", 5, {}}, {"there", 5, {}}}));

    std::istringstream done("");
    // Reading from the empty stream sets its end and fail flags. Parsing it must still succeed,
    // and must clear the two items left from the parse above.
    done.get();  // at its end
    EXPECT_EQ(driver.parse(done, out), 1);
    EXPECT_TRUE(out.empty());

    // 0x41 follows the lead byte 0xC4, so it is a trail byte and stays, while the Z after it
    // becomes z.
    std::string text = "AbC\xC4\x41Z\xB0";  // a lead byte at the end has no trail to skip
    grammar_driver::str_tolower(text);
    EXPECT_EQ(text, "abc\xC4\x41z\xB0");
}
