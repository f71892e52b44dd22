/*
 * Exercises a parser that splits a line at the first occurrence of a separator string and strips
 * white space around both halves. parse takes a writable line and parse_const a const one of
 * limited length; both return 1 or 0, and the getters give the halves.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/logger.h"

namespace {

using yk_corvath_logger::kv_parser;

TEST(KvParser, SplitsAtTheFirstSeparatorAndStrips) {
    struct {
        const char* line;
        const char* sep;
        int ok;
        const char* key;
        const char* val;
    } cases[] = {
        {"a=b", "=", 1, "a", "b"},
        {"  LOG.LEVE \t=  DEBUG \r\n", "=", 1, "LOG.LEVE", "DEBUG"},
        {"a=b=c", "=", 1, "a", "b=c"},
        {"path := /tmp/x y", ":=", 1, "path", "/tmp/x y"},
        {"=DEBUG", "=", 0, nullptr, nullptr},    // separator first
        {" = DEBUG", "=", 0, nullptr, nullptr},  // key empty after stripping
        {"LOG.LEVE =", "=", 0, nullptr, nullptr},
        {"LOG.LEVE = \t\r\n", "=", 0, nullptr, nullptr},
        {"no separator", "=", 0, nullptr, nullptr},
        {"a=b", "", 0, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // parse needs writable characters, so it gets a copy of the literal. Declared before kv,
        // the copy outlives every use of the getters.
        std::string line = c.line;
        kv_parser kv;
        EXPECT_EQ(kv.parse(line.data(), c.sep), c.ok) << c.line;
        // A second parser keeps the two results apart; in failing rows both are fresh, hence the
        // null getters.
        kv_parser kc;
        EXPECT_EQ(kc.parse_const(c.line, c.sep), c.ok) << c.line;
        if (c.ok) {
            EXPECT_STREQ(kv.get_key(), c.key);
            EXPECT_STREQ(kv.get_val(), c.val);
            EXPECT_STREQ(kc.get_key(), c.key);
            EXPECT_STREQ(kc.get_val(), c.val);
        } else {
            EXPECT_EQ(kv.get_key(), nullptr);
            EXPECT_EQ(kc.get_val(), nullptr);
        }
    }
}

TEST(KvParser, ParseConstTakesOneTo1023Characters) {
    kv_parser kv;
    EXPECT_EQ(kv.parse_const(nullptr, "="), 0);
    EXPECT_EQ(kv.parse_const("", "="), 0);
    // Two characters for "k=" and 1021 for the value make 1023, the longest accepted line; one
    // more is refused, not cut short.
    std::string longest = "k=" + std::string(1021, 'v');
    ASSERT_EQ(longest.size(), 1023u);
    EXPECT_EQ(kv.parse_const(longest.c_str(), "="), 1);
    EXPECT_EQ(std::string(kv.get_val()), std::string(1021, 'v'));
    std::string too_long = longest + "v";
    EXPECT_EQ(kv.parse_const(too_long.c_str(), "="), 0);
}

TEST(KvParser, FailedParseKeepsThePreviousResult) {
    kv_parser kv;
    std::string good = "key = value";
    ASSERT_EQ(kv.parse(good.data(), "="), 1);
    std::string bad = "nothing here";
    EXPECT_EQ(kv.parse(bad.data(), "="), 0);
    // The failed call found no separator and left both halves as the earlier call set them.
    EXPECT_STREQ(kv.get_key(), "key");
    EXPECT_STREQ(kv.get_val(), "value");
}

}  // namespace
