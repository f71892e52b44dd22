/*
 * Covers the tokenizer from loading its resources to the finished word list. The resource tables
 * are static and shared by every processor object, so they are loaded before any text is
 * tokenized. English and Chinese text then takes separate entry points, which expand numbers,
 * times and mapped words, apply inline {::...} blocks and return a word count or -1. The remaining
 * tests cover the size limits, the reading of parameters from command blocks, and what a failed or
 * repeated load leaves behind.
 */
#include "text/reference_txt_processor.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/text_tables.h"

using namespace yk_asr_txt_pron_eval;
using yk_asr_pronunciation_evaluate::pron_eval_mode;

namespace {

// Five tiny resource texts.
const char* const kBase = "hello hh ax l ow\nworld\n7\n\n   \n";
// Only the first field of a line becomes an entry, so this adds "apples" and the rest is ignored.
const char* const kExpand = "apples extra fields\n";
// Blanks around an entry are trimmed and empty lines skipped, which leaves three marks, the last
// of them a two-byte character.
const char* const kPunctuation = ",\n  -  \n\xA1\xA3\n\n";
const char* const kWordMap = "1st first\ndon't do_not\n";
// A pinyin line needs four fields, as the refused "bad1 a b" further down shows; the set keeps
// just the first.
const char* const kPinyin = "ni3 n i3 x\nhao3 h ao3 x\n\n";

// A flat copy of the word fields under test, so that whole token lists can be written as literals
// and compared in one step.
struct expected_word {
    std::string text;
    std::string key;
    int type;
    std::vector<std::vector<std::string>> prons;  // phone names per pronunciation
    int pron_type;                                 // of every pronunciation
    // The defaulted comparison covers every member, so a field added here is checked without
    // further code.
    bool operator==(const expected_word&) const = default;
};

// googletest uses this operator to print a mismatch as readable fields instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const expected_word& w) {
    out << "{" << w.text << " key=" << w.key << " type=" << w.type;
    for (const auto& p : w.prons) {
        out << " [";
        for (const auto& n : p) out << n << ",";
        out << "]";
    }
    return out << " ptype=" << w.pron_type << "}";
}

std::vector<expected_word> summarise(const std::vector<word_t>& words) {
    std::vector<expected_word> out;
    for (const word_t& w : words) {
        // The pronunciation type starts at -1 and keeps that value when the word has no
        // pronunciations, which is what the tables expect for plain words.
        expected_word e{w.word, w.key, w.type, {}, -1};
        for (const auto& p : w.prons) {
            std::vector<std::string> names;
            for (const auto& phone : p.phones) names.push_back(phone.name);
            e.prons.push_back(names);
            e.pron_type = p.type;
        }
        out.push_back(e);
    }
    return out;
}

// Loads the five texts before each test. The reset object is a member declared before the
// processor, so it is built ahead of SetUp() and destroyed after the processor.
class ReferenceTxtProcessor : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal assertion in SetUp() makes googletest skip the test body, so no test runs on
        // half-loaded tables.
        ASSERT_EQ(reference_txt_processor::init_str(kBase, kExpand, kPunctuation, kWordMap,
                                                    kPinyin),
                  1);
    }
    yk_test::text_tables_reset tables;
    reference_txt_processor processor;
};

enum language { EN, ZH };

}  // namespace

TEST_F(ReferenceTxtProcessor, ResourcesLoaded) {
    using P = reference_txt_processor;
    // The list comes back sorted and not in file order: "7" is the last entry in the text but the
    // first here. The line that holds only blanks adds nothing.
    EXPECT_EQ(P::m_base_word_dict.list(), (std::vector<std::string>{"7", "hello", "world"}));
    EXPECT_EQ(P::m_exp_word_dict.list(), (std::vector<std::string>{"apples"}));
    EXPECT_EQ(P::m_punctuation_set, (std::set<std::string>{",", "-", "\xA1\xA3"}));
    EXPECT_EQ(P::m_pinyin_set, (std::set<std::string>{"ni3", "hao3"}));
}

