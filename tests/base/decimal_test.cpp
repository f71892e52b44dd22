/*
 * Checks reading and writing of decimal numbers that must not depend on the process locale. The
 * readers are held against fixed values, end positions and errno, and against strtod and strtof,
 * which agree only while the "C" locale is in force; the formatters are held against fixed
 * strings. The last test switches LC_NUMERIC to a locale with a decimal comma and puts "C" back,
 * since the other tests rely on it.
 */
#include "base/decimal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

using base_tools::read_double;
using base_tools::read_float;

const double kInf = std::numeric_limits<double>::infinity();

struct case_t {
    const char* text;
    double value;   // NaN: the result is NaN
    long used;      // bytes up to *end
    bool range;     // errno ERANGE
};

// An incomplete tail is given back instead of spoiling the number: "1e+" uses one byte, "infinit"
// three. Leading blanks count in used, so " -1.5e2" gives 7, but only when a number follows. A
// zero mantissa stays zero whatever its exponent, so "0.000e999999" is no range error while
// "1e-999" is.
const case_t kCases[] = {
    {"0.57", 0.57, 4, false},
    {" -1.5e2", -150.0, 7, false},
    {"+3", 3.0, 2, false},
    {"1,5", 1.0, 1, false},  // a comma ends the number
    {"", 0.0, 0, false},
    {"abc", 0.0, 0, false},
    {"   ", 0.0, 0, false},  // no number: end stays at the start, before the blanks
    {" .", 0.0, 0, false},
    {"-", 0.0, 0, false},
    {"--2", 0.0, 0, false},
    {"+-2", 0.0, 0, false},
    {".5", 0.5, 2, false},
    {"5.", 5.0, 2, false},
    {"1e", 1.0, 1, false},
    {"1e+", 1.0, 1, false},
    {"2E-3x", 0.002, 4, false},
    {"\t\n7 8", 7.0, 3, false},
    {"007.250", 7.25, 7, false},
    {"0x1p3", 0.0, 1, false},  // no hexadecimal: the leading 0
    {"inf", kInf, 3, false},
    {"-Infinity", -kInf, 9, false},
    {"infinit", kInf, 3, false},
    {"nan", std::nan(""), 3, false},
    {"NaN(1)", std::nan(""), 6, false},
    {"1e999", kInf, 5, true},
    {"-1e999 ", -kInf, 6, true},
    {"1e-999", 0.0, 6, true},
    {"0.000e999999", 0.0, 12, false},
};

// NaN compares unequal even to itself, so it needs its own check.
void expect_value(double got, double want, const char* text) {
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << text;
    } else {
        EXPECT_EQ(got, want) << text;
    }
}

TEST(Decimal, ReadsAsStrtodInTheCLocale) {
    for (const case_t& c : kCases) {
        errno = 0;
        const char* end = nullptr;
        const double got = read_double(c.text, &end);
        expect_value(got, c.value, c.text);
        EXPECT_EQ(end - c.text, c.used) << c.text;
        EXPECT_EQ(errno == ERANGE, c.range) << c.text;
        // The same as the C library in the "C" locale (which also reads hexadecimal).
        if (std::strchr(c.text, 'x') != nullptr) continue;
        // strtod sets errno on a range error but does not clear it on success; an ERANGE left by
        // read_double would pass for its own.
        errno = 0;
        char* c_end = nullptr;
        const double c_got = std::strtod(c.text, &c_end);
        expect_value(got, c_got, c.text);
        EXPECT_EQ(c_end - c.text, c.used) << c.text;
        EXPECT_EQ(errno == ERANGE, c.range) << c.text;
        expect_value(read_double(c.text), c.value, c.text);
    }
}

