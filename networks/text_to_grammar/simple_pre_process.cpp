/*
 * Cleans a GBK line by working in UTF-8: it converts the line, folds fullwidth letters and digits
 * to ASCII, filters character by character, converts back and lets HanziNumber rewrite the numbers
 * in GBK. To decide whether a sign belongs to a number, the filter looks back at the text already
 * kept and ahead in the folded text, so folding has to come first. The conversions build their
 * result in a local string and assign it only on success.
 */
#include "networks/text_to_grammar/simple_pre_process.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/text_encoding.h"
#include "networks/text_to_grammar/hanzi_number.h"

namespace {

constexpr const char* kSource = "simple_pre_process.cpp";

// Decodes the well-formed UTF-8 character at the start of bytes (length n).
char32_t code_point(const unsigned char* bytes, std::size_t n) {
  if (n == 1) return bytes[0];
  // The mask strips the length bits of the lead byte. For E4 B8 80, n is 3 and the mask 0x0F: cp
  // goes from 0x4 to 0x138 to 0x4E00.
  char32_t cp = bytes[0] & (0xFFu >> (n + 1));
  for (std::size_t i = 1; i < n; ++i) cp = (cp << 6) | (bytes[i] & 0x3Fu);
  return cp;
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// A position past the end counts as no digit, so callers may probe the byte after the last one.
bool digit_at(const std::string& text, std::size_t i) {
  return i < text.size() && is_digit(static_cast<unsigned char>(text[i]));
}

const std::string kYenUtf8 = "\xEF\xBF\xA5";  // fullwidth yen sign, GBK A3A4

// Chinese input methods type digits and letters full width (第３名, ＣＣＴＶ): they are
// read as their ASCII forms, not dropped.
std::string fold_fullwidth_alnum(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i]) == 0xEF) {
      const auto b1 = static_cast<unsigned char>(utf8[i + 1]);
      const auto b2 = static_cast<unsigned char>(utf8[i + 2]);
      if ((b1 == 0xBC || b1 == 0xBD) && b2 >= 0x80 && b2 <= 0xBF) {
        // Fullwidth 3 is EF BC 93: 0xFF00 + 0x13 - 0xFEE0 = 0x33, which is '3'. Fullwidth small a
        // is EF BD 81: 0xFF40 + 0x01 - 0xFEE0 = 0x61, which is 'a'.
        const char32_t ascii = (b1 == 0xBC ? 0xFF00 : 0xFF40) + (b2 - 0x80) - 0xFEE0;
        if ((ascii >= '0' && ascii <= '9') || (ascii >= 'A' && ascii <= 'Z') || (ascii >= 'a' && ascii <= 'z')) {
          out += static_cast<char>(ascii);
          // Together with the loop's own step this passes all three bytes.
          i += 2;
          continue;
        }
      }
    }
    out += utf8[i];
  }
  return out;
}

// Fullwidth "%" and "." (GBK A3A5, A3AE): number signs where their ASCII forms would be.
const std::string kPercentUtf8 = "\xEF\xBC\x85";
const std::string kPointUtf8 = "\xEF\xBC\x8E";

// The signs the numeral reading takes in (a decimal point, "%" after a number, "$"
// before one) stay next to their digits; dropped, "3.5" would read as thirty-five.
bool is_number_sign(const std::string& utf8, std::size_t i, const std::string& filtered) {
  const char c = utf8[i];
  // This looks at the last byte kept, not the last byte read: in "3 %" the blank has been dropped,
  // so the percent still follows a digit.
  const bool after_digit = !filtered.empty() && is_digit(static_cast<unsigned char>(filtered.back()));
  if (c == '.') return after_digit && digit_at(utf8, i + 1);
  if (c == '%') return after_digit;
  if (c == '$') return digit_at(utf8, i + 1);
  return false;
}

}  // namespace