TEST_F(ReferenceTxtProcessor, TokenTable) {
    struct Case {
        std::string text;
        // Selects English2Token or Chinese2Token for the row.
        language lang;
        // The mode changes the outcome for the same text: "well-known" stays whole in mode 0 and
        // is split in mode 1, and a {::words...} block is accepted in mode 4 but fails in mode 1.
        int mode;
        // The number of words produced, not of items in the text: "21 apples" gives 3. Blank text
        // gives 0 and a failure -1.
        int result;
        // Words are compared after failures as well. The "hi" read before a refused block stays in
        // the output, whereas "a | b" leaves it empty.
        std::vector<expected_word> words;
    };
    // An English key is the source item, an underscore and its position. Punctuation takes a
    // position too, so in "hello, world!" the comma is 1 and the second word gets world_2. All
    // words read out of one item share its key: 21 yields "twenty" and "one", both under 21_0. The
    // key keeps the written form, so the mapped "first" stays under 1st_0. Chinese words have
    // empty keys. "7" is left as it is because the base list contains it, while "8" is read out; a
    // {::pron...} block likewise keeps "21" from being read out.
    const std::vector<Case> cases = {
        {" \t\r\n", EN, 1, 0, {}},
        {"hello, world!", EN, 1, 2, {{"hello", "hello_0", -1, {}, -1}, {"world", "world_2", -1, {}, -1}}},
        {"21 apples", EN, 1, 3,
         {{"twenty", "21_0", -1, {}, -1}, {"one", "21_0", -1, {}, -1}, {"apples", "apples_1", -1, {}, -1}}},
        {"7 8", EN, 1, 2, {{"7", "7_0", -1, {}, -1}, {"eight", "8_1", -1, {}, -1}}},
        {"well-known", EN, 0, 1, {{"well-known", "well-known_0", -1, {}, -1}}},
        {"well-known", EN, 1, 2,
         {{"well", "well-known_0", -1, {}, -1}, {"known", "well-known_0", -1, {}, -1}}},
        {"hello{::pron{hh,ax,l,ow}}", EN, 1, 1,
         {{"hello", "hello_0", 104, {{"hh", "ax", "l", "ow"}}, 104}}},
        {"21{::pron{t,w}}", EN, 1, 1, {{"21", "21_0", 104, {{"t", "w"}}, 104}}},
        {"@@{::words{yes},{no}}", EN, 4, 1, {{"", "@@_0", 106, {{"yes"}, {"no"}}, 106}}},
        {"hi @@ there", EN, 4, 2, {{"hi", "hi_0", -1, {}, -1}, {"there", "there_2", -1, {}, -1}}},
        {"hi @@{::words{yes},{no}}", EN, 1, -1, {{"hi", "hi_0", -1, {}, -1}}},
        {"1st don't 3rd @", EN, 1, 4,
         {{"first", "1st_0", -1, {}, -1}, {"do_not", "don't_1", -1, {}, -1},
          {"3rd", "3rd_2", -1, {}, -1}, {"@", "@_3", -1, {}, -1}}},
        {"10:30", EN, 1, 2, {{"ten", "10:30_0", -1, {}, -1}, {"thirty", "10:30_0", -1, {}, -1}}},
        {"25:00", EN, 1, 4,
         {{"two", "25:00_0", -1, {}, -1}, {"five", "25:00_0", -1, {}, -1},
          {"zero", "25:00_0", -1, {}, -1}, {"zero", "25:00_0", -1, {}, -1}}},
        {"1.5 5-6", EN, 1, 5,
         {{"one", "1.5_0", -1, {}, -1}, {"point", "1.5_0", -1, {}, -1}, {"five", "1.5_0", -1, {}, -1},
          {"five", "5-6_1", -1, {}, -1}, {"six", "5-6_1", -1, {}, -1}}},
        {"\xA3\xB1{::pron{a}} hi", EN, 1, 2,
         {{"\xA3\xB1", "\xA3\xB1_0", 1033, {}, -1}, {"hi", "hi_1", -1, {}, -1}}},
        {"{::cmd{f_ukey=a}} Hi \xC4\xE3 there", EN, 1, 2,
         {{"hi", "hi_0", -1, {}, -1}, {"there", "there_2", -1, {}, -1}}},
        {"a | b", EN, 1, -1, {}},

        {"{::cmd{f_tdet=true}}ni3 hao3", ZH, 6, 2, {{"ni3", "", -1, {}, -1}, {"hao3", "", -1, {}, -1}}},
        {"ni3 xx9", ZH, 6, 2, {{"ni3", "", -1, {}, -1}, {"xx9", "", 1033, {}, -1}}},
        {"abc123", ZH, 1, 6,
         {{"a", "", -1, {}, -1}, {"b", "", -1, {}, -1}, {"c", "", -1, {}, -1},
          {"1", "", -1, {}, -1}, {"2", "", -1, {}, -1}, {"3", "", -1, {}, -1}}},
        {"a-b{::pron{x}}, \xC4\xE3\xA1\xA3", ZH, 1, 3,
         {{"a", "", -1, {}, -1}, {"b", "", -1, {}, -1}, {"\xC4\xE3", "", -1, {}, -1}}},
        {"\xC4\xE3{::pron{ni3}}", ZH, 1, 1, {{"\xC4\xE3", "", 104, {{"ni3"}}, 104}}},
        {"\xC4\xE3{::pron{ni3},{ni2}}", ZH, 1, 1, {{"\xC4\xE3", "", 104, {{"ni3"}, {"ni2"}}, 104}}},
        {"\xBA\xC3 \xC4\xE3{::pron{ni3,hao3}}", ZH, 1, -1, {{"\xBA\xC3", "", -1, {}, -1}}},
        {"\xA3\xB1", ZH, 1, 1, {{"\xA3\xB1", "", 1033, {}, -1}}},
        {"", ZH, 1, 0, {}},
    };
    for (const Case& c : cases) {
        // Starting with one blank word shows that both entry points clear the list, even for empty
        // text.
        std::vector<word_t> out(1);
        auto mode = static_cast<pron_eval_mode>(c.mode);
        int result = c.lang == EN ? processor.English2Token(c.text, out, mode)
                                  : processor.Chinese2Token(c.text, out, mode);
        EXPECT_EQ(result, c.result) << c.text;
        EXPECT_EQ(summarise(out), c.words) << c.text;
    }
}

