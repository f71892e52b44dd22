/*
 * Moves a read position through text owned by the caller: next skips delimiters, then copies the
 * run up to the following delimiter or the end.
 */
#include "recognizer/decoding/tokenizer.h"

namespace DX_SR {

tokenizer::tokenizer() : delimiters_(" \t\r\n") {}

tokenizer::tokenizer(const char* text, std::size_t length, const char* delimiters) {
  set_strs(text, length, delimiters);
}

void tokenizer::set_strs(const char* text, std::size_t length, const char* delimiters) {
  begin_ = text;
  end_ = text == nullptr ? nullptr : text + length;
  cur_ = begin_;
  delimiters_ = delimiters == nullptr ? "" : delimiters;
}

void tokenizer::set_strs(const std::string& text, const char* delimiters) {
  if (text.empty()) return;
  set_strs(text.data(), text.size(), delimiters);
}

// NUL is tested apart because the delimiter set, copied from a C string, cannot contain it.
bool tokenizer::is_delimiter(char c) const { return c == '\0' || delimiters_.find(c) != std::string::npos; }

bool tokenizer::next(std::string& token) {
  token.clear();
  if (cur_ == nullptr) return false;
  while (cur_ < end_ && is_delimiter(*cur_)) ++cur_;
  // The position stays at the end, so further calls keep failing until a text is attached again.
  if (cur_ == end_) return false;
  const char* start = cur_;
  while (cur_ < end_ && !is_delimiter(*cur_)) ++cur_;
  token.assign(start, cur_);
  return true;
}

}  // namespace DX_SR
