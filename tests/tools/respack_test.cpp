/*
 * Drives the respack command-line tool as a child process and checks exit statuses, printed text
 * and the files it leaves behind. A fixture gives each test its own temporary folder, and its
 * runner spawns the tool with output redirected into files there, waits, then reads them back. The
 * tests first write inputs and pack a good package, then list, extract, repack or damage it. One
 * package is assembled byte by byte, with the packer library used only to encode its strings.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include "tests/support/files.h"
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/resource_packer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using yk_test::read_file;
using yk_test::write_file;

// A failed spawn or a death by signal leaves -1, which matches none of the statuses expected
// below, so a crash cannot pass for an orderly refusal.
struct run_result {
    int status = -1;  // exit status, -1 when the program did not exit normally
    std::string out, err;
};

class RespackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the template has to be a writable string,
        // and the folder name is known only after the call.
        std::string tmpl = (fs::temp_directory_path() / "yk_respack_tool_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // With the error_code overload a file that cannot be removed does not throw out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Runs respack with `args` (no shell), capturing both output streams; with `stdout_to`
    // standard output goes to that file instead and is not read back.
    run_result run(const std::vector<std::string>& args, const std::string& stdout_to = "") {
        // Both capture files are reused by later runs in the same test; O_TRUNC below keeps a
        // shorter output from ending in the tail of an earlier one.
        const std::string out = stdout_to.empty() ? (dir / "stdout").string() : stdout_to;
        const std::string err = (dir / "stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Redirecting into files rather than pipes means the child cannot block on a full pipe
        // while the parent sits in waitpid.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> storage = {YK_RESPACK_EXE};
        storage.insert(storage.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers are taken only once storage is complete, since growing the vector could
        // move the strings and leave argv dangling. The null entry after them ends the list, as
        // posix_spawn requires.
        for (auto& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        run_result r;
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns the error number itself; without a child there is nothing to wait
        // for.
        if (rc != 0) return r;
        int wstatus = 0;
        if (waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
        // A caller's own target may be a device: /dev/full yields endless zero bytes when read, so
        // reading it back would not finish.
        if (stdout_to.empty()) r.out = read_file(out);
        r.err = read_file(err);
        return r;
    }

    fs::path dir;
};

TEST_F(RespackTest, RoundTripsAFolderOfFiles) {
    const fs::path src = dir / "src";
    fs::create_directories(src);
    std::string blob;
    // The values run from 0 to 250 and repeat, so the file holds NUL, newline and bytes above 127,
    // which text handling would damage.
    for (int i = 0; i < 1000; ++i) blob.push_back(static_cast<char>(i % 251));
    write_file(src / "words.txt", "hello\nworld\n");
    write_file(src / "model.bin", blob);
    write_file(src / "empty.txt", "");
    // The three lines cover the forms of an entry: path, id and free text; a tab as separator; and
    // an id with nothing after it.
    write_file(dir / "list",
               (src / "words.txt").string() + " words.en English word list\n" +
                   (src / "model.bin").string() + "\tmodel.bin\n" + (src / "empty.txt").string() +
                   " empty\n");

    const std::string pkg = (dir / "pkg.res").string();
    run_result r = run({"pack", "--name", "demo", "--memo", "test memo", (dir / "list").string(), pkg});
    ASSERT_EQ(r.status, 0) << r.err;

    r = run({"list", pkg});
    ASSERT_EQ(r.status, 0) << r.err;
    // Resources appear in list-file order with their unpacked sizes: "hello\nworld\n" is 12 bytes.
    // The free text of the first entry is not shown.
    EXPECT_EQ(r.out,
              "name: demo\nmemo: test memo\nversion: 2\nresources: 3\nsize: " +
                  std::to_string(fs::file_size(pkg)) +
                  " bytes\nwords.en\t12\nmodel.bin\t1000\nempty\t0\n");

    const fs::path out = dir / "out";
    r = run({"extract", pkg, out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(out / "words.en"), "hello\nworld\n");
    EXPECT_EQ(read_file(out / "model.bin"), blob);
    EXPECT_EQ(read_file(out / "empty"), "");

    const std::string again = (dir / "again.res").string();
    // Extraction also leaves a res.list that can be packed as it stands. With the same name and
    // memo the result must equal the first package byte for byte, so order and ids survive too.
    // Here the options follow the paths, whereas the first pack had them in front.
    r = run({"pack", (out / "res.list").string(), again, "--name", "demo", "--memo", "test memo"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(again), read_file(pkg));
}

TEST_F(RespackTest, HelpAndFailures) {
    write_file(dir / "f", "data");
    write_file(dir / "pathonly.list", (dir / "f").string() + "\n");
    write_file(dir / "good.list", (dir / "f").string() + " f\n");
    const std::string good = (dir / "good.res").string();
    ASSERT_EQ(run({"pack", (dir / "good.list").string(), good}).status, 0);
    std::string cut = read_file(good);
    // One missing byte at the end is enough to make the package invalid.
    cut.pop_back();
    write_file(dir / "cut.res", cut);

    // A package whose second id climbs out of the folder, written byte by byte.
    auto le = [](std::string& s, uint64_t v, int n) {
        // Appends the low n bytes of v, lowest first: le(s, 2, 4) adds 02 00 00 00. The 64-bit
        // parameter keeps the shift valid up to n = 8.
        for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    std::string body;
    for (const std::string id : {"fine", "../evil"}) {
        std::string rid = id, data = "x";
        yk_asr_resource_packer::resource_packer::encode(rid);
        yk_asr_resource_packer::resource_packer::encode(data);
        // Lengths are taken after encoding, so they describe the stored bytes. The 8-byte field
        // covers id and data together, the next one the id alone.
        le(body, 0xFF885588u, 4);
        le(body, rid.size() + data.size(), 8);
        le(body, rid.size(), 4);
        le(body, 0, 4);
        body += rid + data;
    }
    std::string evil;
    le(evil, 0xFF885522u, 4);
    le(evil, 2, 4);
    // The total includes the header itself, whose fields take 4 + 4 + 8 + 8 + 4 + 4 = 32 bytes.
    le(evil, 32 + body.size(), 8);
    le(evil, 2, 8);
    le(evil, 0, 4);
    le(evil, 0, 4);
    write_file(dir / "evil.res", evil + body);
    // Extracting into box/out would put "../evil" at box/evil, still inside the test folder, where
    // the last check looks for it.
    fs::create_directories(dir / "box");

    struct tool_case {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* out_part;
    };
    // Status 2 stands for a wrong command line and 1 for a well-formed command that fails.
    const std::vector<tool_case> cases = {
        {"help", {"--help"}, 0, "usage:"},
        {"short help", {"list", "-h"}, 0, "respack extract <package> <folder>"},
        {"no command", {}, 2, ""},
        {"unknown command", {"frobnicate"}, 2, ""},
        {"pack without output", {"pack", (dir / "good.list").string()}, 2, ""},
        {"pack option without value", {"pack", "a", "b", "--name"}, 2, ""},
        {"pack path-only line", {"pack", (dir / "pathonly.list").string(), (dir / "x.res").string()}, 1, ""},
        {"pack missing list", {"pack", (dir / "none.list").string(), (dir / "x.res").string()}, 1, ""},
        {"list truncated package", {"list", (dir / "cut.res").string()}, 1, ""},
        {"list missing package", {"list", (dir / "none.res").string()}, 1, ""},
        {"extract missing package", {"extract", (dir / "none.res").string(), (dir / "o").string()}, 1, ""},
        {"extract climbing id", {"extract", (dir / "evil.res").string(), (dir / "box/out").string()}, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const run_result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // An empty out_part is found at position 0, so those rows place no demand on standard
        // output.
        EXPECT_NE(r.out.find(c.out_part), std::string::npos) << r.out;
        if (c.status == 2) { EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err; }
    }
    EXPECT_FALSE(fs::exists(dir / "box" / "evil"));
}

// Output that cannot be written (a full device) is a failure, not a listing or help given.
TEST_F(RespackTest, OutputThatCannotBeWrittenFails) {
    write_file(dir / "f", "data");
    write_file(dir / "good.list", (dir / "f").string() + " f\n");
    const std::string good = (dir / "good.res").string();
    ASSERT_EQ(run({"pack", (dir / "good.list").string(), good}).status, 0);
    struct full_case {
        const char* what;
        std::vector<std::string> args;
    };
    const full_case cases[] = {
        {"list", {"list", good}},
        {"help", {"--help"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same command succeeds with a writable output first, which pins the later failure on
        // the output alone.
        ASSERT_EQ(run(c.args).status, 0);
        // Opening /dev/full succeeds and only the writes fail, so the tool has to notice the write
        // error itself.
        const run_result r = run(c.args, "/dev/full");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("respack: cannot write to standard output"), std::string::npos) << r.err;
    }
}

}  // namespace