TEST_F(ReferenceTxtProcessor, FailuresAreLogged) {
    std::vector<word_t> out;
    {
        log_capture log;
        // The same kind of block succeeds in mode 4 in the table above, so the mode alone causes
        // this failure.
        EXPECT_EQ(processor.English2Token("@@{::words{a}}", out, pron_eval_mode(1)), -1);
        EXPECT_TRUE(log.contains(3, "English2Token, multi candidate ref is only used in mode dialogue"));
    }
    {
        log_capture log;
        EXPECT_EQ(processor.Chinese2Token("x{::pron}", out, pron_eval_mode(1)), -1);
        EXPECT_TRUE(log.contains(3, "Chinese2Token failed,grammar parser failed : x{::pron}"));
    }
    {
        log_capture log;
        // The size in the message counts the parts within one pronunciation. A Chinese character
        // takes a single part, so {a,b,c} fails, while the two alternatives {ni3},{ni2} are
        // accepted in the table above.
        EXPECT_EQ(processor.Chinese2Token("\xC4\xE3{::pron{a,b,c}}", out, pron_eval_mode(1)), -1);
        EXPECT_TRUE(log.contains(
            3, "Chinese2Token failed, grammar parser invalid chinese user define prons size: 3"));
    }
    {
        log_capture log;
        // An unknown syllable is logged but does not stop the call: it is kept as a word, so the
        // count is 1.
        EXPECT_EQ(processor.Chinese2Token("zz9", out, pron_eval_mode(6)), 1);
        EXPECT_TRUE(log.contains(3, "Chinese2Token parse zz9 failed"));
    }
}

TEST_F(ReferenceTxtProcessor, AlternativesAreBounded) {
    // Builds a word with n alternatives; for n = 2 the text is hello{::pron{a},{a}}. The comma
    // goes before every group but the first.
    auto block = [](size_t n) {
        std::string text = "hello{::pron";
        for (size_t i = 0; i < n; ++i) text += i == 0 ? "{a}" : ",{a}";
        return text + "}";
    };
    const size_t limit = reference_txt_processor::kMaxAlternatives;
    std::vector<word_t> out;
    EXPECT_EQ(processor.English2Token(block(limit), out, pron_eval_mode(1)), 1);
    // The alternatives are all identical, so this also shows that repeats are neither merged nor
    // left out of the limit.
    EXPECT_EQ(out[0].prons.size(), limit);
    EXPECT_EQ(processor.English2Token(block(limit + 1), out, pron_eval_mode(1)), -1);
    std::string candidates = "@@{::words";
    // The loop includes i == limit and so writes limit + 1 candidates, one more than is allowed.
    for (size_t i = 0; i <= limit; ++i) candidates += i == 0 ? "{a}" : ",{a}";
    EXPECT_EQ(processor.English2Token(candidates + "}", out, pron_eval_mode(4)), -1);
}

