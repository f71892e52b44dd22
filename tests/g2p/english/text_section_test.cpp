/*
 * Checks how English text is cut into a doubly linked queue of sections and how a walk over that
 * queue turns it into spoken words. TextToQueue builds the queue, SectionProcess appends the words
 * to a string, and FreeSectionQueue releases the sections, so whatever a test needs from them is
 * copied or checked before that call. Two helpers wrap this sequence, one giving the raw sections
 * and the other the joined words. The remaining tests call AddSection, ProcessUpperCase and
 * RuleSearch directly, and the capitals test also builds lexicons in memory.
 */
#include "g2p/english/text_section.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "en_text_writer.h"
#include "g2p/english/en_text_lib.h"
#include "tests/support/en_text_kit.h"

namespace {

// Gives the sections as (text, kind) pairs that own their strings, so the queue can be freed
// before the caller compares them. Each back link is checked on the way: the first section must
// have a null prev.
std::vector<std::pair<std::string, uint32_t>> queue_of(const char* text) {
    std::vector<std::pair<std::string, uint32_t>> out;
    TSection* q = TextToQueue(1, text);
    const TSection* prev = nullptr;
    for (TSection* s = q; s != nullptr; s = s->next) {
        EXPECT_EQ(s->prev, prev);
        prev = s;
        out.emplace_back(s->text, s->kind);
    }
    FreeSectionQueue(q);
    return out;
}

// Runs the whole path from text to words with one blank between them. Reading the output back word
// by word drops trailing and doubled blanks, so the expected strings need not carry them. Without
// a handle the walk runs with no lexicon.
std::string spoken(const char* text, const EnTextHandle* handle = nullptr) {
    TSection* queue = TextToQueue(1, text);
    std::string out;
    SectionProcess(handle, queue, out);
    FreeSectionQueue(queue);
    std::istringstream words(out);
    std::string word, joined;
    while (words >> word) joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

TEST(text_section, queue_cuts_runs_and_single_characters) {
    using q = std::vector<std::pair<std::string, uint32_t>>;
    // The second value is the kind: 0 for a run of letters, 1 for a run of digits, 2 for a single
    // other character, blanks included.
    EXPECT_EQ(queue_of("don't"), (q{{"don", 0}, {"'", 2}, {"t", 0}}));
    EXPECT_EQ(queue_of("ab12 $"), (q{{"ab", 0}, {"12", 1}, {" ", 2}, {"$", 2}}));
    EXPECT_EQ(queue_of("x"), (q{{"x", 0}}));
    EXPECT_TRUE(queue_of("").empty());
    EXPECT_EQ(TextToQueue(1, nullptr), nullptr);
    const std::string letters(30, 'a');
    // A run is cut after 24 characters, so 30 letters make sections of 24 and 6.
    EXPECT_EQ(queue_of(letters.c_str()), (q{{std::string(24, 'a'), 0}, {std::string(6, 'a'), 0}}));
    // Digit runs are cut the same way, in text order.
    const std::string digits = std::string(24, '1') + std::string(6, '2');
    EXPECT_EQ(queue_of(digits.c_str()), (q{{std::string(24, '1'), 1}, {std::string(6, '2'), 1}}));
    const std::string long_digits = std::string(50, '9');
    EXPECT_EQ(queue_of(long_digits.c_str()),
              (q{{std::string(24, '9'), 1}, {std::string(24, '9'), 1}, {std::string(2, '9'), 1}}));
}

TEST(text_section, add_section_sets_kind_and_links) {
    TSection* q = AddSection("", nullptr);
    EXPECT_EQ(q, nullptr);
    // AddSection returns the head of the queue, so its result must be kept: the first call creates
    // the queue and the later ones append at its tail.
    q = AddSection("Ab", nullptr);
    q = AddSection("9", q);
    q = AddSection("-", q);
    q = AddSection("a-very-long-text-of-more-than-27-bytes", q);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->kind, 0u);
    EXPECT_EQ(q->next->kind, 1u);
    EXPECT_EQ(q->next->next->kind, 2u);
    // The 38 bytes given are cut to 27 in the section.
    EXPECT_EQ(std::string(q->next->next->next->text).size(), 27u);
    EXPECT_EQ(q->next->next->next->prev, q->next->next);
    FreeSectionQueue(q);
}

// Position decides several of these readings. In "3 + 4" the blanks put the digits four sections
// apart, so both stay cardinal and the sign is silent, while "13+14" stays cardinal because
// neither number is a month.
TEST(text_section, symbols_and_words) {
    const std::pair<const char*, const char*> rows[] = {
        // A digit section next to or two away from a month number (1-12) reads as an
        // ordinal, as in a date: so the 3 and the 4 of 3+4.
        {"3+4", "third add fourth"},
        {"13+14", "thirteen add fourteen"},
        {"3 + 4", "three four"},
        {"+86 10", "country code eighty six area code one zero"},
        {"(86)1234", "country code eighty six area code one two three four"},
        {"(abc)", "abc"},
        {"(86", "eighty six"},
        {"5%", "five percent"},
        {"%", ""},
        {"2*3", "second multiply third"},
        {"20*30", "twenty multiply thirty"},
        {"*", "asterisk"},
        {"a,b", "a comma b"},
        {"-5", "minus five"},
        {"5-3", "subtract third"},  // the 5 is no date: skipped
        {"6/3", "six over three"},
        {"a<b", "a smaller b"},
        {"<b>", "b larger"},  // only a ">" with a later "<" reads as a blank
        {"<b><", "b smaller"},
        {"a>b", "a larger b"},
        {"x=y", "x equal y"},
        {"~", "arrive"},
        {"don't", "don not"},
        {"it's", "it is"},
        {"we'll", "we will"},
        {"you're", "you are"},
        {"I'm", "I m"},
        {"#@!", ""},
        {"hello world", "hello world"},
    };
    for (const auto& [text, words] : rows) EXPECT_EQ(spoken(text), words) << text;
}

TEST(text_section, capitals_are_spelled_unless_the_lexicon_holds_the_word) {
    en_text_writer::Contents c = yk_test::tiny_contents();
    // The bytes are taken before "ibm" is added, so the two libraries differ in that one word.
    const std::vector<uint8_t> without = en_text_writer::file_bytes(c);
    c.words.push_back({"ibm", yk_test::en_codes("ay 1,b iy 0,eh m 1"), 0});
    const std::vector<uint8_t> with = en_text_writer::file_bytes(c);
    EnTextLib* lib_without = TextLibInitialENGFromBytes(without);
    EnTextLib* lib_with = TextLibInitialENGFromBytes(with);
    ASSERT_NE(lib_without, nullptr);
    ASSERT_NE(lib_with, nullptr);
    EnTextHandle* a = TextInitialENG(lib_without);
    EnTextHandle* b = TextInitialENG(lib_with);
    EXPECT_EQ(spoken("IBM", a), "I B M");
    EXPECT_EQ(spoken("IBM", b), "ibm");
    EXPECT_EQ(spoken("CAT dog", a), "cat dog");
    // Only words wholly in capitals are looked up or spelled; mixed case passes through as
    // written.
    EXPECT_EQ(spoken("Cat", a), "Cat");
    std::string out;
    TSection* q = TextToQueue(1, "IBM");
    // Returns 1 when it has written the word itself and 0 when the section is left to other
    // handling.
    EXPECT_EQ(ProcessUpperCase(&lib_without->lexicon, q, out), 1);
    EXPECT_EQ(out, "I B M ");
    FreeSectionQueue(q);
    q = TextToQueue(1, "IbM");
    EXPECT_EQ(ProcessUpperCase(&lib_without->lexicon, q, out), 0);
    FreeSectionQueue(q);
    TextFreeENG(a);
    TextFreeENG(b);
    TextLibFreeENG(lib_without);
    TextLibFreeENG(lib_with);
}

TEST(text_section, rule_search) {
    std::string out;
    EXPECT_EQ(RuleSearch("Dr.", out), "doctor");
    EXPECT_EQ(RuleSearch("e.g.", out), "for example");
    // Text that matches no rule comes back unchanged.
    EXPECT_EQ(RuleSearch("Mr.", out), "Mr.");
}

}  // namespace
