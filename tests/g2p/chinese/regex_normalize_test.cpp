/*
 * Checks the regular expression helpers used in Chinese text normalisation, together with a test
 * for plain decimal numbers. regexSearch hands back the matched text and its groups, while the
 * emorna functions answer with 1 or 0. A pattern that does not compile counts as no match and is
 * reported on standard output.
 */
#include "g2p/chinese/regex_normalize.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/iconv_text.h"

namespace {

using DOZUvodure::regexNormalize;

TEST(RegexNormalize, ValidDigitalNumbers) {
    struct c {
        const char* text;
        // Limits the length in bytes with the point included: 3.14 passes at 4 and fails at 3,
        // although it has three digits.
        int max;
        int expected;
    };
    const c cases[] = {
        {"-12.5", 8, 1}, {"12.", 8, 0},    {"1,000", 8, 0}, {"123456", 5, 0}, {"12345", 5, 1},
        {"0", 1, 1},     {"-", 8, 0},      {"", 8, 0},      {".5", 8, 0},     {"3.14", 4, 1},
        {"3.14", 3, 0},  {"12a", 8, 0},
    };
    for (const auto& k : cases) EXPECT_EQ(emorna_normalize_is_valid_digital(k.text, k.max), k.expected) << k.text;
    EXPECT_EQ(emorna_normalize_is_valid_digital(nullptr, 8), 0);
}

// A run far longer than any number it accepts is refused without the regular expression
// engine, whose recursion per byte would overrun the stack.
TEST(RegexNormalize, VeryLongDigitRunIsNoValidNumber) {
    const std::string run(400000, '7');
    EXPECT_EQ(emorna_normalize_is_valid_digital(run.c_str(), 10), 0);
    EXPECT_EQ(emorna_normalize_is_valid_digital(("-" + run + ".5").c_str(), 10), 0);
    // Read as an unsigned length, -1 would be a huge limit and let the run through to the engine.
    EXPECT_EQ(emorna_normalize_is_valid_digital(run.c_str(), -1), 0);
}

TEST(RegexNormalize, SearchReturnsWholeMatchThenGroups) {
    std::vector<std::string> groups;
    ASSERT_TRUE(regexNormalize::regexSearch("^(0\\d{2,3})(-)([1-9]\\d{4,7})$", "010-12345678", groups));
    EXPECT_EQ(groups, (std::vector<std::string>{"010-12345678", "010", "-", "12345678"}));

    groups.clear();
    // A group without a match keeps its place, so groups[n] still belongs to group n.
    ASSERT_TRUE(regexNormalize::regexSearch("(a)|(b)", "xb", groups));
    EXPECT_EQ(groups, (std::vector<std::string>{"b", "", "b"}));  // a group that took no part is empty

    groups.clear();
    EXPECT_FALSE(regexNormalize::regexSearch("^\\d+$", "12a", groups));
    EXPECT_TRUE(groups.empty());
    EXPECT_FALSE(regexNormalize::regexSearch(nullptr, "1", groups));
    EXPECT_FALSE(regexNormalize::regexMatch("1", nullptr));
}

TEST(RegexNormalize, SearchIsNotAnchoredAndWorksOnGbkBytes) {
    // The second byte of a GBK character is 0x40 or higher, so \d cannot match half of a
    // character.
    const std::string text = yk_test::gbk("电话") + "12345" + yk_test::gbk("号");
    EXPECT_EQ(emorna_regex_normalize_match("\\d{5}", text.c_str()), 1);
    EXPECT_EQ(emorna_regex_normalize_match("^\\d{5}$", text.c_str()), 0);
}

TEST(RegexNormalize, BadPatternPrintsAndFails) {
    const std::string text = yk_test::gbk("号码") + "1";
    ::testing::internal::CaptureStdout();
    std::vector<std::string> groups;
    EXPECT_FALSE(regexNormalize::regexSearch("([0-9]", text.c_str(), groups));
    EXPECT_EQ(emorna_regex_normalize_match("[", text.c_str()), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("regex exception, check gcc version >= 4.9.0: "), std::string::npos) << out;
    // The sentence goes in as GBK but is expected in the message as UTF-8.
    EXPECT_NE(out.find("; szSen: 号码1\n"), std::string::npos) << out;
}

TEST(RegexNormalize, SharedPatternsOnSeveralThreads) {
    std::vector<std::thread> threads;
    // Each thread writes its own int, so no lock is needed; the elements of a vector<bool> could
    // share a byte.
    std::vector<int> ok(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&ok, t] {
            int n = 0;
            for (int i = 0; i < 200; ++i) {
                n += emorna_normalize_is_valid_digital(std::to_string(i * 7 + t).c_str(), 8);
                n += emorna_regex_normalize_match("^1[3-9]\\d{9}$", "13912345678");
            }
            ok[t] = n;
        });
    }
    for (auto& th : threads) th.join();
    // Each of the 200 rounds adds 1 for the number, at most 1396, and 1 for the telephone pattern.
    for (int n : ok) EXPECT_EQ(n, 400);
}

}  // namespace
