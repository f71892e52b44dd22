/*
 * Turns configuration text into numbers and bytes, bytes back into hex text, and trims strings.
 * The number functions all end in one of two range-checked parsers, to_unsigned and to_signed,
 * which report failure as false; thin wrappers turn that into a comm_error or the caller's
 * default. s2b reads hex pairs through hex_digit, while b2s writes them from the c_b2s table.
 * Nothing is kept between calls except errno, which the parsers clear and then test.
 */
#include "recognizer/frame/qbl_util.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace qbl {
namespace {

bool starts_negative(const std::string& text) {
  // These are the characters strtoull skips as white space in the C locale, so the sign found here
  // is the one it would act on.
  const std::size_t p = text.find_first_not_of(" \t\n\v\f\r");
  return p != std::string::npos && text[p] == '-';
}

bool to_unsigned(const std::string& text, int base, unsigned& out) {
  // strtoull negates a signed text modulo 2^64, so "-18446744073709551615" would come back as 1
  // and pass the range test below. On any refusal out keeps its old value.
  if (starts_negative(text)) return false;
  // A successful conversion does not clear errno, so a stale ERANGE would reject a good number.
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), nullptr, base);
  // With a 32-bit unsigned, 4294967295 passes and 4294967296 is refused; the cast alone would turn
  // it into 0.
  if (errno == ERANGE || v > std::numeric_limits<unsigned>::max()) return false;
  out = static_cast<unsigned>(v);
  return true;
}

bool to_signed(const std::string& text, int& out) {
  errno = 0;
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) {
    return false;
  }
  out = static_cast<int>(v);
  return true;
}

unsigned unsigned_or_throw(const std::string& text, int base, const char* prefix) {
  unsigned v = 0;
  if (!to_unsigned(text, base, v)) throw comm_error(prefix + text);
  return v;
}

unsigned unsigned_or(const std::string& text, int base, unsigned def) {
  unsigned v = 0;
  // The default replaces only a refused text. One without leading digits parses as 0, so "abc" in
  // base 10 with default 7 gives 0, not 7.
  return to_unsigned(text, base, v) ? v : def;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const char c_b2s[256][4] = {
    "00", "01", "02", "03", "04", "05", "06", "07", "08", "09", "0a", "0b", "0c", "0d", "0e", "0f",
    "10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "1a", "1b", "1c", "1d", "1e", "1f",
    "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "2a", "2b", "2c", "2d", "2e", "2f",
    "30", "31", "32", "33", "34", "35", "36", "37", "38", "39", "3a", "3b", "3c", "3d", "3e", "3f",
    "40", "41", "42", "43", "44", "45", "46", "47", "48", "49", "4a", "4b", "4c", "4d", "4e", "4f",
    "50", "51", "52", "53", "54", "55", "56", "57", "58", "59", "5a", "5b", "5c", "5d", "5e", "5f",
    "60", "61", "62", "63", "64", "65", "66", "67", "68", "69", "6a", "6b", "6c", "6d", "6e", "6f",
    "70", "71", "72", "73", "74", "75", "76", "77", "78", "79", "7a", "7b", "7c", "7d", "7e", "7f",
    "80", "81", "82", "83", "84", "85", "86", "87", "88", "89", "8a", "8b", "8c", "8d", "8e", "8f",
    "90", "91", "92", "93", "94", "95", "96", "97", "98", "99", "9a", "9b", "9c", "9d", "9e", "9f",
    "a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "aa", "ab", "ac", "ad", "ae", "af",
    "b0", "b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8", "b9", "ba", "bb", "bc", "bd", "be", "bf",
    "c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "ca", "cb", "cc", "cd", "ce", "cf",
    "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "da", "db", "dc", "dd", "de", "df",
    "e0", "e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8", "e9", "ea", "eb", "ec", "ed", "ee", "ef",
    "f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "fa", "fb", "fc", "fd", "fe", "ff",
};

unsigned s2u(const std::string& text) { return unsigned_or_throw(text, 10, "qbl::s2u: not digits:"); }
unsigned s2u(const std::string& text, unsigned def) { return unsigned_or(text, 10, def); }
unsigned s2ul(const std::string& text) { return unsigned_or_throw(text, 10, "qbl::s2ul: not digits:"); }
unsigned s2ul(const std::string& text, unsigned def) { return unsigned_or(text, 10, def); }
unsigned sx2u(const std::string& text) { return unsigned_or_throw(text, 16, "qbl::sx2u: not xdigits:"); }
unsigned sx2u(const std::string& text, unsigned def) { return unsigned_or(text, 16, def); }
unsigned sx2ul(const std::string& text) { return unsigned_or_throw(text, 16, "qbl::sx2u: not xdigits:"); }
unsigned sx2ul(const std::string& text, unsigned def) { return unsigned_or(text, 16, def); }

int s2i(const std::string& text) {
  int v = 0;
  if (!to_signed(text, v)) throw comm_error("qbl::s2i: not xdigits:" + text);
  return v;
}
int s2i(const std::string& text, int def) {
  int v = 0;
  return to_signed(text, v) ? v : def;
}
int s2l(const std::string& text) {
  int v = 0;
  if (!to_signed(text, v)) throw comm_error("qbl::s2i: not xdigits:" + text);
  return v;
}
int s2l(const std::string& text, int def) { return s2i(text, def); }

char s2c(const std::string& text) { return text.empty() ? '\0' : text[0]; }
char s2c(const std::string& text, char def) { return text.empty() ? def : text[0]; }

std::size_t s2b(const std::string& text, unsigned char* bytes, std::size_t size) {
  if (size == 0 || text.empty()) return 0;
  std::size_t written = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '%') ++i;
    const int hi = i < text.size() ? hex_digit(text[i]) : -1;
    // The end of the text counts as a bad digit, so an odd digit count such as "0a1" throws. Bytes
    // written before the throw stay in the caller's buffer.
    const int lo = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
    if (hi < 0 || lo < 0) throw comm_error("qbl::s2b: format error:" + text);
    bytes[written++] = static_cast<unsigned char>(hi * 16 + lo);
    i += 2;
    // Leaves before looking further, so text after the last pair that fits is never checked.
    if (written == size) break;
    // Skips one blank only; a second one is read as a digit and throws.
    if (i < text.size() && text[i] == ' ') ++i;
  }
  return written;
}

std::string b2s(const unsigned char* bytes, std::size_t count, std::size_t group) {
  std::string out;
  out.reserve(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) {
      if (group == 0) {
        out += ' ';
      } else if (i % (2 * group) == 0) {
        out += '\n';
      } else if (i % group == 0) {
        out += "  ";
      } else {
        out += ' ';
      }
    }
    out.append(c_b2s[bytes[i]], 2);
  }
  return out;
}

std::string trim_left(const std::string& text, const std::string& set) {
  const std::size_t p = text.find_first_not_of(set);
  return p == std::string::npos ? std::string() : text.substr(p);
}

std::string trim_right(const std::string& text, const std::string& set) {
  const std::size_t p = text.find_last_not_of(set);
  return p == std::string::npos ? std::string() : text.substr(0, p + 1);
}

std::string trim_head(std::string& text, const std::string& set) {
  const std::size_t p = text.find_first_of(set);
  if (p == std::string::npos) {
    std::string head;
    head.swap(text);
    return head;
  }
  // With a blank as set, "a  b c" returns "a" and leaves "b c". A text that starts with a set
  // character returns an empty head and still loses its leading set characters.
  std::string head = text.substr(0, p);
  text = trim_left(text.substr(p), set);
  return head;
}

}  // namespace qbl
