#include "base/text_encoding.h"

#include <cerrno>
#include <iconv.h>

namespace base_tools {
namespace {

const iconv_t k_no_descriptor = reinterpret_cast<iconv_t>(-1);

// One pair of descriptors per thread: an iconv descriptor carries shift state and
// must not be shared between threads, and opening one per call costs far more than
// the conversion of a word.
class thread_converters {
 public:
  ~thread_converters() {
    if (m_gbk_to_utf8 != k_no_descriptor) iconv_close(m_gbk_to_utf8);
    if (m_utf8_to_gbk != k_no_descriptor) iconv_close(m_utf8_to_gbk);
  }
  iconv_t gbk_to_utf8() { return open(m_gbk_to_utf8, m_gbk_to_utf8_tried, "UTF-8", "GBK"); }
  iconv_t utf8_to_gbk() { return open(m_utf8_to_gbk, m_utf8_to_gbk_tried, "GBK", "UTF-8"); }

 private:
  static iconv_t open(iconv_t& cd, bool& tried, const char* to, const char* from) {
    if (!tried) {
      tried = true;
      cd = iconv_open(to, from);
    }
    if (cd != k_no_descriptor) iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset state
    return cd;
  }
  iconv_t m_gbk_to_utf8 = k_no_descriptor;
  iconv_t m_utf8_to_gbk = k_no_descriptor;
  bool m_gbk_to_utf8_tried = false;  // open attempted (a failed open is not retried)
  bool m_utf8_to_gbk_tried = false;
};

thread_local thread_converters t_converters;

bool is_ascii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Converts `in` with `cd` into `out`. At each position iconv refuses, `skip(rest)`
// gives how many input bytes to drop and `replacement` is appended instead. Without a
// descriptor (iconv lacks the character set) every non-ASCII byte is refused.
template <typename Skip>
std::size_t convert(iconv_t cd, std::string_view in, std::string& out,
                    std::string_view replacement, std::size_t growth, Skip skip) {
  out.clear();
  std::size_t replaced = 0;
  std::size_t pos = 0;
  while (pos < in.size()) {
    if (cd == k_no_descriptor) {
      unsigned char c = static_cast<unsigned char>(in[pos]);
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        ++pos;
      } else {
        out.append(replacement);
        pos += skip(in.substr(pos));
        ++replaced;
      }
      continue;
    }
    std::size_t rest = in.size() - pos;
    std::size_t used = out.size();
    out.resize(used + rest * growth + 8);
    char* src = const_cast<char*>(in.data() + pos);
    char* dst = out.data() + used;
    std::size_t src_left = rest;
    std::size_t dst_left = out.size() - used;
    std::size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    int err = errno;
    out.resize(out.size() - dst_left);
    pos += rest - src_left;
    if (r != static_cast<std::size_t>(-1)) break;
    if (err == E2BIG) continue;  // more room on the next round
    // EILSEQ (invalid or unmapped) or EINVAL (cut off at the end): replace and go on.
    out.append(replacement);
    pos += skip(in.substr(pos));
    ++replaced;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return replaced;
}

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::size_t utf8_char_length(std::string_view text) {
  if (text.empty()) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  unsigned char c = s[0];
  if (c < 0x80) return 1;
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < len) return 0;
  if (s[1] < lo || s[1] > hi) return 0;
  for (std::size_t i = 2; i < len; ++i) {
    if (s[i] < 0x80 || s[i] > 0xBF) return 0;
  }
  return len;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t len = utf8_char_length(text.substr(pos));
    if (len == 0) return false;
    pos += len;
  }
  return true;
}

std::size_t gbk_to_utf8(std::string_view gbk, std::string& utf8) {
  if (is_ascii(gbk)) {
    utf8.assign(gbk);
    return 0;
  }
  // A GBK character of two bytes becomes at most three UTF-8 bytes; a replaced byte
  // becomes the three bytes of U+FFFD.
  return convert(t_converters.gbk_to_utf8(), gbk, utf8, "\xEF\xBF\xBD", 3,
                 [](std::string_view) -> std::size_t { return 1; });
}

std::size_t utf8_to_gbk(std::string_view utf8, std::string& gbk) {
  if (is_ascii(utf8)) {
    gbk.assign(utf8);
    return 0;
  }
  // A character GBK lacks is dropped whole, so it gives one '?' and not one per byte.
  return convert(t_converters.utf8_to_gbk(), utf8, gbk, "?", 1, [](std::string_view rest) {
    std::size_t len = utf8_char_length(rest);
    return len == 0 ? std::size_t{1} : len;
  });
}

}  // namespace base_tools
