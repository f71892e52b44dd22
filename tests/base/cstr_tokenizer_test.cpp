/*
 * Exercises a tokenizer that cuts a C string into the non-empty runs between delimiter characters.
 * The text arrives through a constructor or set_str, and tokens are pulled with next() until it
 * returns null. Text given as const, or with the copy flag true, is copied, so tokens and the
 * caller's text do not affect each other; with the flag false, nulls are written into the caller's
 * own array.
 */
#include "base/cstr_tokenizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using base_tools::str_util::cstr_tokenizer;
using strings = std::vector<std::string>;

// Asks once more after the first null, so a list check also proves that an exhausted tokenizer
// stays exhausted.
strings drain(cstr_tokenizer& t) {
    strings out;
    for (char* token; (token = t.next()) != nullptr;) out.push_back(token);
    EXPECT_EQ(t.next(), nullptr);
    return out;
}

TEST(CstrTokenizerTest, CopiedTextTable) {
    const struct {
        const char* text;
        const char* delims;  // NULL: the default set
        strings tokens;
    } cases[] = {
        {"  a  b ", nullptr, {"a", "b"}},
        {"a\tb\r\nc", nullptr, {"a", "b", "c"}},
        {"a,,b,", ",", {"a", "b"}},
        {",,,", ",", {}},
        {"solo", ",", {"solo"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        cstr_tokenizer t;
        t.set_delimiter(c.delims);
        t.set_str(c.text);
        EXPECT_EQ(drain(t), c.tokens);
    }
}

TEST(CstrTokenizerTest, CopiedTokensOutliveCallerTextChanges) {
    char text[] = "one two three";
    cstr_tokenizer t(static_cast<const char*>(text));
    char* first = t.next();
    char* second = t.next();
    std::memset(text, 'x', sizeof text - 1);  // the caller's text is not ours
    EXPECT_STREQ(first, "one");
    EXPECT_STREQ(second, "two");
    EXPECT_STREQ(t.next(), "three");
    EXPECT_EQ(t.next(), nullptr);
}

TEST(CstrTokenizerTest, CallerTextUnchangedWhenCopied) {
    const char text[] = "a b";
    cstr_tokenizer t(text);
    EXPECT_EQ(drain(t), (strings{"a", "b"}));
    // Four bytes take in the blank and the terminating null; a cut in place would have turned that
    // blank into a null.
    EXPECT_EQ(std::memcmp(text, "a b", 4), 0);
}

TEST(CstrTokenizerTest, InPlaceCutsCallerText) {
    char text[] = "a b  c";
    cstr_tokenizer t(text, false);
    char* a = t.next();
    EXPECT_EQ(a, text);
    EXPECT_STREQ(a, "a");
    EXPECT_STREQ(t.next(), "b");
    EXPECT_STREQ(t.next(), "c");
    EXPECT_EQ(t.next(), nullptr);
    // Only the delimiter right after a token becomes a null, so the second of the two blanks
    // survives. Seven bytes are the six characters and the terminator.
    EXPECT_EQ(std::memcmp(text, "a\0b\0 c", 7), 0);
}

TEST(CstrTokenizerTest, LengthsAndCopyFlag) {
    cstr_tokenizer t;
    t.set_str("ab cd ef", 5);
    EXPECT_EQ(drain(t), (strings{"ab", "cd"}));
    char text[] = "gh ij kl";
    t.set_str(text, true, 4);  // a copy of the first four bytes; the caller's text stays
    EXPECT_EQ(drain(t), (strings{"gh", "i"}));
    EXPECT_STREQ(text, "gh ij kl");
}

TEST(CstrTokenizerTest, EmptyInputChangesNothingAndClearDetaches) {
    cstr_tokenizer t("x y");
    EXPECT_STREQ(t.next(), "x");
    // Neither call replaces the text or moves the position, so "y" still follows.
    t.set_str("");
    t.set_str(static_cast<const char*>(nullptr));
    EXPECT_STREQ(t.next(), "y");
    t.set_str("p q");
    t.clear();
    EXPECT_EQ(t.next(), nullptr);
    cstr_tokenizer empty;
    EXPECT_EQ(empty.next(), nullptr);
}

TEST(CstrTokenizerTest, TokenOfItsOwnCopyCanBeSetAgain) {
    cstr_tokenizer t("short zz");
    char* token = t.next();
    ASSERT_STREQ(token, "short");
    t.resize_buffer(1);  // no growth: smaller than what is held
    // The cut left a null after "short", so the new text is that word alone and "zz" is gone.
    t.set_str(token);    // source lies in the tokenizer's own buffer
    EXPECT_EQ(drain(t), (strings{"short"}));

    const std::string big = std::string(3000, 'q') + " r";
    t.set_str(big.c_str());  // grows the buffer
    EXPECT_EQ(drain(t), (strings{std::string(3000, 'q'), "r"}));
}

}  // namespace
