/*
 * Checks the binary English lexicon: finding words in either case, their code strings, the layout
 * of the data, and the codes of the word tags. The small tests build a lexicon in memory with the
 * writer and load it through EnLexInitial. The last test parses the festlex source with its own
 * reader and compares it with the built library, so that an error in the writer cannot hide behind
 * a matching one in the look-up. That test needs both the festlex file and the g2p_data target.
 */
#include "g2p/english/en_lexicon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "en_text_writer.h"
#include "g2p/english/en_text_lib.h"
#include "tests/support/debian_data.h"
#include "tests/support/en_text_kit.h"
#include "tests/support/files.h"

namespace {

struct tiny_lexicon : ::testing::Test {
    void SetUp() override {
        // bytes is gone when SetUp returns, so lex can serve the tests only if it keeps no pointer
        // into it.
        const std::vector<uint8_t> bytes = en_text_writer::lexicon_bytes(yk_test::tiny_contents().words);
        ASSERT_TRUE(EnLexInitial(bytes.data(), bytes.size(), 0, lex));
    }
    EnLexicon lex;
};

TEST_F(tiny_lexicon, finds_every_word_with_its_code_string) {
    for (const yk_test::tiny_word& w : yk_test::tiny_words()) {
        EnLexEntry entry;
        ASSERT_EQ(EnLexLookup(&lex, w.word, &entry), 1) << w.word;
        EXPECT_STREQ(entry.word, w.word);
        EXPECT_EQ(std::string(entry.pron), yk_test::en_codes(w.pron)) << w.word;
    }
}

TEST_F(tiny_lexicon, code_strings_use_the_phone_codes_from_2) {
    // Worked by hand: dh is phone 10 -> '<', ah phone 2 -> '4', then the closer.
    EnLexEntry entry;
    ASSERT_EQ(EnLexLookup(&lex, "the", &entry), 1);
    EXPECT_STREQ(entry.pron, "<40");
    // ax of festlex and ah share a name but not a code: the kit writes "ah" as '4'.
    ASSERT_EQ(EnLexLookup(&lex, "cat", &entry), 1);
    // Worked the same way: k is phone 20 and gives 'F', ae is 1 and gives '3', t is 31 and gives
    // 'Q', and '1' closes the stressed syllable.
    EXPECT_STREQ(entry.pron, "F3Q1");
}

TEST_F(tiny_lexicon, search_is_case_free_and_bounded) {
    struct probe {
        const char* word;
        int result;
        const char* stored;
    };
    // The entry comes back in its stored spelling, so "paris" yields "Paris". Only whole words
    // match: neither the shorter "appl" nor the longer "apples" finds "apple".
    const probe probes[] = {
        {"Apple", 1, "apple"},  {"APPLE", 1, "apple"}, {"apple", 1, "apple"}, {"paris", 1, "Paris"},
        {"'em", 1, "'em"},      {"'EM", 1, "'em"},     {"appl", -1, ""},       {"apples", -1, ""},
        {"", -1, ""},           {"zzz", -1, ""},       {"abcdefghijklmnopqrstuvw", -1, ""},
    };
    for (const probe& p : probes) {
        EnLexEntry entry{};
        EXPECT_EQ(EnLexLookup(&lex, p.word, &entry), p.result) << p.word;
        // The entry is looked at only after a hit.
        if (p.result == 1) {
            EXPECT_STREQ(entry.word, p.stored) << p.word;
        }
    }
    EXPECT_EQ(EnLexLookup(nullptr, "apple", nullptr), -1);
}

TEST(en_lexicon, a_word_of_23_characters_is_never_found_even_when_stored_as_22_plus_one) {
    // 22 characters is the longest word that can be found. A search that cut its key to 22 would
    // take the 23-letter word below for this one.
    en_text_writer::LexWord w22{"abcdefghijklmnopqrstuv", yk_test::en_codes("ae 1"), 0};
    const std::vector<uint8_t> bytes = en_text_writer::lexicon_bytes({w22});
    EnLexicon lex;
    ASSERT_TRUE(EnLexInitial(bytes.data(), bytes.size(), 0, lex));
    EnLexEntry entry;
    EXPECT_EQ(EnLexLookup(&lex, "abcdefghijklmnopqrstuv", &entry), 1);
    EXPECT_EQ(EnLexLookup(&lex, "abcdefghijklmnopqrstuvw", &entry), -1);
}

TEST(en_lexicon, non_letter_words_live_in_section_26) {
    const std::vector<uint8_t> bytes = en_text_writer::lexicon_bytes(yk_test::tiny_contents().words);
    uint32_t section26;
    // The data starts with a table of 32-bit offsets, so the one for section 26 stands at byte
    // 104. memcpy is used because the bytes need not be aligned.
    std::memcpy(&section26, bytes.data() + 4 * 26, 4);
    // The section's first length block (one letter) starts 92 bytes in; its 3-letter block
    // holds the one record "'em": 25 + pronunciation width 3 + 1 bytes.
    uint32_t offsets[23];
    // A section opens with 23 offsets of 4 bytes, hence 92 as the start of its first block. Entry
    // k points to the words of k + 1 letters, and the difference between two neighbours is the
    // size of a block.
    std::memcpy(offsets, bytes.data() + section26, sizeof offsets);
    EXPECT_EQ(offsets[0], 92u);
    EXPECT_EQ(offsets[3] - offsets[2], 25u + 3u + 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + section26 + offsets[2])), "'em");
}

