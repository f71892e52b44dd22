/*
 * Checks arithmetic on values held as natural logarithms, where LOGZERO stands for the log of
 * zero. One table of cases goes through run, which picks the LogMath function by an op value,
 * first in double and then in float. Further tests check what is logged for invalid operands and
 * compare LogAdd and LogSub with the same sums in long double.
 */
#include "base/log_math.h"

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"

#include <cmath>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "base/logger.h"

namespace {

using base_tools::LogMath;
constexpr double Z = LogMath::LOGZERO;


TEST(LogMath, ConstantsAgreeWithTheirDefinitions) {
    EXPECT_DOUBLE_EQ(LogMath::TPI, 2 * LogMath::PI);
    EXPECT_DOUBLE_EQ(LogMath::PI, std::acos(-1.0));
    // The MINMIX constant need only agree to 1e-12, while EXPECT_DOUBLE_EQ allows the others no
    // more than four units in the last place.
    EXPECT_NEAR(LogMath::MINMIX, std::log(1e-5), 1e-12);
    EXPECT_DOUBLE_EQ(LogMath::MINLOGEXP, std::log(1e-10));
    EXPECT_LT(LogMath::LOGNULL, LogMath::LOGZERO);
    EXPECT_LT(LogMath::LOGZERO, LogMath::LOGSMALL);
    EXPECT_LT(LogMath::LOGSMALL, LogMath::LSMALL);
}

enum class op { add, sub, log, exp, log_add, log_sub };

// For log and exp only a is used, and the rows put 0 in b.
struct table_case {
    op fn;
    double a, b;
    double expected;
    bool exact;  // exact equality rather than within 1e-12
};

double run(op fn, double a, double b) {
    switch (fn) {
        case op::add: return LogMath::Add(a, b);
        case op::sub: return LogMath::Sub(a, b);
        case op::log: return LogMath::Log(a);
        case op::exp: return LogMath::Exp(a);
        case op::log_add: return LogMath::LogAdd(a, b);
        case op::log_sub: return LogMath::LogSub(a, b);
    }
    // The cases above cover all six ops, so only a value outside the enum gets here.
    return 0;
}

// The same choice with float arguments, so that overload resolution takes the float forms of
// LogMath.
float run(op fn, float a, float b) {
    switch (fn) {
        case op::add: return LogMath::Add(a, b);
        case op::sub: return LogMath::Sub(a, b);
        case op::log: return LogMath::Log(a);
        case op::exp: return LogMath::Exp(a);
        case op::log_add: return LogMath::LogAdd(a, b);
        case op::log_sub: return LogMath::LogSub(a, b);
    }
    return 0;
}

// MINLOGEXP is ln 1e-10, about -23.03, so a gap of 30 leaves the larger operand exactly as it was.
// Two -INFINITY operands have a NaN difference, yet must give LOGZERO. The cutoffs of Log and Exp
// meet: ln 2.45e-308 is about -708.3, and there Log already gives LOGZERO and Exp gives 0. Sums
// and differences that reach -1e10 come out as LOGZERO.
const table_case kCases[] = {
    {op::log_add, Z, Z, Z, true},
    {op::log_add, 0, 0, 0.6931471805599453, false},  // ln 2
    {op::log_add, 0, -30, 0, true},                   // gap below MINLOGEXP: neglected
    {op::log_add, -30, 0, 0, true},
    {op::log_add, Z, -2, -2, true},
    {op::log_add, -INFINITY, -INFINITY, Z, true},  // ln(0 + 0), as ln 0 from std::log
    {op::log_add, -INFINITY, -2, -2, true},
    {op::log_sub, 0, 0, Z, true},
    {op::log_sub, 0, -30, 0, true},
    {op::log_sub, Z, Z, Z, true},
    {op::log_sub, -INFINITY, -INFINITY, Z, true},
    {op::log_sub, 0, -INFINITY, 0, true},
    {op::log_sub, 0, -0.6931471805599453, -0.6931471805599453, false},  // 1 - 1/2
    {op::log, 0, 0, Z, true},
    {op::log, 2.45e-308, 0, Z, true},
    {op::log, 1, 0, 0, true},
    {op::log, 0.5, 0, -0.6931471805599453, false},
    {op::exp, -709, 0, 0, true},
    {op::exp, -708.3, 0, 0, true},
    {op::exp, 0, 0, 1, true},
    {op::exp, 1, 0, 2.718281828459045, false},
    {op::add, -5e9, -5e9, Z, true},
    {op::add, 1.5, 2.25, 3.75, true},
    {op::sub, -5e9, 5e9, Z, true},
    {op::sub, 3, 1, 2, true},
};

TEST(LogMath, TableOfCasesDoubleForm) {
    for (const auto& c : kCases) {
        double got = run(c.fn, c.a, c.b);
        if (c.exact) {
            EXPECT_EQ(got, c.expected) << int(c.fn) << " " << c.a << " " << c.b;
        } else {
            EXPECT_NEAR(got, c.expected, 1e-12) << int(c.fn) << " " << c.a << " " << c.b;
        }
    }
}

TEST(LogMath, TableOfCasesFloatForm) {
    for (const auto& c : kCases) {
        if (c.fn == op::log && c.a > 0 && c.a < 1e-300) continue;  // not representable as float
        float got = run(c.fn, static_cast<float>(c.a), static_cast<float>(c.b));
        // The float form is the double computation on float inputs, narrowed.
        float reference = static_cast<float>(run(c.fn, static_cast<double>(static_cast<float>(c.a)),
                                                 static_cast<double>(static_cast<float>(c.b))));
        EXPECT_EQ(got, reference) << int(c.fn) << " " << c.a << " " << c.b;
        // A float holds about seven digits, so the allowance grows with the value: 3.75 may be off
        // by 4.75e-6. The fixed part covers an expected 0.
        EXPECT_NEAR(got, static_cast<float>(c.expected), std::fabs(c.expected) * 1e-6 + 1e-6)
            << int(c.fn) << " " << c.a << " " << c.b;
    }
    EXPECT_EQ(LogMath::LogAdd(static_cast<float>(Z), static_cast<float>(Z)), static_cast<float>(Z));
}

TEST(LogMath, NegativeLogAndReversedLogSubAreLoggedAndGiveLogZero) {
    // Must exist before the calls below, whose log entries it collects.
    log_capture capture;
    EXPECT_EQ(LogMath::Log(-1.0), Z);
    EXPECT_EQ(LogMath::Log(-1.0f), static_cast<float>(Z));
    EXPECT_EQ(LogMath::LogSub(-1.0, 0.0), Z);
    EXPECT_EQ(LogMath::LogSub(-1.0f, 0.0f), static_cast<float>(Z));
    // In call order: Log as double and as float, then LogSub likewise. The two forms of Log word
    // their message differently, so the order matters.
    const char* expected[] = {"Log error : x < 0", "Log error x < 0", "LogSub error diff < 0",
                              "LogSub error diff < 0"};
    // An ASSERT, because the loop indexes four entries and must not run past a shorter list.
    ASSERT_EQ(capture.entries().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(capture.entries()[i].first, 3);
        EXPECT_EQ(capture.entries()[i].second, expected[i]);
    }
}

// LogAdd and LogSub against ln(e^a ± e^b) evaluated in long double, over the range of
// log probabilities an acoustic model produces.
TEST(LogMath, LogAddAndLogSubMatchALongDoubleReference) {
    // The fixed seed gives the same pairs on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> value(-60.0, 5.0);
    for (int i = 0; i < 5000; ++i) {
        double a = value(rng);
        double b = value(rng);
        long double add_ref = std::log(std::exp(static_cast<long double>(a)) + std::exp(static_cast<long double>(b)));
        // A neglected gap below ln 1e-10 may cost up to ln(1 + 1e-10).
        double tol = std::fabs(a - b) > -LogMath::MINLOGEXP ? 1.1e-10 : 1e-12;
        EXPECT_NEAR(LogMath::LogAdd(a, b), static_cast<double>(add_ref), tol) << a << " " << b;
        EXPECT_NEAR(LogMath::LogAdd(static_cast<float>(a), static_cast<float>(b)), static_cast<double>(add_ref),
                    1e-4 + std::fabs(static_cast<double>(add_ref)) * 1e-6);

        double hi = std::max(a, b);
        // LogSub needs its first operand to be the larger. The extra 1e-3 keeps the two apart even
        // when the drawn values are equal, so the reference does not take the log of 0.
        double lo = std::min(a, b) - 1e-3;
        long double sub_ref = std::log(std::exp(static_cast<long double>(hi)) - std::exp(static_cast<long double>(lo)));
        // Close operands cancel: at a gap of 1e-3 the difference is about a thousandth of either
        // term and loses some three digits, hence 1e-9 instead of the 1e-12 used for LogAdd.
        double sub_tol = hi - lo > -LogMath::MINLOGEXP ? 1.1e-10 : 1e-9;
        EXPECT_NEAR(LogMath::LogSub(hi, lo), static_cast<double>(sub_ref), sub_tol) << hi << " " << lo;
    }
}

}  // namespace
