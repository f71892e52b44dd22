// Phone-letter splits of real CMU pronunciations, worked by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phone_letters.h"

namespace {

struct Case {
    const char* word;
    std::vector<std::string> phones;
    std::vector<std::string> letters;  // empty: no split
};

TEST(PhoneLetters, SplitsSpellingsByPhone) {
    const std::vector<Case> cases = {
        {"cat", {"k", "ae", "t"}, {"c", "a", "t"}},
        {"ship", {"sh", "ih", "p"}, {"sh", "i", "p"}},
        {"knight", {"n", "ay", "t"}, {"kn", "igh", "t"}},
        {"though", {"dh", "ow"}, {"th", "ough"}},
        {"queen", {"k", "w", "iy", "n"}, {"q", "u", "ee", "n"}},
        {"phone", {"f", "ow", "n"}, {"ph", "o", "ne"}},
        // Every phone needs a letter: "box" has three letters for four phones.
        {"box", {"b", "aa", "k", "s"}, {}},
        // No letters or no phones.
        {"a", {}, {}},
        {"", {"ah"}, {}},
        // Only lower-case letters and apostrophes are spelt.
        {"a.m.", {"ey", "eh", "m"}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(enkit::align_phone_letters(c.word, c.phones), c.letters) << c.word;
    }
}

TEST(PhoneLetters, LineJoinsPhonesAndLettersByHash) {
    EXPECT_EQ(enkit::phone_letter_line("cat", {"k", "ae", "t"}), "cat k#ae#t c#a#t\n");
    EXPECT_EQ(enkit::phone_letter_line("box", {"b", "aa", "k", "s"}), "");
}

// A hyphenated word aligns part by part, the hyphen riding with the letters before it; the
// plain line refuses the hyphen.
TEST(PhoneLetters, JoinedLineAlignsEachPartAndKeepsTheHyphen) {
    const std::vector<std::string> twenty = {"t", "w", "eh", "n", "t", "iy"},
                                   second = {"s", "eh", "k", "ah", "n", "d"},
                                   cat = {"k", "ae", "t"}, box = {"b", "aa", "k", "s"};
    EXPECT_EQ(enkit::joined_phone_letter_line({"twenty", "second"}, {twenty, second}),
              "twenty-second t#w#eh#n#t#iy#s#eh#k#ah#n#d t#w#e#n#t#y-#s#e#c#o#n#d\n");
    EXPECT_EQ(enkit::joined_phone_letter_line({"cat", "cat", "cat"}, {cat, cat, cat}),
              "cat-cat-cat k#ae#t#k#ae#t#k#ae#t c#a#t-#c#a#t-#c#a#t\n");
    EXPECT_EQ(enkit::joined_phone_letter_line({"cat"}, {cat}),
              enkit::phone_letter_line("cat", cat));
    std::vector<std::string> joined = twenty;
    joined.insert(joined.end(), second.begin(), second.end());
    EXPECT_EQ(enkit::phone_letter_line("twenty-second", joined), "");
    // A part that does not align, counts that differ, nothing at all.
    EXPECT_EQ(enkit::joined_phone_letter_line({"cat", "box"}, {cat, box}), "");
    EXPECT_EQ(enkit::joined_phone_letter_line({"cat", "cat"}, {cat}), "");
    EXPECT_EQ(enkit::joined_phone_letter_line({}, {}), "");
}

}  // namespace