int SimplePreProcess::process_line(const std::string& input, std::string& output) {
  if (input.empty()) {
    std::fprintf(stderr, "[INFO ] %s:%d Line can not be empty string\n", kSource, __LINE__);
    // Not a failure: clean_line passes a fresh string, finds it still empty and skips the line.
    return 0;
  }
  // g2u takes a non-const reference, hence the copy.
  std::string in = input;
  std::string utf8;
  if (g2u(in, utf8) == -1) {
    std::fprintf(stderr, "[ERROR] %s:%d String can not be converted to UTF8\n", kSource, __LINE__);
    return -1;
  }
  utf8 = fold_fullwidth_alnum(utf8);
  std::string filtered;
  filtered.reserve(utf8.size());
  int dropped = 0;
  // The header has no step because each branch advances by the length of its own character.
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      if (b >= 'A' && b <= 'Z') {
        filtered += static_cast<char>(b - 'A' + 'a');
      } else if ((b >= 'a' && b <= 'z') || is_digit(b) || is_number_sign(utf8, i, filtered)) {
        filtered += static_cast<char>(b);
      }
      // ASCII bytes that are dropped do not enter the count; only the multi-byte path below raises
      // it.
      ++i;
      continue;
    }
    // A yen sign with no digit after it falls through to the range test below, which drops and
    // counts it.
    if (utf8.compare(i, kYenUtf8.size(), kYenUtf8) == 0 && digit_at(utf8, i + kYenUtf8.size())) {
      filtered += kYenUtf8;
      i += kYenUtf8.size();
      continue;
    }
    const bool after_digit = !filtered.empty() && is_digit(static_cast<unsigned char>(filtered.back()));
    if (after_digit && (utf8.compare(i, kPercentUtf8.size(), kPercentUtf8) == 0 ||
                        (utf8.compare(i, kPointUtf8.size(), kPointUtf8) == 0 && digit_at(utf8, i + kPointUtf8.size())))) {
      // Both signs are EF BC plus a third byte, so that byte alone tells them apart. They are
      // written in ASCII, which gives the number reading one form of each.
      filtered += utf8[i + 2] == '\x85' ? '%' : '.';
      i += 3;
      continue;
    }
    // g2u gives well-formed UTF-8; a bad byte would still be dropped alone.
    std::size_t n = base_tools::utf8_char_length(std::string_view(utf8).substr(i));
    if (n == 0) n = 1;
    // A lone byte gets code point 0, which lies outside the kept range and so is dropped and
    // counted.
    const char32_t cp = n == 1 ? 0 : code_point(reinterpret_cast<const unsigned char*>(utf8.data() + i), n);
    if (cp >= 0x4E00 && cp <= 0x9FA5) {
      filtered.append(utf8, i, n);
    } else {
      ++dropped;
    }
    i += n;
  }
  if (u2g(filtered, output) == -1) {
    output.clear();
    std::fprintf(stderr, "[ERROR] %s:%d String can not be converted to GBK\n", kSource, __LINE__);
    return -1;
  }
  // The numbers are read only after the conversion back, so HanziNumber works in place on GBK
  // text.
  HanziNumber numbers;
  if (numbers.convertnum(output) == -1) {
    output.clear();
    std::fprintf(stderr, "[ERROR] %s:%d Number to hanzi error\n", kSource, __LINE__);
    return -1;
  }
  // A sign that no reading took ("$5%": the dollar reading leaves the percent) goes as
  // all punctuation does. GBK trail bytes are never these ASCII bytes.
  output.erase(std::remove_if(output.begin(), output.end(), [](char c) { return c == '.' || c == '%' || c == '$'; }),
               output.end());
  return dropped;
}

int SimplePreProcess::u2g(std::string& input, std::string& output) {
  std::string out;
  if (base_tools::utf8_to_gbk(input, out) != 0) return -1;
  output = std::move(out);
  return 0;
}

int SimplePreProcess::g2u(std::string& input, std::string& output) {
  std::string out;
  if (base_tools::gbk_to_utf8(input, out) != 0) return -1;
  output = std::move(out);
  return 0;
}

int SimplePreProcess::code_convert(char* from_charset, char* to_charset, char* input, std::uint64_t input_length,
                                   char* output, std::uint64_t output_length) {
  // A null input is accepted only with length 0, where it stands for the empty text.
  if (from_charset == nullptr || to_charset == nullptr || output == nullptr || output_length == 0 ||
      (input == nullptr && input_length != 0)) {
    return -1;
  }
  std::memset(output, 0, output_length);
  const std::string_view in(input == nullptr ? "" : input, input_length);
  std::string out;
  std::size_t bad = 0;
  if (strcasecmp(from_charset, "gbk") == 0 && strcasecmp(to_charset, "utf-8") == 0) {
    bad = base_tools::gbk_to_utf8(in, out);
  } else if (strcasecmp(from_charset, "utf-8") == 0 && strcasecmp(to_charset, "gbk") == 0) {
    bad = base_tools::utf8_to_gbk(in, out);
  } else {
    return -1;
  }
  // The result must be shorter than the buffer: 10 bytes need an output_length of at least 11, so
  // that one byte of the zero fill remains as the closing NUL.
  if (bad != 0 || out.size() >= output_length) return -1;
  std::memcpy(output, out.data(), out.size());
  return 0;
}