TEST_F(ReferenceTxtProcessor, NumbersReadOutAreBounded) {
    // Each spoken digit carries the whole item in its key: the length is capped.
    const size_t limit = reference_txt_processor::kMaxSpelledLength;
    struct Case {
        std::string text;
        int result;
    };
    // In the accepted rows each byte becomes one word, so the word count equals the length. The
    // prefix "1." uses two bytes and reads as "one point", which leaves limit - 2 digits; with a
    // limit of 64 that is 62 fives and 64 words. In the last row the two halves of 32 digits and
    // the hyphen make 65 bytes, so the length of the whole item counts and not that of each group.
    const std::vector<Case> cases = {
        {std::string(limit, '9'), static_cast<int>(limit)},
        {std::string(limit + 1, '9'), -1},
        {"1." + std::string(limit - 2, '5'), static_cast<int>(limit)},
        {"1." + std::string(limit - 1, '5'), -1},
        {"hi " + std::string(limit / 2, '1') + "-" + std::string(limit / 2, '2'), -1},
    };
    for (const Case& c : cases) {
        log_capture log;
        std::vector<word_t> out;
        EXPECT_EQ(processor.English2Token(c.text, out, pron_eval_mode(1)), c.result) << c.text;
        if (c.result > 0) {
            // The key of the last word still has position 0, since everything was read out of one
            // item.
            EXPECT_EQ(out.back().key, c.text + "_0");
        } else {
            EXPECT_TRUE(log.contains("is too long to read out, at most 64 bytes are allowed"));
        }
    }
}

TEST_F(ReferenceTxtProcessor, EveryClockTimeIsReadOut) {
    // Every time the scanner accepts (one or two digits each side, any separator), read
    // against a reading spelled out here: a valid time is the hour as a number, then
    // "o'clock", "o" and the digit, or the minute as a number; anything past 24:59 is read
    // as the digits alone.
    const std::vector<std::string> ones = {"zero", "one", "two", "three", "four",
                                           "five", "six", "seven", "eight", "nine"};
    const std::vector<std::string> teens = {"ten",     "eleven",  "twelve",    "thirteen",
                                            "fourteen", "fifteen", "sixteen", "seventeen",
                                            "eighteen", "nineteen"};
    // Indexed by the tens digit. The first two places are empty because numbers below 20 are
    // handled before this table is used.
    const std::vector<std::string> tens = {"", "", "twenty", "thirty", "forty",
                                           "fifty", "sixty", "seventy", "eighty", "ninety"};
    auto number = [&](int n) {  // 0-99 as said, no leading zero
        std::vector<std::string> words;
        if (n < 10) {
            words = {ones[n]};
        } else if (n < 20) {
            words = {teens[n - 10]};
        } else {
            words = {tens[n / 10]};
            if (n % 10 != 0) words.push_back(ones[n % 10]);
        }
        return words;
    };
    // Takes the digits as text, since a number would lose its leading zeros: 07 followed by 60
    // must give "zero seven six zero".
    auto digits = [&](const std::string& d) {  // two digits are a number unless led by 0
        if (d.size() == 2 && d[0] != '0') return number(std::stoi(d));
        std::vector<std::string> words;
        for (char c : d) words.push_back(ones[c - '0']);
        return words;
    };
    // Holds 110 spellings: 0 to 9, then 00 to 99. Values below ten therefore occur both with and
    // without a leading zero. Used for hour and minute with four separators, they make 48,400
    // times.
    std::vector<std::string> fields;
    for (int n = 0; n < 10; ++n) fields.push_back(std::to_string(n));
    for (int n = 0; n < 100; ++n) {
        fields.push_back(std::string(n < 10 ? "0" : "") + std::to_string(n));
    }
    // One ASCII colon and three two-byte separators; the reading has to be the same for all of
    // them.
    const std::vector<std::string> separators = {":", "\xA3\xBA", "\xA6\xDC", "\xA9\x73"};
    int failures = 0;
    for (const std::string& separator : separators) {
        for (const std::string& h : fields) {
            for (const std::string& m : fields) {
                // std::stoi reads base ten by default, so 08 and 09 are plain 8 and 9 and not
                // faulty octal numbers.
                const int hour = std::stoi(h), minute = std::stoi(m);
                std::vector<std::string> want;
                if (hour > 24 || minute >= 60) {
                    // An invalid time has at least three digits once joined, so it is spelled one
                    // by one: 25:00 becomes 2500 and reads "two five zero zero".
                    want = digits(h + m);
                } else {
                    // Working from the value drops a leading zero, so 07 and 7 both start with
                    // "seven".
                    want = number(hour);
                    std::vector<std::string> tail = number(minute);
                    if (minute == 0) tail = {"o'clock"};
                    // The value is 5 for both 5 and 05, so either spelling of the minute must read
                    // "o five".
                    if (minute > 0 && minute < 10) tail = {"o", ones[minute]};
                    want.insert(want.end(), tail.begin(), tail.end());
                }
                const std::string text = h + separator + m;
                std::vector<word_t> out;
                const int result = processor.English2Token(text, out, pron_eval_mode(1));
                std::vector<std::string> got;
                bool keys_ok = true;
                for (const word_t& w : out) {
                    got.push_back(w.word);
                    // The checks on single words are gathered in one flag, so a bad time gives one
                    // report and not one for each word.
                    keys_ok = keys_ok && w.key == text + "_0" && w.type == -1;
                }
                if (result != static_cast<int>(want.size()) || got != want || !keys_ok) {
                    ADD_FAILURE() << h << " " << m << " (separator " << separator.size()
                                  << " bytes): got " << testing::PrintToString(got) << ", want "
                                  << testing::PrintToString(want);
                    // Ten reports are enough to show a pattern; without this stop, one broken rule
                    // could print thousands.
                    if (++failures == 10) return;
                }
            }
        }
    }
}