// Model texts that strtof read keep their hexadecimal numbers when the caller asks.
TEST(Decimal, HexadecimalOnRequest) {
    struct hex_case {
        const char* text;
        double value;
        long used;
        bool range;
    };
    // The digits are base 16 and the exponent is a power of two: "0x1.8p1" is 1.5 times 2, and
    // ".8" is 8/16. Without a digit after the x only the leading 0 is a number, so "0x" and "0xg"
    // use one byte.
    const hex_case cases[] = {
        {"0x1p-2", 0.25, 6, false},   {" -0X1.8P1", -3.0, 9, false}, {"0x.8", 0.5, 4, false},
        {"0x10", 16.0, 4, false},     {"0x", 0.0, 1, false},         {"0xg", 0.0, 1, false},
        {"0x1p", 1.0, 3, false},      {"0x1p99999", kInf, 9, true},  {"0x1p-99999", 0.0, 10, true},
        {"1.5", 1.5, 3, false},
    };
    for (const hex_case& c : cases) {
        errno = 0;
        const char* end = nullptr;
        const double got = read_double(c.text, &end, true);
        EXPECT_EQ(got, c.value) << c.text;
        EXPECT_EQ(end - c.text, c.used) << c.text;
        EXPECT_EQ(errno == ERANGE, c.range) << c.text;
        char* c_end = nullptr;
        EXPECT_EQ(got, std::strtod(c.text, &c_end)) << c.text;
        EXPECT_EQ(c_end - c.text, c.used) << c.text;
    }
    // This is 1 + 2^-24, halfway between 1 and the next float, so the tie rule is compared as
    // well.
    EXPECT_EQ(read_float("0x1.000001p0", nullptr, true), std::strtof("0x1.000001p0", nullptr));
}

// A float is rounded once from the text, not through a double.
TEST(Decimal, FloatRoundsAsStrtof) {
    // The second text lies just above 1 + 2^-24, the midpoint between 1 and the next float. A
    // double would drop the final 1 and land on the midpoint, which then rounds to even, giving 1
    // instead of the next float up. 16777217 is 2^24 + 1, the first whole number a float cannot
    // hold.
    const char* const texts[] = {"0.1", "1.00000005960464477539062500001", "3.4028235e38", "1e-45",
                                 "-2.5e-3", "7e38", "1e-60", "16777217"};
    for (const char* text : texts) {
        errno = 0;
        const char* end = nullptr;
        const float got = read_float(text, &end);
        // Saved before errno is cleared for strtof, so that the two outcomes can be compared.
        const bool range = errno == ERANGE;
        errno = 0;
        char* c_end = nullptr;
        const float want = std::strtof(text, &c_end);
        EXPECT_EQ(got, want) << text;
        EXPECT_EQ(end, c_end) << text;
        EXPECT_EQ(range, errno == ERANGE) << text;
    }
    EXPECT_EQ(read_float("1.00000005960464477539062500001", nullptr), 1.00000011920928955078125f);
    // Well within a double but above the largest float, about 3.4e38.
    EXPECT_EQ(read_float("7e38", nullptr), std::numeric_limits<float>::infinity());
}

TEST(Decimal, FormatsAsPrintfInTheCLocale) {
    EXPECT_EQ(base_tools::format_fixed(-0.30103), "-0.301030");
    EXPECT_EQ(base_tools::format_fixed(2.345, 2), "2.35");  // 2.345 is just above
    EXPECT_EQ(base_tools::format_fixed(0.125, 2), "0.12");  // ties to even, as printf
    EXPECT_EQ(base_tools::format_fixed(1e20, 0), "100000000000000000000");
    EXPECT_EQ(base_tools::format_scientific(1234.5), "1.234500e+03");
    EXPECT_EQ(base_tools::format_scientific(-0.00012, 2), "-1.20e-04");
    EXPECT_EQ(base_tools::format_scientific(0.0), "0.000000e+00");
}

// The host's decimal comma changes neither reading nor writing. The locale is built from
// the system's sources for the test.
TEST(Decimal, HostLocaleIsIgnored) {
    const std::string dir = ::testing::TempDir() + "decimal_locale";
    const std::string build = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
    ASSERT_EQ(std::system(build.c_str()), 0) << "localedef and the de_DE locale source are needed";
    ASSERT_EQ(setenv("LOCPATH", dir.c_str(), 1), 0);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    // The results are gathered first and judged only after "C" is back: a failing ASSERT returns
    // at once and would leave the comma in force for later tests. This strtod call is the control,
    // which reads 2.5 only if the new locale took effect.
    const double c_comma = std::strtod("2,5", nullptr);
    const char* end = nullptr;
    const double point = read_double(" 0.57 ", &end);
    const double comma = read_double("2,5");
    const float f = read_float("-1.25e1", nullptr);
    const std::string fixed = base_tools::format_fixed(0.5);
    const std::string sci = base_tools::format_scientific(0.5);
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    ASSERT_EQ(c_comma, 2.5);  // the locale was in force
    EXPECT_EQ(point, 0.57);
    EXPECT_STREQ(end, " ");
    // The comma ended the number here, where strtod under the same locale took it as the decimal
    // point.
    EXPECT_EQ(comma, 2.0);
    EXPECT_EQ(f, -12.5f);
    EXPECT_EQ(fixed, "0.500000");
    EXPECT_EQ(sci, "5.000000e-01");
}

}  // namespace
