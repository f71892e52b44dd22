#pragma once

// Whole-file reader for bzip2-compressed data files of Debian packages (Unihan tables),
// shared by the table programs and the tests. Header-only; the including target links
// BZip2::BZip2.

#include <bzlib.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace yk_tools {

/// The decompressed text of a .bz2 file; throws std::runtime_error naming the file on failure.
inline std::string read_bz2_text(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) throw std::runtime_error("cannot open " + path);
    int error = BZ_OK;
    BZFILE* bz = BZ2_bzReadOpen(&error, file.get(), 0, 0, nullptr, 0);
    if (error != BZ_OK) throw std::runtime_error("not a bzip2 file: " + path);
    std::string text;
    char chunk[1 << 16];
    while (error == BZ_OK) {
        const int got = BZ2_bzRead(&error, bz, chunk, sizeof chunk);
        if (error == BZ_OK || error == BZ_STREAM_END) text.append(chunk, static_cast<size_t>(got));
    }
    const bool ok = error == BZ_STREAM_END;
    BZ2_bzReadClose(&error, bz);
    if (!ok) throw std::runtime_error("damaged bzip2 data: " + path);
    return text;
}

}  // namespace yk_tools
