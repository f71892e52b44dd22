#pragma once

// Byte sources for the network readers (stream, open file, buffer) that know how many
// bytes are left where they can, and a record reader that never trusts a count: it
// refuses a count larger than the known bytes left and otherwise reads in bounded
// chunks, so a huge count in a short input fails at the end of the data instead of
// allocating what it claims. Records are copied as they lie (little-endian host).

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <istream>
#include <string>
#include <vector>

#include "recognizer/decoding/binary_io.h"

namespace DX_SR::record_source {

static_assert(std::endian::native == std::endian::little, "records are copied as they lie in the image");

constexpr std::uint64_t kChunkBytes = 1u << 20;

class StreamSource {
 public:
  explicit StreamSource(std::istream& in) : in_(in), left_(binary_io::bytes_left(in)) {}
  bool read(void* dst, std::uint64_t n) {
    if (!may_hold(n) || !in_.read(static_cast<char*>(dst), static_cast<std::streamsize>(n))) return false;
    if (left_ >= 0) left_ -= static_cast<long long>(n);
    return true;
  }
  bool may_hold(std::uint64_t n) const { return left_ < 0 || n <= static_cast<std::uint64_t>(left_); }

 private:
  std::istream& in_;
  long long left_;  // bytes left, -1 when the stream cannot tell
};

class FileSource {
 public:
  explicit FileSource(std::FILE* file) : file_(file) {
    const long here = std::ftell(file);
    if (here >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
      const long end = std::ftell(file);
      if (end >= here) left_ = end - here;
    }
    if (here >= 0) std::fseek(file, here, SEEK_SET);
  }
  bool read(void* dst, std::uint64_t n) {
    if (!may_hold(n) || std::fread(dst, 1, n, file_) != n) return false;
    if (left_ >= 0) left_ -= static_cast<long long>(n);
    return true;
  }
  bool may_hold(std::uint64_t n) const { return left_ < 0 || n <= static_cast<std::uint64_t>(left_); }

 private:
  std::FILE* file_;
  long long left_ = -1;  // bytes left, -1 when the file cannot tell
};

class BufferSource {
 public:
  explicit BufferSource(const std::string& data) : data_(data) {}
  bool read(void* dst, std::uint64_t n) {
    if (!may_hold(n)) return false;
    if (n > 0) std::memcpy(dst, data_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  bool may_hold(std::uint64_t n) const { return n <= data_.size() - pos_; }

 private:
  const std::string& data_;
  std::uint64_t pos_ = 0;
};

template <class Source, class T>
bool read_value(Source& src, T& v) {
  static_assert(sizeof(T) == 4);
  return src.read(&v, 4);
}

/// Reads count records of Rec into out.
template <class Rec, class Source>
bool read_records(Source& src, std::uint64_t count, std::vector<Rec>& out) {
  if (count > UINT64_MAX / sizeof(Rec) || !src.may_hold(count * sizeof(Rec))) return false;
  out.clear();
  const std::uint64_t per_chunk = kChunkBytes / sizeof(Rec);
  std::uint64_t done = 0;
  while (done < count) {
    const std::uint64_t n = count - done < per_chunk ? count - done : per_chunk;
    out.resize(done + n);
    if (!src.read(out.data() + done, n * sizeof(Rec))) return false;
    done += n;
  }
  return true;
}

/// A new[] copy of the records, null when there are none.
template <class Rec>
Rec* to_array(const std::vector<Rec>& v) {
  if (v.empty()) return nullptr;
  Rec* a = new Rec[v.size()];
  std::memcpy(static_cast<void*>(a), v.data(), v.size() * sizeof(Rec));
  return a;
}

}  // namespace DX_SR::record_source