TEST(en_lexicon, coarse_tags) {
    // map_pos reduces fine tags to coarse ones and returns null for an unknown tag, so its result
    // needs a check before use. GetPOSCode has no code for a fine tag such as nn.
    EXPECT_STREQ(map_pos("vbg"), "v");
    EXPECT_STREQ(map_pos("nnps"), "n");
    EXPECT_STREQ(map_pos("2"), "j");
    EXPECT_EQ(map_pos("xx"), nullptr);
    EXPECT_EQ(GetPOSCode("v"), 0);
    EXPECT_EQ(GetPOSCode("pdt"), 19);
    EXPECT_EQ(GetPOSCode(""), -1);
    EXPECT_EQ(GetPOSCode("nn"), -1);
    // Case is ignored, and a word sorts before a longer one that begins with it.
    EXPECT_LT(str_cmp("Apple", "apples"), 0);
    EXPECT_EQ(str_cmp("ApPle", "apple"), 0);
}

// The festlex entries read here independently of the tool that wrote EnText.dat: the
// first entry of each word, its syllables' phones (ax as the second "ah" code) each closed
// by its stress (2 as 1).
std::vector<std::pair<std::string, std::string>> festlex_codes() {
    // The order is part of the format: a phone's code is '2' plus its index here, as '0' and '1'
    // are taken by the closers. Moving a name changes the codes of those after it.
    static const char* const names[40] = {"aa", "ae", "ah", "ao", "aw", "ax", "ay", "b",  "ch", "d",
                                          "dh", "eh", "er", "ey", "f",  "g",  "hh", "ih", "iy", "jh",
                                          "k",  "l",  "m",  "n",  "ng", "ow", "oy", "p",  "r",  "s",
                                          "sh", "t",  "th", "uh", "uw", "v",  "w",  "y",  "z",  "zh"};
    std::vector<std::pair<std::string, std::string>> out;
    std::set<std::string> seen;
    std::istringstream in(yk_test::read_file(yk_test::kFestlexCmu));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("(\"", 0) != 0) continue;
        const size_t q = line.find('"', 2);
        std::string word = line.substr(2, q - 2), folded = word;
        for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Words over 22 characters are left out, and of entries that differ only in case the first
        // one counts.
        if (word.size() > 22 || !seen.insert(folded).second) continue;
        // q + 2 steps past the closing quote and a blank, so the next blank ends the second field,
        // which is not needed.
        std::string rest = line.substr(line.find(' ', q + 2));
        for (char& c : rest)
            if (c == '(' || c == ')') c = ' ';
        std::istringstream tokens(rest);
        std::string token, codes;
        while (tokens >> token) {
            if (token == "0" || token == "1" || token == "2") {
                // The stress stands after the phones of its syllable in the source, so appending
                // it in reading order closes the syllable.
                codes += token == "0" ? '0' : '1';
                continue;
            }
            const auto* at = std::find(std::begin(names), std::end(names), token);
            // A token missing from the list has index 40 and gives 'Z', a code no listed phone
            // has, so the comparison fails instead of passing by chance.
            codes += static_cast<char>('2' + (at - std::begin(names)));
        }
        out.emplace_back(word, codes);
    }
    return out;
}

TEST(en_lexicon_real, every_festlex_word_is_found_in_either_case_with_its_code_string) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kFestlexCmu));
    const std::string dir = std::string(YK_TEST_BINARY_DIR) + "/g2p_data";
    // The deleter frees the library when an ASSERT ends the test early, and it is not called for a
    // null pointer.
    std::unique_ptr<EnTextLib, void (*)(EnTextLib*)> owned(TextLibInitialENG(dir.c_str()), TextLibFreeENG);
    EnTextLib* lib = owned.get();
    ASSERT_NE(lib, nullptr) << "build the target g2p_data";
    const auto words = festlex_codes();
    // Guards against a reader that finds few or no entries, in which case the loop below would
    // prove nothing.
    ASSERT_GT(words.size(), 100000u);
    for (const auto& [word, codes] : words) {
        std::string upper = word, lower = word;
        // The cast is needed because toupper and tolower are undefined for negative char values.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EnLexEntry a, b;
        ASSERT_EQ(EnLexLookup(&lib->lexicon, lower.c_str(), &a), 1) << word;
        ASSERT_EQ(EnLexLookup(&lib->lexicon, upper.c_str(), &b), 1) << word;
        ASSERT_EQ(std::string(a.pron), codes) << word;
        ASSERT_STREQ(a.word, word.c_str());
        // The upper-case search must also return the stored spelling, not the one it was asked
        // for.
        ASSERT_STREQ(b.word, word.c_str());
    }
}

}  // namespace
