#pragma once

// CMS and HLDA files laid out byte by byte for the feature-library tests, and a
// folder of their own per test process.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace feat_test {

inline void put_le(std::string& bytes, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

inline void put_f32(std::string& bytes, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    put_le(bytes, u, 4);
}

inline void put_f64(std::string& bytes, double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    put_le(bytes, u, 8);
}

/// uint16 dim, uint16 0, the means, the variances.
inline std::string cms_bytes(uint16_t dim, const std::vector<float>& means, const std::vector<float>& vars) {
    std::string b;
    put_le(b, dim, 2);
    put_le(b, 0xbeef, 2);
    for (float m : means) put_f32(b, m);
    for (float v : vars) put_f32(b, v);
    return b;
}

/// A CMS file of `dim` zero means and unit variances.
inline std::string plain_cms(uint16_t dim) {
    return cms_bytes(dim, std::vector<float>(dim, 0.0f), std::vector<float>(dim, 1.0f));
}

/// int32 in, int32 out, out rows of in float64.
inline std::string hlda_bytes(int32_t in, int32_t out, const std::vector<double>& matrix) {
    std::string b;
    put_le(b, static_cast<uint32_t>(in), 4);
    put_le(b, static_cast<uint32_t>(out), 4);
    for (double v : matrix) put_f64(b, v);
    return b;
}

/// Matrix that keeps the first `out` of `in` values (rows past `in` are zero).
inline std::vector<double> selection(int32_t in, int32_t out) {
    std::vector<double> m(static_cast<size_t>(in) * out, 0.0);
    for (int32_t j = 0; j < out && j < in; ++j) m[static_cast<size_t>(j) * in + j] = 1.0;
    return m;
}

/// A folder under the build tree for this process's files.
inline std::filesystem::path scratch(const std::string& tag) {
    const auto dir = std::filesystem::path(YK_TEST_BINARY_DIR) / "test_scratch" /
                     (tag + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string write(const std::filesystem::path& dir, const std::string& name, const std::string& bytes) {
    const auto path = dir / name;
    yk_test::write_file(path, bytes);
    return path.string();
}

}  // namespace feat_test
