/*
 * Checks a set of words read from text, at most one per line, and kept sorted without repeats. A
 * key passed with each text decides whether a line gives its first field or its whole trimmed
 * content. The tests fill a set with assign, may extend it with add, then compare the list and the
 * look-ups with what the text should give.
 */
#include "base/sorted_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using base_tools::sorted_words;
using words = std::vector<std::string>;

// In the CRLF case the first field of "  b\tx\r" starts after the blanks and stops at the tab,
// giving "b". The lines "\r" and " \t " give no word, and the last "a\r" gives "a" though no line
// end follows.
TEST(SortedWordsTest, LinesGiveTheirWordsSortedAndDistinct) {
    const struct {
        const char* name;
        std::string text;
        sorted_words::key what;
        // Compared with list() element by element, so it must be written in sorted order without
        // repeats.
        words expected;
    } cases[] = {
        {"sorted, fields after the word", "apple AE P AH L\nbanana B AH\ncherry CH\n", sorted_words::key::first_field,
         {"apple", "banana", "cherry"}},
        {"unsorted with repeats apart", "pear\napple\npear x\n\napple\n", sorted_words::key::first_field,
         {"apple", "pear"}},
        {"CRLF, blanks, no last line end", "  b\tx\r\n\r\n \t \na\r", sorted_words::key::first_field, {"a", "b"}},
        // A trimmed line keeps its inner blanks and a CR at its end.
        {"trimmed lines", "  new york \t\nhello\r\n\t\n", sorted_words::key::trimmed_line, {"hello\r", "new york"}},
        // Bytes compare unsigned, as std::string does: GBK after ASCII.
        {"high bytes", "\xD6\xD0\nzebra\n", sorted_words::key::first_field, {"zebra", "\xD6\xD0"}},
        {"empty", "", sorted_words::key::first_field, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sorted_words set;
        ASSERT_TRUE(set.assign(c.text, c.what));
        EXPECT_EQ(set.list(), c.expected);
        EXPECT_EQ(set.size(), c.expected.size());
        for (const std::string& w : c.expected) EXPECT_TRUE(set.contains(w)) << w;
    }
}

TEST(SortedWordsTest, LookUpsMatchWholeWordsOnly) {
    sorted_words set;
    ASSERT_TRUE(set.assign("car\ncart\ncat\n", sorted_words::key::first_field));
    // The absent words probe around the held ones: "a" and "cab" sort before "car", "dog" after
    // "cat", and "carts" between "cart" and "cat", while "ca" is a prefix of all three.
    for (const char* absent : {"", "ca", "carts", "cab", "dog", "a"}) EXPECT_FALSE(set.contains(absent)) << absent;
    EXPECT_TRUE(set.contains("cart"));
    set.clear();
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(set.contains("car"));
}

TEST(SortedWordsTest, AddedTextJoinsTheWordsHeld) {
    sorted_words set;
    // Without a line end here, plainly joining the texts would give "kiwiapple". "kiwi" is in both
    // texts and must be listed once.
    ASSERT_TRUE(set.assign("mango\nkiwi", sorted_words::key::first_field));  // no last line end
    ASSERT_TRUE(set.add("apple\nkiwi\n", sorted_words::key::first_field));
    EXPECT_EQ(set.list(), (words{"apple", "kiwi", "mango"}));
}

TEST(SortedWordsTest, AddedTextLeavesTheWordsHeldAsTheyWereRead) {
    // Each text is read with its own key: adding lines must not re-read the earlier ones.
    const struct {
        const char* name;
        std::string first;
        sorted_words::key first_key;
        std::string more;
        // Differs from first_key in every case. In the first, "  a b" was read as a field and gave
        // "a"; reading it again as a trimmed line would give "a b".
        sorted_words::key more_key;
        words expected;
    } cases[] = {
        {"fields, then whole lines", "  a b\nc d\n", sorted_words::key::first_field, "new york\n",
         sorted_words::key::trimmed_line, {"a", "c", "new york"}},
        {"whole lines, then fields", "x y\nz\n", sorted_words::key::trimmed_line, "p q\nz r\n",
         sorted_words::key::first_field, {"p", "x y", "z"}},
        {"nothing held yet", "", sorted_words::key::first_field, "b c\na\n", sorted_words::key::trimmed_line,
         {"a", "b c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sorted_words set;
        // The last case assigns an empty text, which must succeed and leave a set that add can
        // fill.
        ASSERT_TRUE(set.assign(c.first, c.first_key));
        ASSERT_TRUE(set.add(c.more, c.more_key));
        EXPECT_EQ(set.list(), c.expected);
        for (const std::string& w : c.expected) EXPECT_TRUE(set.contains(w)) << w;
    }
}

}  // namespace
