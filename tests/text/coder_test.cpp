/*
 * Checks the conversion between GBK-style bytes and 16-bit units in both directions. A byte from
 * 0x80 up takes the next byte with it, lead byte high, so C4 E3 becomes 0xC4E3, while a lower byte
 * is a unit by itself.
 */
#include "text/coder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace yk_asr_txt_pro;

TEST(Coder, RoundTripTable) {
    struct Case {
        std::string bytes;
        tstring units;
    };
    const std::vector<Case> cases = {
        {"a\xC4\xE3" "b", {u'a', tchar(0xC4E3), u'b'}},
        {"\xA3\xBA", {tchar(0xA3BA)}},
        {"A", {tchar(0x41)}},
        {"\x80\x80\xFF\xFF", {tchar(0x8080), tchar(0xFFFF)}},
        {"\x7F\x01", {tchar(0x7F), tchar(0x01)}},
        // A zero byte is a character of its own, as for the scanner.
        {std::string("a\0b", 3), {u'a', tchar(0), u'b'}},
        {std::string("\xB0\0", 2), {tchar(0xB000)}},
    };
    coder& c = coder::instance();
    for (const Case& k : cases) {
        tstring units;
        EXPECT_TRUE(c.decode(k.bytes, units));
        EXPECT_EQ(units, k.units);
        std::string bytes;
        EXPECT_TRUE(c.encode(units, bytes));
        if (k.bytes.size() == 2 && k.bytes[1] == '\0') continue;  // unit 0xB000 keeps its NUL
        EXPECT_EQ(bytes, k.bytes);
    }
}

// A lead byte without its partner fails the call but keeps the units before it. A null pointer
// succeeds and clears the output, whereas an empty string succeeds and leaves it untouched.
TEST(Coder, LoneLeadByteFails) {
    tstring units = u"stale";
    EXPECT_FALSE(coder::instance().decode("ab\xB0", units));
    EXPECT_EQ(units, u"ab");
    EXPECT_TRUE(coder::instance().decode(nullptr, 3, units));
    EXPECT_TRUE(units.empty());
    units = u"kept";
    EXPECT_TRUE(coder::instance().decode(std::string(), units));
    EXPECT_EQ(units, u"kept");
}

// Success is reported in two ways: the overload taking one char returns true, the string and
// pointer forms return 0. These give 1 for an empty string or a lone lead byte and 2 for a null
// pointer or zero length. Only the first character is read.
TEST(Coder, SingleCharacterForms) {
    coder& c = coder::instance();
    tchar unit = 0;
    EXPECT_TRUE(c.decode('a', unit));
    EXPECT_EQ(unit, u'a');
    EXPECT_FALSE(c.decode('\xB0', unit));
    EXPECT_EQ(c.decode(std::string(), unit), 1);
    EXPECT_EQ(c.decode(nullptr, 2, unit), 2);
    EXPECT_EQ(c.decode("a", 0, unit), 2);
    EXPECT_EQ(c.decode("\xB0", 1, unit), 1);
    EXPECT_EQ(c.decode(std::string("\xB0\xA1x"), unit), 0);
    EXPECT_EQ(unit, 0xB0A1);
    EXPECT_EQ(c.decode(std::string("zq"), unit), 0);
    EXPECT_EQ(unit, u'z');

    std::string bytes = "stale";
    EXPECT_TRUE(c.encode(tchar(0x41), bytes));
    EXPECT_EQ(bytes, "A");
    EXPECT_TRUE(c.encode(tchar(0xA3BA), bytes));
    EXPECT_EQ(bytes, "\xA3\xBA");
    EXPECT_TRUE(c.encode(nullptr, 4, bytes));
    EXPECT_TRUE(bytes.empty());
    bytes = "stale";
    EXPECT_FALSE(c.encode(tstring(), bytes));
    EXPECT_TRUE(bytes.empty());
}
