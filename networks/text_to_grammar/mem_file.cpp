/*
 * Keeps a whole file in one string: writers append at its end, while getline moves a separate read
 * position forward. Appending leaves that position alone, so text added later is still read in
 * turn; clear resets both.
 */
#include "networks/text_to_grammar/mem_file.h"

#include <climits>
#include <cstdarg>
#include <cstdio>

namespace DX_SR {

int MemFile::getline(std::string& line) {
  line.clear();
  if (pos_ >= data_.size()) return 0;
  const std::size_t from = static_cast<std::size_t>(pos_);
  const std::size_t feed = data_.find('\n', from);
  if (feed == std::string::npos) {
    line.assign(data_, from, std::string::npos);
    pos_ = data_.size();
    return 1;
  }
  pos_ = feed + 1;
  // An empty line must not return 0, which means the end: "ab\n\nc" gives 2, 1, 1 and then 0.
  if (feed == from) return 1;
  line.assign(data_, from, feed - from);
  return line.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(line.size());
}

int MemFile::printf(const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so a second pass needs its own copy.
  va_copy(again, args);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return -1;
  }
  if (static_cast<std::size_t>(n) < sizeof buffer) {
    va_end(again);
    data_.append(buffer, static_cast<std::size_t>(n));
    return 0;
  }
  // Longer texts are formatted straight into the tail of the data.
  const std::size_t old = data_.size();
  // The extra byte holds the terminator vsnprintf writes; the resize below drops it, or the whole
  // attempt on failure.
  data_.resize(old + static_cast<std::size_t>(n) + 1);
  const int m = std::vsnprintf(&data_[old], static_cast<std::size_t>(n) + 1, format, again);
  va_end(again);
  data_.resize(m == n ? old + static_cast<std::size_t>(n) : old);
  return m == n ? 0 : -1;
}

int MemFile::write(const char* bytes, unsigned long long length) {
  if (length > 0) data_.append(bytes, static_cast<std::size_t>(length));
  return 0;
}

int MemFile::clear() {
  data_.clear();
  pos_ = 0;
  return 0;
}

void MemFile::swap(std::string& out) {
  out.clear();
  out.swap(data_);
}

}  // namespace DX_SR
