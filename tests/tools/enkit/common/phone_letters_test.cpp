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

}  // namespace
