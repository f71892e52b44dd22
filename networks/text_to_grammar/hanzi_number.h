#pragma once

// Reads the Arabic numbers of a GBK text as Chinese numerals (GBK), by value or digit
// by digit depending on the characters around them and their length.

#include <string>
#include <vector>

class HanziNumber {
 public:
  HanziNumber();

  /// Rewrites every digit run of text in place. 0 (also without numbers), or -1 with
  /// the text unchanged for a double-byte lead byte at the very end or a run longer
  /// than 256 bytes.
  int convertnum(std::string& text);
  /// The next digit run at or after byte from: 1 with start and length set; -1 when
  /// none is left (from past the end, or the end reached); -2 for a lead byte at the
  /// end. A run starts with a digit and may hold points.
  int locatenum(const std::string& text, unsigned long long& start, unsigned long long& length,
                unsigned long long from);
  /// One number: by value (place words) unless by_sequence, a leading "0", more than one
  /// point or more than five integer digits make it digit by digit.
  std::string arabic2hanzi(const std::string& number, bool by_sequence);
  /// Digit by digit; a point reads "点", other bytes nothing.
  std::string arabic2hanzibyseq(const std::string& number);
  /// By value, at most five digits: a run of inner zeros reads one "零" and no place
  /// word ("1005" 一千零五, "10100" 一万零一百). A non-digit gives the empty string.
  std::string arabic2hanzibynum(const std::string& digits);

 private:
  std::vector<std::string> places_;  // "", 十, 百, 千, 万 (GBK), by power of ten
  std::vector<std::string> digits_;  // 零 to 九 (GBK)
};
