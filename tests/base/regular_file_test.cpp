/*
 * Checks that helpers for opening files accept regular files and links to them, and refuse pipes,
 * devices and directories. The fixture builds one directory with a pipe, a plain file and a link
 * to it. Each test also reads the captured log, because a refusal must name the path while a
 * successful open or a missing file must log nothing.
 */
#include "base/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/log_capture.h"

namespace {

namespace fs = std::filesystem;

class RegularFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "yk_regular_XXXXXX").string();
        // mkdtemp fills in the X's of pattern itself, so dir can be taken from it afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        fifo = (dir / "pipe").string();
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        plain = (dir / "plain.txt").string();
        std::ofstream(plain) << "abc\n";
        link = (dir / "link.txt").string();
        fs::create_symlink(plain, link);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    std::string fifo, plain, link;
};

// Paths that name something other than a regular file; none is ever opened for reading
// (the FIFO has no writer: opening it for reading in blocking mode would never return).
TEST_F(RegularFile, SpecialFilesAreRefusedWithTheirName) {
    for (const std::string& path : {fifo, std::string("/dev/zero"), dir.string()}) {
        SCOPED_TRACE(path);
        {
            // A capture of its own for each call, so the message found below cannot come from an
            // earlier one.
            log_capture log;
            EXPECT_TRUE(base_tools::not_regular_file(path));
            EXPECT_TRUE(log.contains("not a regular file: " + path)) << log.all();
        }
        EXPECT_TRUE(base_tools::is_special_file(path.c_str()));
        {
            log_capture log;
            EXPECT_EQ(base_tools::fopen_regular(path, "rb"), nullptr);
            EXPECT_TRUE(log.contains("not a regular file: " + path)) << log.all();
        }
        EXPECT_EQ(base_tools::open_regular(path.c_str(), O_RDONLY), -1);
        std::ifstream in = base_tools::ifstream_regular(path, std::ios::binary);
        EXPECT_FALSE(in.is_open());
        // Callers that test only the stream's state also see the failure, not just those that ask
        // is_open.
        EXPECT_FALSE(static_cast<bool>(in));  // reads as a failed open
    }
}

TEST_F(RegularFile, RegularFilesAndLinksToThemOpen) {
    log_capture log;
    // The link is judged by its target, so both paths give the same content.
    for (const std::string& path : {plain, link}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(base_tools::not_regular_file(path));
        std::FILE* f = base_tools::fopen_regular(path, "rb");
        ASSERT_NE(f, nullptr);
        char buf[8] = {};
        // The buffer is larger than the file, so a count of 4 shows that the whole of "abc\n" was
        // read and nothing more.
        EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 4u);
        EXPECT_EQ(std::string(buf, 4), "abc\n");
        // The descriptor is back in blocking mode.
        EXPECT_EQ(fcntl(fileno(f), F_GETFL) & O_NONBLOCK, 0);
        std::fclose(f);
        std::ifstream in = base_tools::ifstream_regular(path);
        std::string line;
        ASSERT_TRUE(std::getline(in, line));
        EXPECT_EQ(line, "abc");
        const int fd = base_tools::open_regular(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    EXPECT_TRUE(log.entries().empty()) << log.all();
}

// A missing file is no special file: the reader's own "cannot open" path reports it.
TEST_F(RegularFile, MissingFilesFailAsBeforeWithoutTheRefusal) {
    log_capture log;
    const std::string missing = (dir / "none").string();
    EXPECT_FALSE(base_tools::not_regular_file(missing));
    EXPECT_FALSE(base_tools::is_special_file(missing.c_str()));
    EXPECT_FALSE(base_tools::not_regular_file(nullptr));
    // Cleared first, so that ENOENT must come from the call below. Callers can rely on errno to
    // explain the failure.
    errno = 0;
    EXPECT_EQ(base_tools::fopen_regular(missing, "rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(base_tools::ifstream_regular(missing).is_open());
    EXPECT_EQ(base_tools::open_regular(nullptr, O_RDONLY), -1);
    // A null path fails like a missing file, again without a log entry.
    const char* no_path = nullptr;
    EXPECT_FALSE(static_cast<bool>(base_tools::ifstream_regular(no_path)));
    EXPECT_EQ(base_tools::fopen_regular(no_path, "rb"), nullptr);
    EXPECT_TRUE(log.entries().empty()) << log.all();
}

}  // namespace