TEST_F(ReferenceTxtProcessor, StringListFormOfChinese) {
    // This overload returns bare strings. The stale entry must be gone afterwards, and the result
    // is again the word count.
    std::vector<std::string> out{"stale"};
    EXPECT_EQ(processor.Chinese2Token("ab\xC4\xE3", out, pron_eval_mode(1)), 3);
    EXPECT_EQ(out, (std::vector<std::string>{"a", "b", "\xC4\xE3"}));
}

TEST_F(ReferenceTxtProcessor, ReadDynParams) {
    struct Case {
        std::string text;
        std::map<std::string, std::string> before;
        // On success this is the size of the map after the call, not the number of values read:
        // one new value added to a map that already holds z_z gives 2. Text without a command
        // gives 0 even when the map has entries, and a command with no text after it in its
        // section gives -1.
        int result;
        std::map<std::string, std::string> after;
    };
    // A repeated name keeps its last value, so a_b=1 followed by a_b=2 leaves 2. Reading stops at
    // the first separator after a section with text, so e_f in the second section is not taken
    // over. Empty sections and a leading "#" are passed over.
    const std::vector<Case> cases = {
        {"{::cmd{f_tdet=true}}ni3 hao3", {}, 1, {{"f_tdet", "true"}}},
        {" \t ", {{"k", "v"}}, 0, {{"k", "v"}}},
        {"|#|", {}, 0, {}},
        {"  # | ", {}, 0, {}},
        {"{::cmd{a_b=1},{a_b=2},{c_d=x}}hi|{::cmd{e_f=3}}yo", {}, 2, {{"a_b", "2"}, {"c_d", "x"}}},
        {"#{::cmd{a_b=1.5}}hi", {}, 1, {{"a_b", "1.5"}}},
        {"{::cmd{a_b=1}}x", {{"z_z", "9"}}, 2, {{"a_b", "1"}, {"z_z", "9"}}},
        {"hello | world", {}, 0, {}},
        {"{::cmd{f_tdet=true}}|hello", {}, -1, {}},
        {"{::cmd{f_tdet=true}}", {}, -1, {}},
        // GBK 0x96 0x7C ends in the byte of '|': a character, not a separator.
        {"{::cmd{f_tdet=true}}\x96\x7C", {}, 1, {{"f_tdet", "true"}}},
        {"{::cmd{a_b=1}}\x96\x7C|{::cmd{c_d=2}}x", {}, 1, {{"a_b", "1"}}},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> params = c.before;
        EXPECT_EQ(processor.ReadDynParams(c.text, params), c.result) << c.text;
        // Checked for failing rows too: a refused command must not leave its values in the map.
        EXPECT_EQ(params, c.after) << c.text;
    }
}

