#include "base/decimal.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace base_tools {

namespace {

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Digits, letters (exponents, hexadecimal digits, "inf", "nan"), point, signs and the
// parentheses of "nan(...)".
bool is_number_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' ||
           c == '-' || c == '(' || c == ')' || c == '_';
}

// Whether the number at `p` (digits, fraction, exponent; no sign nor "0x") is too large
// rather than too small: the sign of its order of magnitude (in digits, plus the
// exponent's), which is far from 0 for anything out of a float's range.
bool overflows(const char* p, bool hex) {
    long order = 0;
    bool leading = true;
    const long step = hex ? 4 : 1;
    for (; hex ? is_hex_digit(*p) : is_digit(*p); ++p) {
        if (*p != '0') leading = false;
        if (!leading && order < 100000) order += step;
    }
    if (*p == '.') {
        for (++p; hex ? is_hex_digit(*p) : is_digit(*p); ++p) {
            if (*p != '0') leading = false;
            if (leading && order > -100000) order -= step;
        }
    }
    if (hex ? (*p == 'p' || *p == 'P') : (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        long exponent = 0;
        for (; is_digit(*p); ++p) {
            if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
        }
        order += negative ? -exponent : exponent;
    }
    return order > 0;
}

template <class T>
T read(const char* text, const char** end, bool hexadecimal) {
    if (end != nullptr) *end = text;
    if (text == nullptr) return 0;
    const char* p = text;
    while (is_space(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    // from_chars takes a '-' of its own: a second sign is no number.
    if (*p == '-' || *p == '+') return 0;
    // As strtod, "0x" counts only when a hexadecimal digit follows (with or without a point).
    const bool hex = hexadecimal && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
                     (is_hex_digit(p[2]) || (p[2] == '.' && is_hex_digit(p[3])));
    if (hex) p += 2;
    // Only the run of characters a number can hold: callers point into whole files, and
    // measuring the rest of the text for every number would make reading them quadratic.
    const char* last = p;
    while (is_number_char(*last)) ++last;
    T value = 0;
    const std::from_chars_result got =
        std::from_chars(p, last, value, hex ? std::chars_format::hex : std::chars_format::general);
    if (got.ec == std::errc::invalid_argument) return 0;
    if (end != nullptr) *end = got.ptr;
    if (got.ec == std::errc::result_out_of_range) {
        errno = ERANGE;
        value = overflows(p, hex) ? std::numeric_limits<T>::infinity() : T(0);
    } else if (std::fpclassify(value) == FP_SUBNORMAL) {
        errno = ERANGE;
    }
    return negative ? -value : value;
}

std::string format(double value, std::chars_format style, int precision) {
    char buffer[400];  // a double's largest "%f" text has 309 digits before the point
    if (precision < 0) precision = 6;
    if (precision > 60) precision = 60;
    const std::to_chars_result put = std::to_chars(buffer, buffer + sizeof buffer, value, style, precision);
    if (put.ec != std::errc()) return std::string();
    return std::string(buffer, put.ptr);
}

}  // namespace

double read_double(const char* text, const char** end, bool hexadecimal) {
    return read<double>(text, end, hexadecimal);
}

float read_float(const char* text, const char** end, bool hexadecimal) {
    return read<float>(text, end, hexadecimal);
}

double read_double(const char* text) { return read<double>(text, nullptr, false); }

std::string format_fixed(double value, int precision) {
    return format(value, std::chars_format::fixed, precision);
}

std::string format_scientific(double value, int precision) {
    return format(value, std::chars_format::scientific, precision);
}

}  // namespace base_tools
