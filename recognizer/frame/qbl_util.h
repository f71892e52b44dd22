#pragma once

// String conversions and trimming of the recogniser's configuration library.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace qbl {

/// A number or hexadecimal text that cannot be converted.
class comm_error : public std::logic_error {
 public:
  explicit comm_error(const std::string& what) : std::logic_error(what) {}
};

// Numbers: leading white space and a sign are accepted and conversion stops at the
// first character that is not a digit of the base ("12abc" is 12, "abc" is 0).
// Out-of-range values fail. The unsigned forms also fail for a text whose first
// non-blank character is '-': a negative beam must not wrap to a huge one.
// One-argument forms throw comm_error (prefix followed by the whole text); the
// others return their default.
unsigned s2u(const std::string& text);
unsigned s2u(const std::string& text, unsigned def);
unsigned s2ul(const std::string& text);
unsigned s2ul(const std::string& text, unsigned def);
unsigned sx2u(const std::string& text);
unsigned sx2u(const std::string& text, unsigned def);
unsigned sx2ul(const std::string& text);
unsigned sx2ul(const std::string& text, unsigned def);
int s2i(const std::string& text);
int s2i(const std::string& text, int def);
int s2l(const std::string& text);
int s2l(const std::string& text, int def);

/// First byte of the text; '\0' (or def) for an empty text.
char s2c(const std::string& text);
char s2c(const std::string& text, char def);

/// Decodes hex pairs ("0a 1B%ff" gives 10, 27, 255) into at most size bytes and
/// returns how many were written. A non-hex pair throws comm_error.
std::size_t s2b(const std::string& text, unsigned char* bytes, std::size_t size);

/// Entry i: the two lower-case hex digits of i, then two zero bytes ("00" .. "ff").
extern const char c_b2s[256][4];

/// Bytes as lower-case hex pairs (from c_b2s). group 0: one blank between pairs; group n: a line
/// feed before every 2n-th byte, two blanks before every other n-th, else one blank.
std::string b2s(const unsigned char* bytes, std::size_t count, std::size_t group);

std::string trim_left(const std::string& text, const std::string& set);
std::string trim_right(const std::string& text, const std::string& set);

/// Splits off the text before the first character of set; text keeps the rest with
/// its leading set characters removed (or becomes empty when no such character).
std::string trim_head(std::string& text, const std::string& set);

}  // namespace qbl
