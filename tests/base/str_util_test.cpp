/*
 * Runs the string helpers of str_util through tables of inputs with hand-written results, then
 * through random texts checked against simple loops. Where a helper has both a std::string form
 * and a C string form, a row usually goes through both, and separate columns hold the results
 * where the two differ. Many output strings and vectors start with junk or stale entries, so a
 * call that appends, or returns without writing, fails the comparison. The tests share no state,
 * so they can run in any order.
 */
#include "base/str_util.h"

#include <gtest/gtest.h>

#include "base/cstr_tokenizer.h"
#include "base/tokenizer.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

namespace su = base_tools::str_util;
using strings = std::vector<std::string>;

// Both forms strip in place and return the new length: the std::string form as a size, the buffer
// form as an int. An empty or null set of characters strips nothing, and a text made up of such
// characters becomes empty with length 0.
TEST(StrUtilTest, Strip) {
    const struct {
        const char* in;
        const char* chars;
        const char* out;
    } cases[] = {
        {"  a b \t\r\n", " \t\r\n", "a b"}, {" \t\r\n", " \t\r\n", ""}, {"", " ", ""},
        {"xxaxx", "x", "a"},                {"abc", "", "abc"},          {"-a-", nullptr, "-a-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::string s = c.in;
        EXPECT_EQ(su::strip(s, c.chars), std::strlen(c.out));
        EXPECT_EQ(s, c.out);

        char buf[32];
        std::strcpy(buf, c.in);
        EXPECT_EQ(su::strip(buf, c.chars), static_cast<int>(std::strlen(c.out)));
        EXPECT_STREQ(buf, c.out);
    }
    // This is an array, not a pointer to a literal, because strip writes to it. The first six
    // bytes are "  ab  ", which strip to "ab"; the terminator then hides the "cd" that lay beyond
    // the limit.
    char partial[] = "  ab  cd";
    EXPECT_EQ(su::strip(partial, " ", 6), 2);  // only the first six bytes count
    EXPECT_STREQ(partial, "ab");
    // The cast selects the char* overload, since a bare nullptr does not name one form. A null
    // buffer counts as empty and gives 0.
    EXPECT_EQ(su::strip(static_cast<char*>(nullptr), " "), 0);
}

TEST(StrUtilTest, Split) {
    const struct {
        const char* in;
        const char* delims;
        strings out;
    } cases[] = {
        {"a,,b,", ",", {"a", "b"}},
        {",,,", ",", {}},
        {"", ",", {}},
        {"one", ",", {"one"}},
        {" a\tb\r\nc ", " \t\r\n", {"a", "b", "c"}},
        {"a;b,c", ";,", {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // Five stale entries are more than the three pieces the longest row yields, so entries
        // left behind by a split that only overwrites from the front would show.
        strings v = {"stale", "stale", "stale", "stale", "stale"};
        EXPECT_EQ(su::split(std::string(c.in), v, c.delims), c.out.size());
        EXPECT_EQ(v, c.out);
        v = {"stale"};
        EXPECT_EQ(su::split(c.in, v, c.delims), c.out.size());
        EXPECT_EQ(v, c.out);
        // The single-character overload can match the table only when the set has one member. For
        // ";," it would be given just ';' and leave "b,c" whole.
        if (std::strlen(c.delims) == 1) {
            v = {"stale"};
            EXPECT_EQ(su::split(std::string(c.in), v, c.delims[0]), c.out.size());
            EXPECT_EQ(v, c.out);
            v.clear();
            EXPECT_EQ(su::split(c.in, v, c.delims[0]), c.out.size());
            EXPECT_EQ(v, c.out);
        }
    }
    strings v = {"x"};
    // A null text still clears the vector, so the caller does not keep the pieces of an earlier
    // split.
    EXPECT_EQ(su::split(static_cast<const char*>(nullptr), v, ","), 0u);
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(su::split("a,b,c", v, ",", 3), 2u);  // length limits the text
    EXPECT_EQ(v, (strings{"a", "b"}));
    // Bytes above 0x7f (GBK) are ordinary bytes.
    EXPECT_EQ(su::split(std::string("\xc4\xe3 \xba\xc3"), v, ' '), 2u);
    EXPECT_EQ(v, (strings{"\xc4\xe3", "\xba\xc3"}));
}

// Cuts only between GBK characters: 0x96 0x7C is one character whose trail byte is '|',
// 0x8C 0x5F one whose trail byte is '_'.
TEST(StrUtilTest, SplitGbkKeepsCharactersWhole) {
    // In "x\x8c\x5f_y" the byte 0x8C takes the 0x5F after it as its trail, so only the second '_'
    // cuts and the pieces are "x\x8c\x5f" and "y". A bytewise split would cut at the first one too
    // and leave a lone 0x8C. The inputs are std::string because one row holds a NUL, which a C
    // string would end at.
    const struct {
        std::string in;
        const char* delims;
        strings out;
    } cases[] = {
        {"a|b#c", "|#", {"a", "b", "c"}},
        {"hello \x96\x7c world", "|#", {"hello \x96\x7c world"}},
        {"\x96\x7c|\x96\x7c", "|", {"\x96\x7c", "\x96\x7c"}},
        {"x\x8c\x5f_y", "_", {"x\x8c\x5f", "y"}},
        {"||", "|", {}},
        {"ab\x96", "|", {"ab\x96"}},  // a lead byte at the end stays
        {std::string("a\0|b", 4), "|", {std::string("a\0", 2), "b"}},
        // Reference texts: sentences cut at '#' and '|'; 0xE9 0x5F ("open") and 0xC4 0xE3
        // ("you") for company.
        {"hello world#the cat|big dog", "#|", {"hello world", "the cat", "big dog"}},
        {"#|a||b#", "#|", {"a", "b"}},  // empty pieces dropped
        {"", "#|", {}},
        {"\xC4\xE3\x96\x7C\xE9\x5F", "#|", {"\xC4\xE3\x96\x7C\xE9\x5F"}},
        {"\x96\x7C|\xC4\xE3#\x96\x7C", "#|", {"\x96\x7C", "\xC4\xE3", "\x96\x7C"}},
        {"a\x96", "#|", {"a\x96"}},  // a lead byte at the end stays with its piece
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        strings v = {"stale", "stale"};
        EXPECT_EQ(su::split_gbk(c.in, v, c.delims), c.out.size());
        EXPECT_EQ(v, c.out);
    }
}

TEST(StrUtilTest, CharacterClasses) {
    // The counter is an int because a signed char can never reach 128 and the loop would not end.
    // Casting it inside covers all 256 byte values.
    for (int c = -128; c < 128; ++c) {
        const char ch = static_cast<char>(c);
        // The expected value is computed from the int, so it depends neither on the locale nor on
        // the sign of char. Bytes above 0x7F appear here as negative numbers and must be neither
        // letters nor digits.
        EXPECT_EQ(su::is_alpha(ch), (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) << c;
        EXPECT_EQ(su::is_digit(ch), c >= '0' && c <= '9') << c;
    }
}

// Reversal works on bytes, not characters: "x\xc4\xe3" becomes "\xe3\xc4x", which swaps the two
// bytes of the GBK character. Case conversion changes ASCII letters and leaves the high bytes
// alone.
TEST(StrUtilTest, ReverseAndCase) {
    const struct {
        const char* in;
        const char* reversed;
        const char* upper;
        const char* lower;
    } cases[] = {
        {"", "", "", ""},
        {"a", "a", "A", "a"},
        {"Ab1c", "c1bA", "AB1C", "ab1c"},
        {"x\xc4\xe3", "\xe3\xc4x", "X\xc4\xe3", "x\xc4\xe3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::string s = c.in;
        EXPECT_EQ(su::reverse_str(s), std::strlen(c.in));
        EXPECT_EQ(s, c.reversed);
        char buf[16];
        std::strcpy(buf, c.in);
        EXPECT_EQ(su::reverse_str(buf), static_cast<int>(std::strlen(c.in)));
        EXPECT_STREQ(buf, c.reversed);

        // The buffer is filled again before each conversion, because the call before it changed
        // the text in place.
        std::strcpy(buf, c.in);
        EXPECT_EQ(su::toupper(buf), 0);
        EXPECT_STREQ(buf, c.upper);
        std::strcpy(buf, c.in);
        EXPECT_EQ(su::tolower(buf), 0);
        EXPECT_STREQ(buf, c.lower);
        s = c.in;
        su::toupper(s);
        EXPECT_EQ(s, c.upper);
        // The input here is the uppercased text, not the original row, so "Ab1c" goes through
        // "AB1C" to "ab1c".
        su::tolower(s);
        EXPECT_EQ(s, c.lower);
    }
    EXPECT_EQ(su::reverse_str(static_cast<char*>(nullptr)), 0);

    char dst[4];
    // The size counts the terminator, so four bytes hold three letters. The returned pointer is
    // the position of the terminator, dst + 3, from which a caller could go on writing.
    char* end = su::toupper("abcdef", dst, sizeof dst);
    EXPECT_STREQ(dst, "ABC");
    EXPECT_EQ(end, dst + 3);
    end = su::tolower("XY", dst, sizeof dst);
    EXPECT_STREQ(dst, "xy");
    EXPECT_EQ(*end, '\0');
    // With no room even for a terminator, or with no destination, nothing can be written, and the
    // null result tells this apart from an empty text.
    EXPECT_EQ(su::toupper("a", dst, 0), nullptr);
    EXPECT_EQ(su::toupper("a", nullptr, 4), nullptr);
}

// Unlike split, strtok does not skip leading delimiters: " ab" gives an empty token and position
// 1. It steps over exactly one delimiter, so "a,b c" resumes at offset 2. When no delimiter is
// found, as in "abc", the position is that of the terminator, offset 3.
TEST(StrUtilTest, Strtok) {
    const struct {
        const char* in;
        const char* token;
        size_t rest;  // offset of the returned position
    } cases[] = {
        {"ab cd", "ab", 3}, {" ab", "", 1}, {"abc", "abc", 3}, {"", "", 0}, {"a,b c", "a", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::string token = "junk";
        // This compares addresses, not text: the result must point into the caller's own string so
        // that the next call can continue from it.
        EXPECT_EQ(su::strtok(c.in, " ,", token), c.in + c.rest);
        EXPECT_EQ(token, c.token);
        char buf[8];
        EXPECT_EQ(su::strtok(c.in, " ,", buf, sizeof buf), c.in + c.rest);
        EXPECT_STREQ(buf, c.token);
    }
    char small[3];
    const char* text = "abcdef ghi";
    // A small buffer cuts the token but not the scan. Two letters fit beside the terminator, yet
    // the position is still past all six letters and the space, at offset 7.
    EXPECT_EQ(su::strtok(text, " ", small, sizeof small), text + 7);
    EXPECT_STREQ(small, "ab");
    std::string token;
    EXPECT_EQ(su::strtok(nullptr, " ", token), nullptr);
}

// The last separator of either kind divides the path, so "a/b\\c" gives "a/b" and "c". Without a
// separator the directory is "./", and for a file directly under the root it stays "/" instead of
// becoming empty. A path that ends in a separator has no file name: the call returns false and
// empties the output.
TEST(StrUtilTest, PathParts) {
    const struct {
        const char* path;
        const char* dir;
        bool has_name;
        const char* name;
    } cases[] = {
        {"a/b/c.txt", "a/b", true, "c.txt"},
        {"c.txt", "./", true, "c.txt"},
        {"a\\b\\c.txt", "a\\b", true, "c.txt"},
        {"a/b\\c", "a/b", true, "c"},
        {"a/b/", "a/b", false, ""},
        {"", "./", false, ""},
        {"x", "./", true, "x"},
        {".hidden", "./", true, ".hidden"},
        {"/c.txt", "/", true, "c.txt"},
        {"dir/.cfg", "dir", true, ".cfg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string out = "junk";
        EXPECT_TRUE(su::get_dir(c.path, out));
        EXPECT_EQ(out, c.dir);
        out = "junk";
        EXPECT_EQ(su::get_file_name(c.path, out), c.has_name);
        EXPECT_EQ(out, c.name);
    }
}

TEST(StrUtilTest, SkipTune) {
    // The std::string form removes a pinyin tone only; the C forms any final digit.
    const struct {
        const char* in;
        const char* string_form;
        const char* c_form;
    } cases[] = {
        {"ma3", "ma", "ma"}, {"ma5", "ma5", "ma"}, {"ma0", "ma0", "ma"}, {"ma", "ma", "ma"},
        {"1", "", ""},       {"", "", ""},         {"a33", "a3", "a3"},
    };
    // At most one digit goes, so "a33" keeps its first 3. For "ma5" and "ma0" the forms differ:
    // the std::string form leaves the digit, the C forms drop it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::string s = c.in;
        EXPECT_EQ(su::skip_tune(s), std::strlen(c.string_form));
        EXPECT_EQ(s, c.string_form);
        char buf[8];
        std::strcpy(buf, c.in);
        EXPECT_EQ(su::skip_tune(buf), static_cast<int>(std::strlen(c.c_form)));
        EXPECT_STREQ(buf, c.c_form);
        char dst[8] = "junk";
        // The copying form follows the c_form column, like the in-place one, but leaves its source
        // untouched, which is why it can take the literal directly.
        EXPECT_EQ(su::skip_tune(c.in, dst, sizeof dst), static_cast<int>(std::strlen(c.c_form)));
        EXPECT_STREQ(dst, c.c_form);
    }
    char dst[3];
    EXPECT_EQ(su::skip_tune("zhong1", dst, sizeof dst), 2);  // digit dropped, then cut to fit
    EXPECT_STREQ(dst, "zh");
    // dst still holds "zh" from the call above, so the empty string shows that a null source
    // writes a terminator and does not just return 0.
    EXPECT_EQ(su::skip_tune(nullptr, dst, sizeof dst), 0);
    EXPECT_STREQ(dst, "");
    EXPECT_EQ(su::skip_tune(static_cast<char*>(nullptr)), 0);
}

TEST(StrUtilTest, RemoveDigit) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"n i3 h ao3", "n i h ao"}, {"123", ""}, {"", ""}, {"abc", "abc"}, {"a1b2c3", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::string s = c.in;
        EXPECT_EQ(su::remove_digit(s), std::strlen(c.out));
        EXPECT_EQ(s, c.out);
        char buf[16];
        std::strcpy(buf, c.in);
        EXPECT_EQ(su::remove_digit(buf), static_cast<int>(std::strlen(c.out)));
        EXPECT_STREQ(buf, c.out);
        char dst[16] = "junk";
        EXPECT_EQ(su::remove_digit(c.in, dst, sizeof dst), static_cast<int>(std::strlen(c.out)));
        EXPECT_STREQ(dst, c.out);
    }
    char dst[4];
    // The order matters and is the reverse of skip_tune: removing digits before cutting would give
    // "abc" and length 3.
    EXPECT_EQ(su::remove_digit("a1b2c3", dst, sizeof dst), 2);  // cut to "a1b" first, then digits go
    EXPECT_STREQ(dst, "ab");
    EXPECT_EQ(su::remove_digit(nullptr, dst, sizeof dst), 0);
    EXPECT_EQ(su::remove_digit(static_cast<char*>(nullptr)), 0);
}

TEST(StrUtilTest, PrintableMasksControlBytes) {
    // Both columns are std::string so that the row with a NUL keeps its length; the NUL must come
    // out as '?' and not end the text.
    const struct {
        std::string in, out;
    } cases[] = {
        {"Dict.a", "Dict.a"},
        {"a\nb\rc", "a?b?c"},
        {std::string("x\0y", 3), "x?y"},
        {"\x1f\x7f\x20~", "?? ~"},
        {"\xd6\xd0", "\xd6\xd0"},  // GBK bytes pass unchanged
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(su::printable(c.in), c.out) << c.in;
}

// Matches are taken from left to right without overlap, so "aaa" with "aa" to "b" gives "ba".
// Inserted text is not searched again; otherwise replacing "ab" by "abab" would never finish. An
// empty pattern or a null replacement empties the output, yet the call still returns 0.
TEST(StrUtilTest, StrReplace) {
    const struct {
        const char* src;
        const char* pattern;
        const char* replacement;
        const char* out;
    } cases[] = {
        {"aaa", "aa", "b", "ba"},
        {"$MODULE_NAME_$PID.log", "$PID", "42", "$MODULE_NAME_42.log"},
        {"abcabc", "bc", "", "aa"},
        {"abc", "x", "y", "abc"},
        {"abab", "ab", "abab", "abababab"},
        {"", "a", "b", ""},
        {"abc", "", "b", ""},
        {"abc", "b", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.src);
        std::string out = "junk";
        EXPECT_EQ(su::str_replace(std::string(c.src), out, c.pattern, c.replacement), 0);
        EXPECT_EQ(out, c.out);
        out = "junk";
        EXPECT_EQ(su::str_replace(c.src, out, c.pattern, c.replacement), 0);
        EXPECT_EQ(out, c.out);
    }
    std::string out = "junk";
    EXPECT_EQ(su::str_replace(static_cast<const char*>(nullptr), out, "a", "b"), 0);
    EXPECT_EQ(out, "");
}

}  // namespace

namespace {

// The out string may be the input itself: the result must equal the one written into a
// separate string.
TEST(StrUtilTest, OutStringMayBeTheInput) {
    const struct {
        const char* src;
        const char* pattern;
        const char* replacement;
        const char* out;
    } replaces[] = {
        {"a_b_c", "_", " ", "a b c"},
        {"aaa", "aa", "b", "ba"},
        {"abc", "x", "y", "abc"},
        {"abc", "", "y", ""},
    };
    for (const auto& c : replaces) {
        SCOPED_TRACE(c.src);
        std::string s = c.src;
        EXPECT_EQ(su::str_replace(s, s, c.pattern, c.replacement), 0);
        EXPECT_EQ(s, c.out);
    }
    // Pattern and replacement taken from the out string itself.
    std::string s = "x_y";
    std::string copy = s;
    // The replacement points into the string being written. The result is "x", then the old "x_y",
    // then "y", which makes "xx_yy"; clearing or overwriting s before reading the replacement
    // would lose it.
    EXPECT_EQ(su::str_replace(copy, s, "_", s.c_str()), 0);
    EXPECT_EQ(s, "xx_yy");

    const struct {
        const char* path;
        bool has_name;
        const char* name;
        const char* dir;
    } paths[] = {
        {"dir/file.txt", true, "file.txt", "dir"},
        {"a\\b\\c", true, "c", "a\\b"},
        {"plain", true, "plain", "./"},
        {"dir/", false, "", "dir"},
        {"", false, "", "./"},
    };
    for (const auto& c : paths) {
        SCOPED_TRACE(c.path);
        std::string p = c.path;
        EXPECT_EQ(su::get_file_name(p, p), c.has_name);
        EXPECT_EQ(p, c.name);
        // The path is restored first, because get_file_name has just overwritten it with the name.
        p = c.path;
        EXPECT_TRUE(su::get_dir(p, p));
        EXPECT_EQ(p, c.dir);
    }
}

// Every byte splitter (split in its four forms, strip, strtok and both tokenizers) against
// a plain loop over random texts: runs of delimiters, delimiters at both ends, NUL inside a
// std::string, and bytes above 0x7F whose low seven bits equal a delimiter (GBK lead and
// trail bytes such as 0xAC, 0xA0 or 0xFC), which are never delimiters unless the set names
// them.
TEST(StrUtilTest, SplittersAgreeWithAPlainReferenceOnRandomTexts) {
    // The explicit length of 20 keeps the NUL and the nine bytes after it; built from the literal
    // alone, the string would stop at ten characters.
    const std::string alphabet("ab7 \t\r\n,|#\0\xA0\x89\x8D\x8A\xAC\xFC\xA3\x80\xFF", 20);
    // The pool has no NUL, so passing a set through c_str() loses none of its members.
    const std::string delimiter_pool(" \t\n,|#\xAC\xFC");
    auto is_in = [](char c, const std::string& set) {
        for (char d : set)
            if (c == d) return true;
        return false;
    };
    // A piece is stored only when it is not empty, so delimiter runs and delimiters at the ends
    // add nothing: ",a,,b" gives "a" and "b".
    auto reference = [&](const std::string& text, const std::string& set) {
        strings pieces;
        std::string piece;
        for (char c : text) {
            if (!is_in(c, set)) {
                piece += c;
            } else if (!piece.empty()) {
                pieces.push_back(piece);
                piece.clear();
            }
        }
        if (!piece.empty()) pieces.push_back(piece);
        return pieces;
    };
    auto drain = [](auto& tok) {
        strings got;
        std::string token;
        while (tok.next(token)) got.push_back(token);
        return got;
    };
    auto drain_in_place = [](su::cstr_tokenizer& tok) {
        strings got;
        while (const char* token = tok.next()) got.push_back(token);
        return got;
    };

    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 rng(20260315);
    // n must not be zero, as it is the divisor; callers that pass a length which may be zero add
    // one.
    auto pick = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (size_t n = pick(14); n > 0; --n) text += alphabet[pick(alphabet.size())];
        std::string set;
        for (size_t n = 1 + pick(3); n > 0; --n) set += delimiter_pool[pick(delimiter_pool.size())];
        const std::string c_text = text.c_str();  // what the NUL-terminated forms see
        const strings expected = reference(text, set);
        const strings c_expected = reference(c_text, set);
        // The printed forms escape unreadable bytes, so a failing text can be copied from the
        // message even when it contains a NUL.
        SCOPED_TRACE(::testing::PrintToString(text) + " at " + ::testing::PrintToString(set));

        strings out(pick(4), "stale");
        EXPECT_EQ(su::split(text, out, set.c_str()), expected.size());
        EXPECT_EQ(out, expected);
        out.assign(pick(4), "stale");
        // Given a length, the C form reads past an embedded NUL and must match the std::string
        // result. The call without a length, below, stops at the NUL and is compared with
        // c_expected.
        EXPECT_EQ(su::split(text.c_str(), out, set.c_str(), static_cast<int>(text.size())), expected.size());
        EXPECT_EQ(out, expected);
        out.assign(pick(4), "stale");
        su::split(text.c_str(), out, set.c_str());
        EXPECT_EQ(out, c_expected);
        const strings single = reference(text, set.substr(0, 1));
        out.assign(pick(4), "stale");
        su::split(text, out, set[0]);
        EXPECT_EQ(out, single);
        out.assign(pick(4), "stale");
        su::split(text.c_str(), out, set[0], static_cast<int>(text.size()));
        EXPECT_EQ(out, single);

        su::tokenizer over_string(text, set.c_str());
        EXPECT_EQ(drain(over_string), expected);
        su::tokenizer over_c_text(text.c_str(), set.c_str());
        EXPECT_EQ(drain(over_c_text), c_expected);

        su::cstr_tokenizer copying;
        copying.set_delimiter(set.c_str());
        copying.set_str(text.c_str());
        EXPECT_EQ(drain_in_place(copying), c_expected);
        const size_t prefix = pick(c_text.size() + 1);
        if (prefix > 0) {
            // The object is reused without setting the delimiters again, so this also checks that
            // a new text keeps the old set and starts from its beginning.
            copying.set_str(text.c_str(), static_cast<int>(prefix));
            EXPECT_EQ(drain_in_place(copying), reference(c_text.substr(0, prefix), set));
        }
        // This form works on the caller's buffer, so it gets its own copy and c_text stays intact
        // for the checks below.
        std::string writable = c_text;
        su::cstr_tokenizer in_place;
        in_place.set_delimiter(set.c_str());
        in_place.set_str(writable.data(), false);
        EXPECT_EQ(drain_in_place(in_place), c_expected);

        // The kept text is the half-open range from first to last. If every byte is a delimiter,
        // first reaches the end and the test last > first stops the second loop at once, giving
        // length 0.
        size_t first = 0;
        while (first < text.size() && is_in(text[first], set)) ++first;
        size_t last = text.size();
        while (last > first && is_in(text[last - 1], set)) --last;
        std::string stripped = text;
        EXPECT_EQ(su::strip(stripped, set.c_str()), last - first);
        EXPECT_EQ(stripped, text.substr(first, last - first));
        first = 0;
        while (first < c_text.size() && is_in(c_text[first], set)) ++first;
        last = c_text.size();
        while (last > first && is_in(c_text[last - 1], set)) --last;
        std::vector<char> buffer(c_text.begin(), c_text.end());
        buffer.push_back('\0');
        EXPECT_EQ(su::strip(buffer.data(), set.c_str()), static_cast<int>(last - first));
        EXPECT_EQ(std::string(buffer.data()), c_text.substr(first, last - first));

        size_t cut = 0;
        while (cut < c_text.size() && !is_in(c_text[cut], set)) ++cut;
        std::string token = "junk";
        // At a delimiter the position is one past it; without one it is the terminator itself,
        // since one further would leave the string.
        EXPECT_EQ(su::strtok(c_text.c_str(), set.c_str(), token),
                  c_text.c_str() + (cut < c_text.size() ? cut + 1 : cut));
        EXPECT_EQ(token, c_text.substr(0, cut));
        // Stopping after the first bad round keeps the report to one text instead of repeating it
        // for up to 20000.
        if (::testing::Test::HasFailure()) break;
    }
}

}  // namespace
