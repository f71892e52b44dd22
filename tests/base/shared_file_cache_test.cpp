/*
 * Checks a cache that hands out one shared, read-only object per file for as long as somebody
 * holds it. Each test gets a fresh directory with a one-line table and asks for it through a
 * loader that counts its calls, so the count tells a real read from a shared result. The short
 * string beside the path, "t" or "u", keeps different readings of one file apart.
 */
#include "base/shared_file_cache.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using base_tools::shared_file_cache;

// What the loaders below make: the file's text and a serial number of the load.
struct loaded_text {
    std::string text;
    int serial = 0;
};

class SharedFileCache : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so the pattern must be a writable string that
        // ends in them; afterwards it holds the real directory name.
        std::string pattern = (fs::temp_directory_path() / "yk_shared_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        path = (dir / "table.txt").string();
        write(path, "first\n");
    }
    void TearDown() override { fs::remove_all(dir); }

    // The temporary stream closes at the end of the statement, so the text has left its buffer
    // before the next get looks at the file.
    static void write(const std::string& file, const std::string& text) { std::ofstream(file) << text; }

    // Reads the file's first line, counting calls; null for an empty first line.
    shared_file_cache<loaded_text>::loader counting_loader() {
        // The lambda holds the fixture by pointer, so it must not be called after the test ends.
        return [this](const std::string& file) {
            std::unique_ptr<loaded_text> made;
            // Counted before the open, so a load that ends in null counts too.
            ++loads;
            std::ifstream in(file);
            std::string line;
            if (std::getline(in, line) && !line.empty()) made.reset(new loaded_text{line, loads.load()});
            return made;
        };
    }

    fs::path dir;
    std::string path;
    // Atomic because loaders may run on several threads at once.
    std::atomic<int> loads{0};
};

TEST_F(SharedFileCache, OneObjectPerFileWhileUsedAndFreedWithTheLastUser) {
    auto a = shared_file_cache<loaded_text>::get(path, "t", counting_loader());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text, "first");
    // The same file under another name (a link, a "./" path) is the same object.
    fs::create_symlink(path, dir / "link.txt");
    auto b = shared_file_cache<loaded_text>::get((dir / "link.txt").string(), "t", counting_loader());
    auto c = shared_file_cache<loaded_text>::get((dir / "." / "table.txt").string(), "t", counting_loader());
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a.get(), c.get());
    EXPECT_EQ(loads.load(), 1);
    // Just a, b and c own the object; a reference kept by the cache would make this 4.
    EXPECT_EQ(a.use_count(), 3);
    // Another reading of the same file is another object.
    auto other = shared_file_cache<loaded_text>::get(path, "u", counting_loader());
    EXPECT_NE(other.get(), a.get());
    EXPECT_EQ(loads.load(), 2);

    std::weak_ptr<const loaded_text> watch = a;
    a.reset();
    b.reset();
    EXPECT_FALSE(watch.expired());
    c.reset();
    EXPECT_TRUE(watch.expired()) << "the cache itself must not keep the object alive";
    auto again = shared_file_cache<loaded_text>::get(path, "t", counting_loader());
    ASSERT_NE(again, nullptr);
    // Load 1 was for "t" and load 2 for "u", so this new read is number 3.
    EXPECT_EQ(again->serial, 3) << "read anew after the last user went";
}

TEST_F(SharedFileCache, AChangedFileIsReadAnewWhileOldUsersKeepTheirCopy) {
    auto old = shared_file_cache<loaded_text>::get(path, "t", counting_loader());
    ASSERT_NE(old, nullptr);
    // The file grows from 6 to 15 bytes, so the change shows in its size even if both writes get
    // the same timestamp.
    write(path, "second, longer\n");
    auto fresh = shared_file_cache<loaded_text>::get(path, "t", counting_loader());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->text, "second, longer");
    EXPECT_EQ(old->text, "first");
}

TEST_F(SharedFileCache, AFailedLoadIsNotRemembered) {
    write(path, "\n");  // the loader refuses an empty line
    EXPECT_EQ(shared_file_cache<loaded_text>::get(path, "t", counting_loader()), nullptr);
    EXPECT_EQ(shared_file_cache<loaded_text>::get(path, "t", counting_loader()), nullptr);
    EXPECT_EQ(loads.load(), 2) << "each call after a failure tries again";
    // A missing file goes to the loader (which reports it), and the file once there loads.
    const std::string missing = (dir / "later.txt").string();
    EXPECT_EQ(shared_file_cache<loaded_text>::get(missing, "t", counting_loader()), nullptr);
    write(missing, "now here\n");
    auto made = shared_file_cache<loaded_text>::get(missing, "t", counting_loader());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->text, "now here");
}

TEST_F(SharedFileCache, CallersAskingAtOnceLoadOnce) {
    constexpr int kThreads = 8;
    // The count lives in the fixture, so the loader made afresh on each call still adds to the
    // same total.
    auto slow_loader = [this](const std::string& file) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the others arrive meanwhile
        return counting_loader()(file);
    };
    std::vector<std::shared_ptr<const loaded_text>> got(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&, k] {
            // Each thread reports in and spins until all eight have, so the calls to get start
            // close together.
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            // The vector has its full size beforehand and each thread writes only its own slot, so
            // no lock is needed; the results are read after the joins. A thread that comes after
            // the load still finds the object, because got keeps it alive.
            got[static_cast<std::size_t>(k)] = shared_file_cache<loaded_text>::get(path, "t", slow_loader);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(loads.load(), 1);
    for (const auto& g : got) {
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g.get(), got[0].get());
    }
}

}  // namespace
