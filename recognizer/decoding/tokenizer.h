#pragma once

// Splits a text it does not own into maximal runs of non-delimiter characters.
// Runs of delimiters give no empty tokens; a NUL inside the text is a delimiter.

#include <cstddef>
#include <string>

namespace DX_SR {

class tokenizer {
 public:
  /// No text; delimiters " \t\r\n".
  tokenizer();
  tokenizer(const char* text, std::size_t length, const char* delimiters);

  /// Attaches [text, text + length) (not copied; it must outlive the tokenizer's use),
  /// rewinds and copies the delimiter set.
  void set_strs(const char* text, std::size_t length, const char* delimiters);
  /// The same for a non-empty string; an empty string leaves the tokenizer unchanged.
  void set_strs(const std::string& text, const char* delimiters);

  /// The next token in order; false with token cleared after the last one.
  bool next(std::string& token);

 private:
  bool is_delimiter(char c) const;

  const char* begin_ = nullptr;  // start of the attached text
  const char* end_ = nullptr;    // one past its end
  const char* cur_ = nullptr;    // read position
  std::string delimiters_;       // copy of the delimiter set
};

}  // namespace DX_SR
