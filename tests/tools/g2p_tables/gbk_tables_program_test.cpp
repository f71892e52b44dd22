// make_gbk_tables as a build runs it, and with a file size limit that cuts off only the
// last bytes of its output, as a disk filling up at the very end would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Exit status of the program writing `out`, its file size limited to `limit` bytes
// (0: no limit); -1 when it did not exit normally.
int run_limited(const std::string& out, rlim_t limit) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (limit != 0) {
            ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
            const rlimit r{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &r);
        }
        ::execl(YK_MAKE_GBK_TABLES_EXE, YK_MAKE_GBK_TABLES_EXE, out.c_str(), YK_UNIHAN_VARIANTS,
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(GbkTablesProgram, OutputCutShortAtTheEndIsAFailure) {
    const fs::path dir = fs::temp_directory_path() / ("gbk_tables_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string out = (dir / "tables.cpp").string();
    ASSERT_EQ(run_limited(out, 0), 0);
    const auto size = fs::file_size(out);
    ASSERT_GT(size, 100000u);  // every GBK code is written out

    fs::remove(out);
    EXPECT_EQ(run_limited(out, size - 1), 1);
    fs::remove_all(dir);
}

}  // namespace
