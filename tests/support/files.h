#pragma once

// Whole-file reads and writes for tests (binary, no newline translation).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>

#include <unistd.h>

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

/// This process's own scratch folder "<temp>/<prefix>_<pid>", made on first use and removed
/// with everything in it when the process ends: ctest runs every test in a process of its
/// own, several at once, and the temporary folder must not fill up run after run.
inline std::filesystem::path scratch_dir(const std::string& prefix) {
    struct folder {
        std::filesystem::path path;
        ~folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static std::map<std::string, folder> folders;
    folder& f = folders[prefix];
    if (f.path.empty()) {
        f.path = std::filesystem::temp_directory_path() / (prefix + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(f.path);
    }
    return f.path;
}

}  // namespace yk_test
