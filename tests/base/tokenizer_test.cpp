/*
 * Checks tokenizer by draining it and comparing the tokens with expected lists, for C strings,
 * std::string objects and temporaries. One object is also given new texts and delimiters in turn,
 * to show what carries over between them.
 */
#include "base/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using base_tools::str_util::tokenizer;
using strings = std::vector<std::string>;

strings drain(tokenizer& t) {
    strings out;
    std::string token;
    while (t.next(token)) out.push_back(token);
    EXPECT_EQ(token, "");  // a false result empties the out string
    // A finished tokenizer must stay finished when asked again.
    EXPECT_FALSE(t.next(token));
    return out;
}

TEST(TokenizerTest, Table) {
    const struct {
        const char* text;
        const char* delims;
        strings tokens;
    } cases[] = {
        {"  a  b ", " \t\r\n", {"a", "b"}},
        {"a", " \t\r\n", {"a"}},
        {"", " \t\r\n", {}},
        {" \t\r\n", " \t\r\n", {}},
        {"a,,b,", ",", {"a", "b"}},
        {"x|y#z", "#|", {"x", "y", "z"}},
        {"line1\r\nline2\n", "\r\n", {"line1", "line2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        tokenizer from_c(c.text, c.delims);
        EXPECT_EQ(drain(from_c), c.tokens);
        const std::string text = c.text;
        tokenizer from_string(text, c.delims);
        EXPECT_EQ(drain(from_string), c.tokens);
        // The temporary is destroyed at the end of this statement, before the drain, so the
        // tokenizer has to hold the text itself.
        tokenizer from_temporary(std::string(c.text), c.delims);
        EXPECT_EQ(drain(from_temporary), c.tokens);
    }
}

TEST(TokenizerTest, ReattachRewindsAndKeepsDelimiters) {
    tokenizer t;
    std::string token = "junk";
    EXPECT_FALSE(t.next(token));  // nothing attached
    EXPECT_EQ(token, "");
    t.set_delimiter(",");
    t.set_string("a b,c");
    // The space stays inside "a b" because the set given replaces the default one.
    EXPECT_EQ(drain(t), (strings{"a b", "c"}));
    const std::string second = "d,e";
    t.set_string(second);
    EXPECT_EQ(drain(t), (strings{"d", "e"}));
    t.set_string(static_cast<const char*>(nullptr));
    EXPECT_EQ(drain(t), strings{});
    t.set_delimiter(nullptr);  // back to the default set
    t.set_string("p q\tr");
    EXPECT_EQ(drain(t), (strings{"p", "q", "r"}));
}

TEST(TokenizerTest, EmbeddedNulIsAnOrdinaryByteOfAString) {
    // The length of 5 keeps the bytes after the NUL.
    const std::string text("a\0b c", 5);
    tokenizer t(text, " ");
    EXPECT_EQ(drain(t), (strings{std::string("a\0b", 3), "c"}));
}

}  // namespace
