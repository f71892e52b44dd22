#pragma once

// A host process that sets a decimal-comma locale (de_DE) for LC_NUMERIC, as a host
// calling setlocale(LC_ALL, "") under a German environment does. The locale is built
// from the system's sources (localedef, Debian package "locales") into a temporary
// directory, so the test needs no generated system locales.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

// Puts the de_DE locale in force for LC_NUMERIC until the guard ends; check entered().
class decimal_comma_locale {
public:
    decimal_comma_locale() {
        const std::string dir = ::testing::TempDir() + "decimal_comma_locale";
        const std::string build = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
        if (std::system(("mkdir -p " + dir).c_str()) != 0 || std::system(build.c_str()) != 0) {
            m_why = "localedef and the de_DE locale source are needed";
            return;
        }
        setenv("LOCPATH", dir.c_str(), 1);
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
            m_why = "the built de_DE locale could not be set";
            return;
        }
        if (std::strtod("2,5", nullptr) != 2.5) {
            m_why = "the de_DE locale does not write decimals with a comma";
            return;
        }
        m_why.clear();
    }
    ~decimal_comma_locale() {
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
    }
    decimal_comma_locale(const decimal_comma_locale&) = delete;
    decimal_comma_locale& operator=(const decimal_comma_locale&) = delete;

    ::testing::AssertionResult entered() const {
        if (m_why.empty()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << m_why;
    }

private:
    std::string m_why = "not built";
};
