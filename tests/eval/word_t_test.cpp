#include "eval/word_t.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using yk_asr_pronunciation_evaluate::phone_t;
using yk_asr_pronunciation_evaluate::pron_t;
using yk_asr_pronunciation_evaluate::word_t;

namespace {

pron_t make_pron(const std::vector<std::string>& names) {
    pron_t pron;
    for (const std::string& name : names) {
        phone_t phone;
        phone.name = name;
        pron.phones.push_back(phone);
    }
    return pron;
}

word_t make_word(const std::string& text, const std::string& key,
                 const std::vector<std::vector<std::string>>& prons, int type) {
    word_t word;
    word.word = text;
    word.key = key;
    for (const auto& names : prons) word.prons.push_back(make_pron(names));
    word.type = type;
    return word;
}

}  // namespace

TEST(WordRecord, DefaultsAreUnset) {
    word_t word;
    EXPECT_EQ(word.type, -1);
    EXPECT_FLOAT_EQ(word.score, -1.0f);
    pron_t pron;
    EXPECT_EQ(pron.type, -1);
    phone_t phone;
    EXPECT_FLOAT_EQ(phone.score, -1.0f);
    EXPECT_EQ(phone.begin_frame, -1);
    EXPECT_EQ(phone.end_frame, -1);
}

TEST(WordRecord, PrintableForms) {
    struct Case {
        word_t word;
        std::string printed;
        std::string prons;
    };
    const std::vector<Case> cases = {
        {word_t(), "::   ->tag: -1", ""},
        {make_word("hello", "", {{"hh", "ah", "l", "ow"}}, 100),
         "hello::-hh-ah-l-ow   ->tag: 100", "-hh-ah-l-ow"},
        {make_word("hello", "", {{"hh", "ah", "l", "ow"}, {"hh", "eh", "l", "ow"}}, 100),
         "hello::-hh-ah-l-ow -hh-eh-l-ow   ->tag: 100", "-hh-ah-l-ow -hh-eh-l-ow"},
        {make_word("hello", "", {}, 100), "hello::   ->tag: 100", ""},
        {make_word("hello", "hello_0", {}, 1033), "hello:hello_0:   ->tag: 1033", ""},
        // An empty pronunciation leaves only its separating blank.
        {make_word("x", "x_3", {{}, {"a"}}, 104), "x:x_3: -a   ->tag: 104", " -a"},
        {make_word("x", "", {{}}, 5), "x::   ->tag: 5", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.word.to_string(), c.printed);
        EXPECT_EQ(c.word.prons_string(), c.prons);
    }
}

TEST(WordRecord, CopiesAreDeep) {
    word_t source = make_word("hello", "hello_0", {{"hh", "ah"}}, 100);
    word_t copy = source;
    copy.prons[0].phones[0].name = "xx";
    copy.prons[0].phones.push_back(phone_t());
    copy.prons.push_back(pron_t());
    EXPECT_EQ(source.to_string(), "hello:hello_0:-hh-ah   ->tag: 100");
    word_t assigned;
    assigned = source;
    source.prons.clear();
    EXPECT_EQ(assigned.prons_string(), "-hh-ah");
}
