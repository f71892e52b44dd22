/*
 * Tests the string helpers for trimming and for converting between byte strings and strings of
 * 16-bit units. Trimming works in place and returns the new length, for strings as well as raw
 * buffers. Conversions replace their output and return whether the input could be converted.
 */
#include "text/strutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace yk_asr_txt_pro;

TEST(StrUtil, StripByteStrings) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" \t\r\n", ""}, {"abc", "abc"}, {"\t a b \n", "a b"}, {"", ""}, {"\r\n\xC4\xE3\r\n", "\xC4\xE3"}};
    for (const auto& [in, want] : cases) {
        std::string text = in;
        EXPECT_EQ(strutil::strip(text, "\t \r\n"), want.size());
        EXPECT_EQ(text, want);
    }
}

TEST(StrUtil, StripUnits) {
    // The space after \x4F60 also ends the escape; a letter "a" directly behind it would be read
    // as another hex digit.
    tstring units = u" \t\x4F60 a\r\n";
    EXPECT_EQ(strutil::strip(units), 3u);
    EXPECT_EQ(units, u"\x4F60 a");
    tstring blanks = u" \n";
    EXPECT_EQ(strutil::strip(blanks), 0u);
}

TEST(StrUtil, StripBuffer) {
    char buffer[16];
    std::strcpy(buffer, "  ab c \t");
    // A length of -1 means the buffer is measured up to its terminator. The kept text moves to the
    // front and the freed bytes become zero, so bytes 4 to 7 are checked as well.
    EXPECT_EQ(strutil::strip(buffer, -1, " \t"), 4);
    EXPECT_STREQ(buffer, "ab c");
    EXPECT_EQ(std::string(buffer, 8), std::string("ab c\0\0\0\0", 8));

    std::strcpy(buffer, "xy  ");
    EXPECT_EQ(strutil::strip(buffer, 4, " "), 2);
    EXPECT_STREQ(buffer, "xy");

    std::strcpy(buffer, "   ");
    EXPECT_EQ(strutil::strip(buffer, -1, " "), 0);
    EXPECT_EQ(std::string(buffer, 3), std::string(3, '\0'));

    char fixed[3] = {' ', 'z', ' '};  // not terminated: the length is given
    EXPECT_EQ(strutil::strip(fixed, 3, " "), 1);
    EXPECT_EQ(std::string(fixed, 3), std::string("z\0\0", 3));

    std::strcpy(buffer, "keep");
    // Length zero leaves the buffer untouched.
    EXPECT_EQ(strutil::strip(buffer, 0, " "), 0);
    EXPECT_EQ(strutil::strip(nullptr, -1, " "), 0);
    EXPECT_STREQ(buffer, "keep");
}

TEST(StrUtil, ConversionsFollowTheCoder) {
    tstring units = u"stale";
    EXPECT_TRUE(strutil::tstr("a\xC4\xE3", units));
    // A two-byte character becomes one unit with its first byte on top: C4 E3 gives 0xC4E3.
    EXPECT_EQ(units, (tstring{u'a', tchar(0xC4E3)}));
    EXPECT_TRUE(strutil::tstr(std::string(), units));
    EXPECT_TRUE(units.empty());
    EXPECT_FALSE(strutil::tstr(std::string("\xC4"), units));
    EXPECT_TRUE(strutil::tstr(static_cast<const char*>(nullptr), units));

    std::string bytes;
    EXPECT_TRUE(strutil::astr(tstring{u'a', tchar(0xC4E3)}, bytes));
    EXPECT_EQ(bytes, "a\xC4\xE3");
    const tchar pair[] = {tchar(0xBAC3), u'!'};
    EXPECT_TRUE(strutil::astr(pair, 2, bytes));
    EXPECT_EQ(bytes, "\xBA\xC3!");
    EXPECT_TRUE(strutil::astr(tchar(0xA3BA), bytes));
    EXPECT_EQ(bytes, "\xA3\xBA");
    // An empty unit string is refused, although empty bytes convert successfully in the other
    // direction.
    EXPECT_FALSE(strutil::astr(tstring(), bytes));
}
