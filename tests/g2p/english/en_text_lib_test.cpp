/*
 * Checks how the English data file is loaded, used and freed, and how damaged copies of it are
 * refused. The damage tests take a small valid image, overwrite an offset, size or field, or cut
 * the end off, and expect load_output() to report the one failure message and a null library.
 * Positions inside the sections are computed from offsets read out of the good image, so they
 * follow where the writer put them.
 */
#include "g2p/english/en_text_lib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "en_text_writer.h"
#include "tests/support/en_text_kit.h"

namespace {

uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
// Copied as bytes because the position need not be aligned to four: one case below writes 1939
// bytes into the tagger section.
void put(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Loads the bytes and returns what the front end printed.
std::string load_output(const std::vector<uint8_t>& bytes, bool& loaded) {
    testing::internal::CaptureStdout();
    EnTextLib* lib = TextLibInitialENGFromBytes(bytes);
    const std::string printed = testing::internal::GetCapturedStdout();
    loaded = lib != nullptr;
    TextLibFreeENG(lib);
    return printed;
}

TEST(en_text_lib, loads_the_tiny_file_with_every_part) {
    const std::vector<uint8_t> bytes = yk_test::tiny_en_text();
    EnTextLib* lib = TextLibInitialENGFromBytes(bytes);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->rule_count, yk_test::tiny_rules().size());
    // Word 9 of the header, at byte 36, is the size of the rules in bytes, at 34 per rule.
    EXPECT_EQ(lib->header[9], 34u * yk_test::tiny_rules().size());
    EXPECT_STREQ(lib->rules[1].letters, "c");
    EXPECT_STREQ(lib->rules[1].right, "D");
    // 39 counts, one per tag, followed by a 40 by 40 table: 39 + 1600 = 1639.
    EXPECT_EQ(lib->tagger.transitions.size(), 1639u);
    EXPECT_EQ(lib->tagger.model.templates, 8u);
    EXPECT_EQ(lib->phraser.templates, 36u);
    EnTextHandle* handle = TextInitialENG(lib);
    ASSERT_NE(handle, nullptr);
    handle->text_kind = 2;
    handle->word_count = 3;
    handle->word_tags.resize(3);
    // Clearing drops what belongs to a sentence and keeps the text kind and the library.
    EXPECT_EQ(ClearTextInfoENG(handle), 1);
    EXPECT_EQ(handle->word_count, 0);
    EXPECT_TRUE(handle->word_tags.empty());
    EXPECT_EQ(handle->text_kind, 2u);
    EXPECT_EQ(handle->lib, lib);
    EXPECT_EQ(TextFreeENG(handle), 1);
    EXPECT_EQ(TextFreeENG(nullptr), 0);
    EXPECT_EQ(ClearTextInfoENG(nullptr), 0);
    EXPECT_EQ(TextInitialENG(nullptr), nullptr);
    TextLibFreeENG(lib);
}

TEST(en_text_lib, a_missing_file_fails_with_its_message) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(TextLibInitialENG("/nonexistent/folder"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "EnText.dat read fail!");
}

TEST(en_text_lib, damaged_files_fail_cleanly) {
    const std::vector<uint8_t> good = yk_test::tiny_en_text();
    const uint32_t lex = u32(good, 0), tagger = u32(good, 8), table = u32(good, 16), phraser = u32(good, 24),
                   rules = u32(good, 32);
    // Section offsets count from the start of the lexicon, not of the file.
    const uint32_t sec0 = lex + u32(good, lex);  // section a
    struct damage {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // At lex + 108, after the space of 27 four-byte section offsets, comes a table with 23 numbers
    // per section; index 1 lies in the row of section a. A length there may be at most 80 and has
    // to fit whole records, so 81 and 7 both fail.
    const damage damages[] = {
        {"lexicon offset past the end", 0, static_cast<uint32_t>(good.size())},
        {"lexicon offset leaves no room for the index", 0, static_cast<uint32_t>(good.size() - 100)},
        {"section offset past the end", lex + 4 * 3, 0xFFFFFF00u},
        {"length offsets out of order", sec0 + 4 * 2, 0},
        {"length offset past the end", sec0 + 4 * 22, 0x7FFFFFFFu},
        {"pronunciation length over 80", lex + 108 + 4 * (23 * 0 + 1), 81},
        {"records not whole", lex + 108 + 4 * (23 * 0 + 1), 7},
        {"tagger section past the end", 8, static_cast<uint32_t>(good.size())},
        {"tagger section too short", 12, 2011},
        {"tagger first buckets out of order", tagger + 1939, 0x00000005u},
        {"transition table cut", 16, static_cast<uint32_t>(good.size() - 100)},
        {"phraser size past the end", 28, 0xFFFFFFF0u},
        {"tagger bucket past its section", tagger + 0, 0x10000u},
        {"phraser bucket not whole entries", phraser + 4, 2013},
        {"rule size past the end", 36, 0x7FFFFFF0u},
        {"rule offset past the end", 32, static_cast<uint32_t>(good.size() + 1)},
    };
    (void)table;
    for (const damage& d : damages) {
        std::vector<uint8_t> bad = good;
        put(bad, d.at, d.value);
        bool loaded = true;
        EXPECT_EQ(load_output(bad, loaded), "EnText.dat read fail!") << d.what;
        EXPECT_FALSE(loaded) << d.what;
    }
    // A phraser whose template range holds a bucket pointing below the bucket area.
    {
        std::vector<uint8_t> bad = good;
        // The bucket area starts at 2012, so a bucket from 100 to 2012 ends in a valid place but
        // begins inside the tables before it.
        bad[phraser + 1939 + 36] = 1;  // one bucket for the last template
        put(bad, phraser + 0, 100);
        put(bad, phraser + 4, 2012);
        bool loaded = true;
        EXPECT_EQ(load_output(bad, loaded), "EnText.dat read fail!");
        EXPECT_FALSE(loaded);
    }
    // Rule fields: one without its terminator, and one consuming no letter.
    for (size_t at : {rules + 0, rules + 8}) {
        std::vector<uint8_t> bad = good;
        // Eight bytes of a leave the first field without a NUL. Clearing byte 8 makes the letters
        // of the rule empty, and such a rule would match without moving on in the word.
        if (at == rules + 0)
            std::memset(bad.data() + at, 'a', 8);
        else
            bad[at] = 0;
        bool loaded = true;
        EXPECT_EQ(load_output(bad, loaded), "EnText.dat read fail!") << at - rules;
        EXPECT_FALSE(loaded);
    }
}

TEST(en_text_lib, a_file_without_rules_loads_and_its_rules_give_nothing) {
    std::vector<uint8_t> bytes = yk_test::tiny_en_text();
    // 33 bytes hold 33 / 34 = 0 whole rules, which is accepted as an empty set.
    put(bytes, 36, 33);  // less than one rule
    EnTextLib* lib = TextLibInitialENGFromBytes(bytes);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->rule_count, 0u);
    std::string out = "junk";
    EXPECT_EQ(LetterToSP(lib->rules, "cakes", out, &lib->rule_index), nullptr);
    EXPECT_EQ(out, "");
    TextLibFreeENG(lib);
}

TEST(en_text_lib, every_truncation_fails_cleanly) {
    const std::vector<uint8_t> good = yk_test::tiny_en_text();
    // A step of 13 is no multiple of four, so cuts fall inside four-byte numbers as well as
    // between them.
    for (size_t size = 0; size < good.size(); size += 13) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        bool loaded = true;
        EXPECT_EQ(load_output(cut, loaded), "EnText.dat read fail!") << size;
        EXPECT_FALSE(loaded) << size;
    }
}

// A comma separates the syllables and a stress digit ends each. One character that is not a
// capital makes the call return 0 and leave out as it was, which the starting text makes visible.
TEST(en_text_lib, letter_names_spell_upper_case_words) {
    struct row {
        const char* word;
        int result;
        const char* out;
    };
    const row rows[] = {
        {"IBM", 1, "ay 1,b iy 1,eh m 1"},
        {"W", 1, "d aa b y uw 1"},
        {"AQZ", 1, "ey 0,k y uw 1,z iy 1"},
        {"", 1, ""},
        {"IbM", 0, "unchanged"},
        {"ibm", 0, "unchanged"},
        {"I2", 0, "unchanged"},
    };
    for (const row& r : rows) {
        std::string out = "unchanged";
        EXPECT_EQ(WordTransToPron(r.word, out), r.result) << r.word;
        EXPECT_EQ(out, r.out) << r.word;
    }
}

}  // namespace
