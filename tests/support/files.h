#pragma once

// Whole-file reads and writes for tests (binary, no newline translation).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace yk_test {

/// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

/// Replaces the file's content with `bytes`.
inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// Overwrites the 4 bytes at `offset` with `value` in host (little-endian) order.
inline void put_u32(std::string& bytes, std::size_t offset, std::uint32_t value) {
    std::memcpy(&bytes[offset], &value, 4);
}

/// A copy of `image` with the 4 bytes at `offset` set to `value`: one damaged file.
inline std::string patched_u32(const std::string& image, std::size_t offset, std::uint32_t value) {
    std::string copy = image;
    put_u32(copy, offset, value);
    return copy;
}

}  // namespace yk_test
