#pragma once

// String-backed file through which the grammar builder's stages pass their texts:
// read line by line, written with formatted printing or raw bytes.

#include <cstdint>
#include <string>

namespace DX_SR {

class MemFile {
 public:
  MemFile() = default;
  /// The data is a copy of text; reading starts at its first byte.
  explicit MemFile(const std::string& text) : data_(text) {}

  /// Next line without its line feed (carriage returns stay). 0 when nothing is
  /// left; otherwise a positive value: the line's length, or 1 for an empty line or a
  /// last line without a line feed.
  int getline(std::string& line);
  /// Appends the formatted text, of any length. 0, or -1 (nothing appended) when the
  /// format cannot be rendered.
  int printf(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
  /// Appends length bytes. 0.
  int write(const char* bytes, unsigned long long length);
  /// Empties the data and rewinds. 0.
  int clear();
  const char* c_str() const { return data_.c_str(); }
  /// True when getline has nothing left.
  bool eof() const { return pos_ >= data_.size(); }
  const std::string& data() const { return data_; }
  /// Moves the data into out (its old content is dropped); the file is left empty,
  /// the read position unchanged.
  void swap(std::string& out);

 private:
  std::string data_;        // the file's bytes
  std::uint64_t pos_ = 0;   // read position in data_
};

}  // namespace DX_SR
