#pragma once

// Helpers for the libFuzzer targets: one input cut into several texts, and readers that
// only take a path fed through a temporary file that is reused by every run and removed
// at exit.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace yk_fuzz {

/// The input cut at `separator` bytes into at most `count` parts (the last part keeps
/// any further separators); missing parts are empty.
inline std::vector<std::string> split_input(const uint8_t* data, size_t size, size_t count,
                                            char separator = '\0') {
    std::vector<std::string> parts(count);
    size_t part = 0;
    for (size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == separator && part + 1 < count) {
            ++part;
            continue;
        }
        parts[part] += c;
    }
    return parts;
}

/// A file of its own under $TMPDIR (or /tmp), rewritten on every `write`.
class temp_file {
public:
    explicit temp_file(const char* tag) {
        const char* dir = std::getenv("TMPDIR");
        m_path = std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/yk_fuzz_" + tag +
                 "_XXXXXX";
        const int fd = mkstemp(m_path.data());
        if (fd < 0) std::abort();  // the harness cannot run at all
        close(fd);
    }
    ~temp_file() { std::remove(m_path.c_str()); }
    temp_file(const temp_file&) = delete;
    temp_file& operator=(const temp_file&) = delete;

    /// Replaces the file's content; returns its path.
    const std::string& write(const std::string& bytes) {
        std::FILE* out = std::fopen(m_path.c_str(), "wb");
        if (out == nullptr) std::abort();
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
            std::abort();
        std::fclose(out);
        return m_path;
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace yk_fuzz
