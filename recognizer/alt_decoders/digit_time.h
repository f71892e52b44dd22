#pragma once

// Rewrites a recognised word path into written form: Chinese number words become
// Arabic digits, words of the settings' change map are replaced, and "点" between Latin
// words becomes "." (web addresses). Text is GBK: a byte of 0x80 or more starts a
// two-byte character. One object per decoder, used on the decoder's thread.

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "recognizer/decoding/decoder_config.h"
#include "recognizer/frame/i_lattice.h"

namespace DX_SR {

class Alphabet;

class DigitTime {
 public:
  /// mode 1: digit-by-digit conversion of suitable runs; mode 2: decimal reading
  /// ("三千五百万零二十" -> "35000020"). The settings must outlive the object.
  DigitTime(const DecoderConfigFactory::Decoder_config* config, int mode);

  /// Replaces the path that starts at head by the rewritten chain ("<s>" first, one
  /// state per character); the old states are freed and arcs into head lose their
  /// target. 0.
  int converse_time_state(ILattice::State*& head);

  // The steps, in the order converse_time_state runs them.
  std::string ilatt2String(const ILattice::State* head) const;
  std::vector<std::string> string2Vector(const std::string& text) const;
  std::vector<std::string> wordSegment(const std::vector<std::string>& chars) const;
  std::vector<std::string> converse2Digit(const std::vector<std::string>& tokens) const;
  std::vector<std::string> converseWebPoint(const std::vector<std::string>& tokens) const;
  void string2Ilatt(const std::vector<std::string>& chars, ILattice::State*& head) const;

  /// 0: a character outside the digit map; 2: all but a final "点" in it; 1: all in it
  /// (also for ""). count receives the number of characters.
  int checkAllDigit(const std::string& token, int& count) const;
  /// Characters valued above 9 (十 百 千 万 亿 and the financial forms).
  int countOverTen(const std::vector<std::string>& tokens) const;
  /// Digits 0-9 as ASCII, "点" as "." except a final "点" of the last token.
  std::vector<std::string> converseAll2Digit(const std::vector<std::string>& tokens) const;
  /// Decimal reading of a run's text (mode 2).
  std::string converseByDecimalism(const std::string& text) const;

  /// Value of a digit word, or -1.
  int word2Digit(const std::string& word) const;
  static bool isLetter(char c);
  /// Length when every byte is an ASCII letter, else 0.
  static int isEnglishWord(const std::string& word);
  static bool firstIsLetter(const std::string& word);
  static bool lastIsLetter(const std::string& word);

  /// Every spelling of 0..9999 with and without the prefixes 万, 万零, 亿, 亿零; built
  /// once per process.
  static const std::unordered_map<std::string, std::int32_t>& number_words();

 private:
  bool is_word(const std::string& candidate) const;

  const DecoderConfigFactory::Decoder_config* config_;  // not owned
  int mode_;
  const Alphabet* alphabet_;  // the first network set's, or null
};

}  // namespace DX_SR
