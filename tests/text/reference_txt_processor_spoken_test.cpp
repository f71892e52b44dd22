/*
 * Checks how written items become spoken words, calling the conversion functions directly rather
 * than through the tokenizer. The English converters share one signature and append words that
 * carry the caller's key; the Chinese splitter takes no key and replaces the contents of its
 * output. Both report 1 for success and 0 for input they cannot read, and empty input is a success
 * without words.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "text/reference_txt_processor.h"
#include "tests/support/text_tables.h"

using yk_asr_txt_pron_eval::reference_txt_processor;
using yk_asr_txt_pron_eval::word_t;

namespace {

using converter = std::function<int(const std::string&, std::vector<word_t>&, const std::string&)>;

std::vector<std::string> texts(const std::vector<word_t>& words) {
    std::vector<std::string> out;
    for (const word_t& w : words) out.push_back(w.word);
    return out;
}

}  // namespace

TEST(SpokenForms, EnglishReadings) {
    using P = reference_txt_processor;
    // Storing the functions under one std::function type lets a single table drive all five
    // converters.
    const converter number = P::pro_number_int, decimal = P::pro_number_float,
                    groups = P::pro_comb_digit, time = P::pro_time_digit,
                    hyphens = P::pro_alphabet_with_alt_char;
    struct Case {
        converter convert;
        std::string input;
        int result;
        std::vector<std::string> words;
    };
    // Two digits without a leading zero are read as a number, so 21 gives "twenty one", while 05
    // and anything longer goes digit by digit. Decimals and digit groups spell every digit, even
    // in 10.25 or 10-20. In times a leading zero of the hour is dropped, a minute below ten gets
    // "o" before it, and minute zero becomes "o'clock". Hour 24 is still accepted; 25 and minute
    // 60 are not.
    const std::vector<Case> cases = {
        {number, "7", 1, {"seven"}},
        {number, "15", 1, {"fifteen"}},
        {number, "10", 1, {"ten"}},
        {number, "21", 1, {"twenty", "one"}},
        {number, "40", 1, {"forty"}},
        {number, "99", 1, {"ninety", "nine"}},
        {number, "05", 1, {"zero", "five"}},
        {number, "100", 1, {"one", "zero", "zero"}},
        {number, "1234", 1, {"one", "two", "three", "four"}},
        {number, "2019", 1, {"two", "zero", "one", "nine"}},
        {number, "", 1, {}},
        {decimal, "1.5", 1, {"one", "point", "five"}},
        {decimal, "10.25", 1, {"one", "zero", "point", "two", "five"}},
        {decimal, "1x.5", 1, {"one", "point", "five"}},
        {groups, "5-6", 1, {"five", "six"}},
        {groups, "10-20", 1, {"one", "zero", "two", "zero"}},
        {groups, "1--2", 1, {"one", "two"}},
        {time, "10:30", 1, {"ten", "thirty"}},
        {time, "9:45", 1, {"nine", "forty", "five"}},
        {time, "5:05", 1, {"five", "o", "five"}},
        {time, "5:5", 1, {"five", "o", "five"}},
        {time, "12:00", 1, {"twelve", "o'clock"}},
        {time, "0:15", 1, {"zero", "fifteen"}},
        {time, "24:00", 1, {"twenty", "four", "o'clock"}},
        {time, "10:11", 1, {"ten", "eleven"}},
        {time, "07:20", 1, {"seven", "twenty"}},
        {time, "10\xA3\xBA" "30", 1, {"ten", "thirty"}},
        {time, "25:00", 0, {}},
        {time, "12:60", 0, {}},
        {time, "99999999999999999999:1", 0, {}},
        // Bytes below "0" count negative: long runs of them must not overflow either.
        {time, "1:" + std::string(30, ' '), 0, {}},
        {time, std::string(30, '!') + ":1", 0, {}},
        {time, "1:\xB0", 0, {}},  // a lone lead byte cannot be split
        {hyphens, "well-known", 1, {"well", "known"}},
        {hyphens, "a--b-", 1, {"a", "b"}},
    };
    for (const Case& c : cases) {
        // The converters append, so each case needs its own empty vector.
        std::vector<word_t> out;
        EXPECT_EQ(c.convert(c.input, out, "item_3"), c.result) << c.input;
        EXPECT_EQ(texts(out), c.words) << c.input;
        for (const word_t& w : out) {
            EXPECT_EQ(w.key, "item_3");
            EXPECT_EQ(w.type, -1);
            EXPECT_TRUE(w.prons.empty());
        }
    }
}

// The second call must leave the first word in place and use its own key, since one token list is
// filled by several conversions.
TEST(SpokenForms, ConversionsAppend) {
    std::vector<word_t> out;
    reference_txt_processor::pro_number_int("7", out, "a_0");
    reference_txt_processor::pro_number_int("8", out, "b_1");
    ASSERT_EQ(texts(out), (std::vector<std::string>{"seven", "eight"}));
    EXPECT_EQ(out[1].key, "b_1");
}

TEST(SpokenForms, ChineseCharacters) {
    yk_test::text_tables_reset tables;
    // The set is filled by hand, so the hyphen and the two-byte mark are the only punctuation
    // here. Members of it are dropped from the result, as the space is.
    reference_txt_processor::m_punctuation_set = {"-", "\xA1\xA3"};
    struct Case {
        std::string input;
        int result;
        std::vector<std::string> words;
    };
    const std::vector<Case> cases = {
        {"abc", 1, {"a", "b", "c"}},
        {"12", 1, {"1", "2"}},
        {"a-b", 1, {"a", "b"}},
        {"\xC4\xE3 \xA1\xA3x", 1, {"\xC4\xE3", "x"}},
        {"", 1, {}},
        {"ab\xB0", 0, {}},
    };
    for (const Case& c : cases) {
        // Two blank words are put in first to show that they are discarded, even for the empty
        // input and for the failing one. That last case also shows that "a" and "b", which stand
        // before the broken byte, are not handed out.
        std::vector<word_t> out(2);
        EXPECT_EQ(reference_txt_processor::pro_num_letter_chinese(c.input, out), c.result);
        EXPECT_EQ(texts(out), c.words) << c.input;
        for (const word_t& w : out) EXPECT_TRUE(w.key.empty());
    }
}
