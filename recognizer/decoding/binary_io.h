#pragma once

// Little-endian 32-bit values on streams, for the recogniser's binary resources.
// Readers return false on a short or failed read and never trust counts: arrays are
// read in bounded chunks, so a huge count in a truncated file fails at the end of the
// data instead of allocating what the count claims.

#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

namespace DX_SR::binary_io {

inline bool read_i32(std::istream& in, std::int32_t& value) {
  unsigned char b[4];
  if (!in.read(reinterpret_cast<char*>(b), 4)) return false;
  value = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                    static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
  return true;
}

inline bool read_f32(std::istream& in, float& value) {
  std::int32_t bits = 0;
  if (!read_i32(in, bits)) return false;
  std::memcpy(&value, &bits, 4);
  return true;
}

inline void write_i32(std::ostream& out, std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  const char b[4] = {static_cast<char>(u & 0xff), static_cast<char>((u >> 8) & 0xff),
                     static_cast<char>((u >> 16) & 0xff), static_cast<char>((u >> 24) & 0xff)};
  out.write(b, 4);
}

inline void write_f32(std::ostream& out, float value) {
  std::int32_t bits = 0;
  std::memcpy(&bits, &value, 4);
  write_i32(out, bits);
}

/// Bytes from the read position to the end, or -1 when the stream cannot seek.
inline long long bytes_left(std::istream& in) {
  const std::istream::pos_type here = in.tellg();
  if (here == std::istream::pos_type(-1)) return -1;
  in.seekg(0, std::ios::end);
  const std::istream::pos_type end = in.tellg();
  in.seekg(here);
  if (end == std::istream::pos_type(-1) || !in) {
    in.clear();
    in.seekg(here);
    return -1;
  }
  return static_cast<long long>(end - here);
}

/// Appends count int32 values to out, reading in chunks.
inline bool read_i32_array(std::istream& in, long long count, std::vector<std::int32_t>& out) {
  // A stack chunk: most arrays are a few values (one word's phones), where a heap buffer
  // per call cost more than the reading itself.
  constexpr long long kChunk = 1024;
  unsigned char buf[kChunk * 4];
  while (count > 0) {
    const long long n = count < kChunk ? count : kChunk;
    if (!in.read(reinterpret_cast<char*>(buf), static_cast<std::streamsize>(n * 4))) return false;
    const std::size_t need = out.size() + static_cast<std::size_t>(n);
    if (out.capacity() < need) out.reserve(need < 2 * out.capacity() ? 2 * out.capacity() : need);
    for (long long i = 0; i < n; ++i) {
      const unsigned char* b = &buf[static_cast<std::size_t>(i) * 4];
      out.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                              static_cast<std::uint32_t>(b[2]) << 16 |
                                              static_cast<std::uint32_t>(b[3]) << 24));
    }
    count -= n;
  }
  return true;
}

}  // namespace DX_SR::binary_io
