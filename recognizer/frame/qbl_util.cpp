#include "recognizer/frame/qbl_util.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace qbl {
namespace {

bool starts_negative(const std::string& text) {
  const std::size_t p = text.find_first_not_of(" \t\n\v\f\r");
  return p != std::string::npos && text[p] == '-';
}

bool to_unsigned(const std::string& text, int base, unsigned& out) {
  if (starts_negative(text)) return false;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), nullptr, base);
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
  return to_unsigned(text, base, v) ? v : def;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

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
    const int lo = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
    if (hi < 0 || lo < 0) throw comm_error("qbl::s2b: format error:" + text);
    bytes[written++] = static_cast<unsigned char>(hi * 16 + lo);
    i += 2;
    if (written == size) break;
    if (i < text.size() && text[i] == ' ') ++i;
  }
  return written;
}

std::string b2s(const unsigned char* bytes, std::size_t count, std::size_t group) {
  static const char kDigits[] = "0123456789abcdef";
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
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0f];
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
  std::string head = text.substr(0, p);
  text = trim_left(text.substr(p), set);
  return head;
}

}  // namespace qbl
