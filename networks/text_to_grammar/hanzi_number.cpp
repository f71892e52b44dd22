/*
 * Converts the Arabic numbers in a GBK text to Chinese numerals in one pass. convertnum asks
 * locatenum for the next run, copies the text before it, picks a reading from the neighbouring
 * bytes and the run's length, and goes on behind the run. arabic2hanzi splits a number at its
 * point and hands the parts to the by-value or the digit-by-digit reader. The result grows in a
 * separate string that replaces the input only at the end, so a failure leaves the input as it
 * was.
 */
#include "networks/text_to_grammar/hanzi_number.h"

namespace {

const std::string kPoint = "\xB5\xE3";              // 点
const std::string kDollar = "\xC3\xC0\xD4\xAA";     // 美元
const std::string kYen = "\xA3\xA4";                // ￥
const std::string kYuan = "\xD4\xAA";               // 元
const std::string kPercent = "\xB0\xD9\xB7\xD6\xD6\xAE";  // 百分之
const std::string kYear = "\xC4\xEA";               // 年
// 台北 followed by "101": a name, read digit by digit.
const std::string kTitle = "\xCC\xA8\xB1\xB1" "101";
constexpr unsigned long long kMaxRun = 256;

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

HanziNumber::HanziNumber()
    : places_{"", "\xCA\xAE", "\xB0\xD9", "\xC7\xA7", "\xCD\xF2"},
      digits_{"\xC1\xE3", "\xD2\xBB", "\xB6\xFE", "\xC8\xFD", "\xCB\xC4",
              "\xCE\xE5", "\xC1\xF9", "\xC6\xDF", "\xB0\xCB", "\xBE\xC5"} {}

int HanziNumber::locatenum(const std::string& text, unsigned long long& start, unsigned long long& length,
                           unsigned long long from) {
  if (from >= text.size() || from == static_cast<unsigned long long>(-1)) return -1;
  // The text ends at its first NUL, as a C string would.
  auto at = [&text](unsigned long long i) -> unsigned char {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
  };
  start = from;
  length = 0;
  for (unsigned long long i = from;;) {
    const unsigned char c = at(i);
    if (c == 0) return -1;
    if (c >= 0x80) {
      if (at(i + 1) == 0) return -2;
      // A two-byte character is stepped over whole, so its second byte is never tested as a digit
      // or taken for another lead byte.
      start += 2;
      i += 2;
      length = 0;
    } else if (is_digit(c)) {
      length = 1;
      while (is_digit(at(i + length)) || at(i + length) == '.') ++length;
      return 1;
    } else {
      start += 1;
      i += 1;
    }
  }
}

int HanziNumber::convertnum(std::string& text) {
  std::string out;
  unsigned long long pos = 0;
  bool found = false;
  while (pos < text.size()) {
    unsigned long long start = 0, length = 0;
    const int r = locatenum(text, start, length, pos);
    if (r == -2 || length > kMaxRun) return -1;
    if (r == -1) {
      // The tail is copied from pos, because locatenum has already moved start on while searching.
      if (found) out.append(text, pos, std::string::npos);
      break;
    }
    out.append(text, pos, start - pos);
    const std::string num = text.substr(start, length);
    const unsigned long long end = start + length;
    // A missing neighbour reads as 0, which the 0x01 to 0x7F test below excludes, so the ends of
    // the text do not count as ASCII.
    const unsigned char after = end < text.size() ? static_cast<unsigned char>(text[end]) : 0;
    const unsigned char before = start > 0 ? static_cast<unsigned char>(text[start - 1]) : 0;
    if (start > pos && before == '$') {
      // The sign was copied to out just above; it is taken off again because the unit follows the
      // number: "$5" becomes 五美元. start > pos ensures that the sign came from this round's copy.
      out.pop_back();
      out += arabic2hanzi(num, false) + kDollar;
    } else if (start >= pos + 2 && text.compare(start - 2, 2, kYen) == 0) {
      out.resize(out.size() - 2);
      out += arabic2hanzi(num, false) + kYuan;
    } else if (start > 3 && text.compare(start - 4, length + 4, kTitle) == 0) {
      out += arabic2hanzi(num, true);
    } else if (after == '%') {
      out += kPercent + arabic2hanzi(num, false);
      // Moves pos, set from start + length below, past the percent sign: "50%" becomes 百分之五十.
      start += 1;
    } else if ((length == 4 || length == 2) && num.find('.') == std::string::npos && end + 2 <= text.size() &&
               text.compare(end, 2, kYear) == 0) {
      // A year, 二零一九年; with a point it is a number of years, read by value below.
      out += arabic2hanzi(num, true);
    } else if ((after >= 0x01 && after <= 0x7F) || (before >= 0x01 && before <= 0x7F)) {
      out += arabic2hanzi(num, true);
    } else if (length <= 4 || num.find('.') != std::string::npos) {
      out += arabic2hanzi(num, false);
    } else {
      out += arabic2hanzi(num, true);
    }
    found = true;
    pos = start + length;
  }
  if (found) text = std::move(out);
  return 0;
}

std::string HanziNumber::arabic2hanzi(const std::string& number, bool by_sequence) {
  if (number.empty()) return {};
  const std::size_t point = number.find('.');
  const bool one_point = point == std::string::npos || number.find('.', point + 1) == std::string::npos;
  // A leading zero forces digit by digit, so "0.5" reads 零点五.
  if (by_sequence || number[0] == '0' || !one_point) return arabic2hanzibyseq(number);
  const std::string integer = number.substr(0, point);
  const std::string fraction = point == std::string::npos ? std::string() : number.substr(point + 1);
  std::string out = integer.size() <= places_.size() ? arabic2hanzibynum(integer) : arabic2hanzibyseq(integer);
  // The fraction is read digit by digit, zeros included: "3.50" gives 三点五零, while "3." gives just
  // 三.
  if (!fraction.empty()) out += kPoint + arabic2hanzibyseq(fraction);
  return out;
}

std::string HanziNumber::arabic2hanzibyseq(const std::string& number) {
  std::string out;
  for (char c : number) {
    if (is_digit(static_cast<unsigned char>(c))) {
      out += digits_[static_cast<std::size_t>(c - '0')];
    } else if (c == '.') {
      out += kPoint;
    }
  }
  return out;
}

std::string HanziNumber::arabic2hanzibynum(const std::string& digits) {
  if (digits.empty()) return {};
  for (char c : digits) {
    if (!is_digit(static_cast<unsigned char>(c))) return {};
  }
  // Ten to nineteen drop the leading 一: "12" is 十二 and "10" is 十.
  if (digits.size() == 2 && digits[0] == '1') {
    std::string out = places_[1];
    if (digits[1] != '0') out += digits_[static_cast<std::size_t>(digits[1] - '0')];
    return out;
  }
  std::size_t first = 0;
  while (first + 1 < digits.size() && digits[first] == '0') ++first;
  std::size_t last = digits.size();  // one past the last digit read
  while (last - first > 1 && digits[last - 1] == '0') --last;
  // Trailing zeros are not read but raise the place of the digits before them. "1200" keeps "12"
  // with zeros = 2, so 1 takes places_[3] and 2 takes places_[2]: 一千二百.
  const std::size_t zeros = digits.size() - last;
  // More than five digits would need places the table lacks; read those in sequence.
  if (last - first + zeros > places_.size()) return arabic2hanzibyseq(digits.substr(first));
  std::string out;
  bool in_zeros = false;
  for (std::size_t i = first; i < last; ++i) {
    const std::size_t d = static_cast<std::size_t>(digits[i] - '0');
    const std::size_t k = last - 1 - i;
    // The length test lets a lone "0" through to be read as 零.
    if (d == 0 && last - first > 1) {
      if (!in_zeros) out += digits_[0];
      in_zeros = true;
      continue;
    }
    in_zeros = false;
    out += digits_[d] + places_[k + zeros];
  }
  return out;
}
