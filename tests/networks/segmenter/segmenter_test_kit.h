#pragma once

// Shared pieces of the segmenter tests: a private temporary folder that TMPDIR names for
// the test's lifetime, the five-line GBK dictionary and readable renderings of results.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "networks/segmenter/scws.h"
#include "networks/segmenter/xdict.h"
#include "tests/support/files.h"

namespace seg_test {

// GBK characters used by the hand-made dictionaries.
inline const std::string kZhong = "\xD6\xD0";  // zhong
inline const std::string kGuo = "\xB9\xFA";    // guo
inline const std::string kRen = "\xC8\xCB";    // ren
inline const std::string kWo = "\xCE\xD2";     // wo
inline const std::string kMen = "\xC3\xC7";    // men

/// X = zhong, Y = guo, Z = ren: the words XY, XYZ, YZ, the single Z and "wo men".
inline std::string five_line_dictionary() {
    return kZhong + kGuo + " 2 2 ns\n" + kZhong + kGuo + kRen + " 3 3 n\n" + kGuo + kRen + " 1 1 n\n" + kWo +
           kMen + " 2 2 r\n" + kRen + " 1 1 n\n";
}

/// A fresh folder named by TMPDIR while the object lives.
class scoped_tmpdir {
public:
    scoped_tmpdir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "yk_seg_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_dir = pattern;
        const char* old = std::getenv("TMPDIR");
        m_had_old = old != nullptr;
        if (m_had_old) m_old = old;
        setenv("TMPDIR", m_dir.c_str(), 1);
    }
    ~scoped_tmpdir() {
        if (m_had_old)
            setenv("TMPDIR", m_old.c_str(), 1);
        else
            unsetenv("TMPDIR");
        std::error_code ignored;
        std::filesystem::permissions(private_dir(), std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(m_dir, ignored);
    }
    scoped_tmpdir(const scoped_tmpdir&) = delete;
    scoped_tmpdir& operator=(const scoped_tmpdir&) = delete;

    const std::filesystem::path& dir() const { return m_dir; }
    /// Where this user's caches live.
    std::filesystem::path private_dir() const { return m_dir / ("scws-" + std::to_string(geteuid())); }

private:
    std::filesystem::path m_dir;
    std::string m_old;
    bool m_had_old = false;
};

/// Sets a file's modification time to `seconds` after the epoch.
inline void set_mtime(const std::filesystem::path& path, long seconds) {
    struct utimbuf times {};
    times.actime = seconds;
    times.modtime = seconds;
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}

/// One output word as text/attr.
inline std::string render(const char* text, const scws_result* w) {
    return std::string(text + w->off, static_cast<std::size_t>(w->len)) + "/" + w->attr;
}

/// Every list scws_get_result returns for `text`, words separated by blanks, lists by " | ".
inline std::string segment(scws_t s, const std::string& text) {
    scws_send_text(s, text.data(), static_cast<int>(text.size()));
    std::string out;
    while (scws_res_t r = scws_get_result(s)) {
        if (!out.empty()) out += " | ";
        for (scws_res_t w = r; w != nullptr; w = w->next) out += (w == r ? "" : " ") + render(text.data(), w);
        scws_free_result(r);
    }
    return out;
}

/// Every output word as {offset, length}, in output order.
inline std::vector<std::pair<int, int>> spans(scws_t s, const std::string& text) {
    scws_send_text(s, text.data(), static_cast<int>(text.size()));
    std::vector<std::pair<int, int>> out;
    while (scws_res_t r = scws_get_result(s)) {
        for (scws_res_t w = r; w != nullptr; w = w->next) out.emplace_back(w->off, w->len);
        scws_free_result(r);
    }
    return out;
}

}  // namespace seg_test