TEST(ReferenceTxtProcessorHelpers, SmallHelpers) {
    using P = reference_txt_processor;
    EXPECT_EQ(P::word_to_keyword("hello", 12), "hello_12");
    // The empty string counts as a number because no character in it is a non-digit.
    EXPECT_TRUE(P::is_number(""));
    EXPECT_TRUE(P::is_number("0123"));
    EXPECT_FALSE(P::is_number("12a"));
    EXPECT_TRUE(P::has_alphabet("12Z"));
    EXPECT_FALSE(P::has_alphabet("12-'"));
    EXPECT_TRUE(P::has_alt_char("a'b"));
    EXPECT_TRUE(P::has_alt_char("a-b"));
    EXPECT_FALSE(P::has_alt_char("ab"));
    // Only runs of the same character shrink. Where a hyphen meets an apostrophe both stay, so
    // "--''--" becomes "-'-".
    const std::vector<std::pair<std::string, std::string>> dedup = {
        {"", ""}, {"a---b''''c", "a-b'c"}, {"--''--", "-'-"}, {"plain", "plain"}};
    for (const auto& [in, want] : dedup) {
        std::string text = in;
        EXPECT_EQ(P::remove_duplicate_alt_char(text), 1);
        EXPECT_EQ(text, want);
    }
}

TEST(ReferenceTxtProcessorInit, RefusesBadResources) {
    using P = reference_txt_processor;
    yk_test::text_tables_reset tables;
    {
        log_capture log;
        std::istringstream base, expand, punctuation, word_map, pinyin;
        // The base word stream is the one that must be readable; a bad state on it ends the load
        // with 0.
        base.setstate(std::ios::failbit);
        EXPECT_EQ(P::init(base, expand, punctuation, word_map, pinyin), 0);
        EXPECT_TRUE(log.contains(3, "init failed,input param base word stream is bad:  "));
    }
    {
        log_capture log;
        EXPECT_EQ(P::init_str("w\n", "", "", "", "ok1 a b c\nbad1 a b\nlater a b c\n"), 0);
        EXPECT_TRUE(log.contains(3, "reference_txt_processor::init failed,invalid format: bad1 a b"));
        // Loading stops at the malformed line but is not rolled back: the entry before it stays
        // and "later" is not reached. After a result of 0 the tables can thus be partly filled.
        EXPECT_EQ(P::m_pinyin_set, (std::set<std::string>{"ok1"}));
    }
    {
        log_capture log;
        std::istringstream base("w\n"), expand, punctuation, word_map, pinyin;
        // The expand and word map streams are optional. Whether badbit or failbit is set, the load
        // logs the skipped resource and still returns 1.
        expand.setstate(std::ios::badbit);
        word_map.setstate(std::ios::failbit);
        EXPECT_EQ(P::init(base, expand, punctuation, word_map, pinyin), 1);
        EXPECT_TRUE(log.contains(1, "init input param expand word stream is bad, no expand word loaded "));
        EXPECT_TRUE(log.contains(1, "init input param is_word_map stream is bad, no word map item loaded "));
    }
}

// Empty texts are resources that hold nothing: a second load with empty punctuation
// and pinyin texts leaves those sets empty; the word lists and the word map only ever
// grow, so they keep what the first load gave.
TEST(ReferenceTxtProcessorInit, EmptyTextsAreReadable) {
    using P = reference_txt_processor;
    yk_test::text_tables_reset tables;
    ASSERT_EQ(P::init_str(kBase, kExpand, kPunctuation, kWordMap, kPinyin), 1);
    log_capture log;
    EXPECT_EQ(P::init_str("", "", "", "", ""), 1);
    // An empty stream must not be taken for an unreadable one, so none of these messages may
    // appear.
    for (const char* unread : {"init failed,input param base word stream is bad:  ",
                               "init input param expand word stream is bad, no expand word loaded ",
                               "init input param is_punc stream is bad, no punc loaded ",
                               "init input param is_word_map stream is bad, no word map item loaded ",
                               "init input param is_pinyin stream is bad, no pinyin item loaded "})
        EXPECT_FALSE(log.contains(std::string(unread))) << unread;
    EXPECT_TRUE(P::m_punctuation_set.empty());
    EXPECT_TRUE(P::m_pinyin_set.empty());
    EXPECT_EQ(P::m_base_word_dict.list(), (std::vector<std::string>{"7", "hello", "world"}));
    EXPECT_EQ(P::m_exp_word_dict.list(), (std::vector<std::string>{"apples"}));

    // With the punctuation gone, a hyphen is a character like any other.
    std::vector<word_t> words;
    // Three words come back, "a", "-" and "b", where the loaded punctuation set would have removed
    // the hyphen.
    EXPECT_EQ(P::pro_num_letter_chinese("a-b", words), 1);
    EXPECT_EQ(words.size(), 3u);
    reference_txt_processor processor;
    // The word map is still there.
    EXPECT_EQ(processor.English2Token("1st", words, pron_eval_mode(1)), 1);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].word, "first");
}
