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
        // Letters that spell a run of phones: each phone of the run carries them all.
        {"box", {"b", "aa", "k", "s"}, {"b", "o", "x", "x"}},
        {"sixty", {"s", "ih", "k", "s", "t", "iy"}, {"s", "i", "x", "x", "t", "y"}},
        {"example", {"ih", "g", "z", "ae", "m", "p", "ah", "l"}, {"e", "x", "x", "a", "m", "p", "le", "le"}},
        {"cute", {"k", "y", "uw", "t"}, {"c", "u", "u", "te"}},
        {"prism", {"p", "r", "ih", "z", "ah", "m"}, {"p", "r", "i", "s", "m", "m"}},
        {"what'd", {"hh", "w", "ah", "t", "ih", "d"}, {"wh", "wh", "a", "t", "'d", "'d"}},
        {"boris's", {"b", "ao", "r", "ih", "s", "ih", "z"}, {"b", "o", "r", "i", "s", "'s", "'s"}},
        {"mcdonald", {"m", "ah", "k", "d", "aa", "n", "ah", "l", "d"},
         {"mc", "mc", "mc", "d", "o", "n", "a", "l", "d"}},
        {"bilicki", {"b", "ih", "l", "ih", "t", "s", "k", "iy"}, {"b", "i", "l", "i", "c", "c", "k", "i"}},
        {"senor", {"s", "iy", "n", "y", "ao", "r"}, {"s", "e", "n", "n", "o", "r"}},
        // Abbreviations read letter by letter spell each letter's (or digit's) name.
        {"abc", {"ey", "b", "iy", "s", "iy"}, {"a", "b", "b", "c", "c"}},
        {"c1", {"s", "iy", "w", "ah", "n"}, {"c", "c", "1", "1", "1"}},
        {"w", {"d", "ah", "b", "ah", "l", "y", "uw"}, {"w", "w", "w", "w", "w", "w", "w"}},
        // Abbreviations read as the whole word do not match their letters.
        {"mr", {"m", "ih", "s", "t", "er"}, {}},
        {"aol", {"ah", "m", "er", "ih", "k", "ah", "aa", "n", "l", "ay", "n"}, {}},
        // No letters or no phones.
        {"a", {}, {}},
        {"", {"ah"}, {}},
        // Only lower-case letters, digits and apostrophes are spelt.
        {"a.m.", {"ey", "eh", "m"}, {}},
        {"Box", {"b", "aa", "k", "s"}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(enkit::align_phone_letters(c.word, c.phones), c.letters) << c.word;
    }
}

TEST(PhoneLetters, LineJoinsPhonesAndLettersByHash) {
    EXPECT_EQ(enkit::phone_letter_line("cat", {"k", "ae", "t"}), "cat k#ae#t c#a#t\n");
    EXPECT_EQ(enkit::phone_letter_line("box", {"b", "aa", "k", "s"}), "box b#aa#k#s b#o#x#x\n");
    EXPECT_EQ(enkit::phone_letter_line("mr", {"m", "ih", "s", "t", "er"}), "");
}

// A hyphenated word aligns part by part, the hyphen riding with the letters before it; the
// plain line refuses the hyphen.
TEST(PhoneLetters, JoinedLineAlignsEachPartAndKeepsTheHyphen) {
    const std::vector<std::string> twenty = {"t", "w", "eh", "n", "t", "iy"},
                                   second = {"s", "eh", "k", "ah", "n", "d"},
                                   cat = {"k", "ae", "t"}, mr = {"m", "ih", "s", "t", "er"};
    EXPECT_EQ(enkit::joined_phone_letter_line({"twenty", "second"}, {twenty, second}),
              "twenty-second t#w#eh#n#t#iy#s#eh#k#ah#n#d t#w#e#n#t#y-#s#e#c#o#n#d\n");
    EXPECT_EQ(enkit::joined_phone_letter_line({"cat", "cat", "cat"}, {cat, cat, cat}),
              "cat-cat-cat k#ae#t#k#ae#t#k#ae#t c#a#t-#c#a#t-#c#a#t\n");
    EXPECT_EQ(enkit::joined_phone_letter_line({"cat"}, {cat}),
              enkit::phone_letter_line("cat", cat));
    std::vector<std::string> joined = twenty;
    joined.insert(joined.end(), second.begin(), second.end());
    EXPECT_EQ(enkit::phone_letter_line("twenty-second", joined), "");
    // The x of sixty spells k and s (the spoken forms of 61st to 69th had no letters).
    EXPECT_EQ(enkit::joined_phone_letter_line({"sixty", "fifth"}, {{"s", "ih", "k", "s", "t", "iy"},
                                                                   {"f", "ih", "f", "th"}}),
              "sixty-fifth s#ih#k#s#t#iy#f#ih#f#th s#i#x#x#t#y-#f#i#f#th\n");
    // A part that does not align, counts that differ, nothing at all.
    EXPECT_EQ(enkit::joined_phone_letter_line({"cat", "mr"}, {cat, mr}), "");
    EXPECT_EQ(enkit::joined_phone_letter_line({"cat", "cat"}, {cat}), "");
    EXPECT_EQ(enkit::joined_phone_letter_line({}, {}), "");
}

}  // namespace
