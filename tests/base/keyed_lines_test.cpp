/*
 * Exercises an index from keys to the lines stored under them. reset takes the text and an
 * expected number of keys, add stores views into that text, and reading follows a chain from
 * first(key) through next until kNone.
 */
#include "base/keyed_lines.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

using base_tools::keyed_lines;

// Every line of `index` stored under `key`, in order.
std::vector<std::string_view> lines_of(const keyed_lines& index, std::string_view key) {
    std::vector<std::string_view> out;
    for (std::uint32_t l = index.first(key); l != keyed_lines::kNone; l = index.next(l)) out.push_back(index.line(l));
    return out;
}

// Stores each line of `text` under its first word.
void add_lines(keyed_lines& index) {
    // The text is taken from the index, not from the caller, so the views given to add point into
    // what the index holds. It must end in a newline: without one, find gives npos and end + 1
    // wraps to 0, starting the walk again.
    const std::string_view text(index.text());
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string_view line = text.substr(at, end - at);
        index.add(line.substr(0, line.find(' ')), line);
        at = end + 1;
    }
}

TEST(KeyedLines, LinesOfAKeyComeBackInTheOrderStored) {
    keyed_lines index;
    ASSERT_TRUE(index.reset("the d-ah\ncat k-ae-t\nthe dh-iy\nthen dh-eh-n\nthe d-iy\n", 5));
    add_lines(index);
    // Five lines were added under three distinct keys, and size counts keys.
    EXPECT_EQ(index.size(), 3u);
    EXPECT_EQ(lines_of(index, "the"), (std::vector<std::string_view>{"the d-ah", "the dh-iy", "the d-iy"}));
    EXPECT_EQ(lines_of(index, "then"), (std::vector<std::string_view>{"then dh-eh-n"}));
    EXPECT_EQ(index.first("th"), keyed_lines::kNone);  // a prefix of a key is not the key
    EXPECT_EQ(index.first(""), keyed_lines::kNone);
    // Keys come in the order of their first line; the later lines of "the" do not move it.
    EXPECT_EQ(index.keys(), (std::vector<std::string_view>{"the", "cat", "then"}));
    index.clear();
    EXPECT_TRUE(index.empty());
    EXPECT_EQ(index.first("the"), keyed_lines::kNone);
}

TEST(KeyedLines, ManyKeysBeyondTheExpectedCountAgreeWithAnOrderedMap) {
    // Far more keys than announced: the table grows, and keys that share slots probe on.
    std::string text;
    // Each key recurs every 1000 lines, so w7 gets the numbers 7, 1007 and 2007, in that order.
    for (int i = 0; i < 3000; ++i) text += "w" + std::to_string(i % 1000) + " " + std::to_string(i) + "\n";
    keyed_lines index;
    ASSERT_TRUE(index.reset(text, 3));
    add_lines(index);
    std::map<std::string, std::vector<std::string>> expected;
    for (int i = 0; i < 3000; ++i) expected["w" + std::to_string(i % 1000)].push_back("w" + std::to_string(i % 1000) + " " + std::to_string(i));
    ASSERT_EQ(index.size(), expected.size());
    for (const auto& [key, lines] : expected) {
        const auto got = lines_of(index, key);
        ASSERT_EQ(got.size(), lines.size()) << key;
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(got[i], lines[i]) << key;
    }
    // The remainder stops at 999, so this key was not stored, and its search must still end in the
    // filled table.
    EXPECT_EQ(index.first("w1000"), keyed_lines::kNone);
}

}  // namespace
