// XDB files against byte layouts written out by hand.
#include "networks/segmenter/xdb.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "segmenter_test_kit.h"
#include "tests/support/files.h"

namespace {

using seg_test::scoped_tmpdir;

std::string u32le(std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

// Header of a file with seed 999983 and `prime` slots, `fsize` bytes long.
std::string header(std::uint32_t prime, std::uint32_t fsize) {
    return std::string("XDB\x22", 4) + u32le(999983) + u32le(prime) + u32le(fsize) + "\xC3\xF5\x48\x40" +
           std::string(12, '\0');
}

std::string node(std::string left, std::string right, const std::string& key, const std::string& value) {
    return left + right + static_cast<char>(key.size()) + key + value;
}

std::string ptr(std::uint32_t off, std::uint32_t len) { return u32le(off) + u32le(len); }

const std::string kNone = ptr(0, 0);

// One slot; "a", "b", "c" (values "xy") inserted in that order: a chain to the right.
std::string abc_file() {
    return header(1, 100) + ptr(40, 20) + node(kNone, ptr(60, 20), "a", "xy") + node(kNone, ptr(80, 20), "b", "xy") +
           node(kNone, kNone, "c", "xy");
}

std::string get(xdb_t x, const std::string& key) {
    unsigned int vlen = 0;
    char* v = static_cast<char*>(xdb_nget(x, key.data(), static_cast<int>(key.size()), &vlen));
    if (v == nullptr) return "<none>";
    std::string out(v, vlen);
    EXPECT_EQ(v[vlen], '\0');
    std::free(v);
    return out;
}

TEST(Xdb, SlotFunctionMatchesHandComputedValues) {
    EXPECT_EQ(xdb_slot_of(999983, 31, "a", 1), 3);
    EXPECT_EQ(xdb_slot_of(999983, 31, "ab", 2), 6);
    EXPECT_EQ(xdb_slot_of(999983, 2047, "hello", 5), 1649);
    EXPECT_EQ(xdb_slot_of(999983, 1, "hello", 5), 0);
}

TEST(Xdb, WritesTheDocumentedLayout) {
    scoped_tmpdir tmp;
    const auto path = tmp.dir() / "abc.xdb";
    xdb_t x = xdb_create(path.c_str(), 0, 1);
    ASSERT_NE(x, nullptr);
    char xy[] = "xy";
    for (const char* k : {"a", "b", "c"}) ASSERT_EQ(xdb_nput(x, xy, 2, k, 1), 0);
    ASSERT_EQ(xdb_close(x), 0);
    EXPECT_EQ(yk_test::read_file(path), abc_file());
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(xdb_create(path.c_str(), 0, 1), nullptr);  // never over an existing file
}

TEST(Xdb, EmptyFileGetsItsSlotTable) {
    scoped_tmpdir tmp;
    const auto path = tmp.dir() / "empty.xdb";
    ASSERT_EQ(xdb_close(xdb_create(path.c_str(), 0, 0)), 0);
    const std::string bytes = yk_test::read_file(path);
    EXPECT_EQ(bytes, header(2047, 32 + 8 * 2047) + std::string(8 * 2047, '\0'));
    xdb_t x = xdb_open(path.c_str(), 'r');
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(get(x, "a"), "<none>");
    xdb_close(x);
}

TEST(Xdb, ReadsAHandLaidFile) {
    scoped_tmpdir tmp;
    const auto path = tmp.dir() / "abc.xdb";
    yk_test::write_file(path, abc_file());
    xdb_t x = xdb_open(path.c_str(), 'r');
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->base, 999983);
    EXPECT_EQ(x->prime, 1);
    EXPECT_EQ(x->fsize, 100u);
    EXPECT_EQ(get(x, "a"), "xy");
    EXPECT_EQ(get(x, "c"), "xy");
    EXPECT_EQ(get(x, "d"), "<none>");
    EXPECT_EQ(get(x, "ax"), "<none>");
    EXPECT_EQ(get(x, std::string(241, 'a')), "<none>");
    testing::internal::CaptureStdout();
    xdb_version(x);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "XDB/1.2 (base=999983, prime=1)\n");
    xdb_close(x);
}

struct damage {
    const char* name;
    std::string bytes;
};

// Every way a file breaks the reader's checks; each must be refused on open.
std::vector<damage> damaged_abc_files() {
    const std::string good = abc_file();
    std::string cycle = good;
    cycle.replace(80, 8, ptr(40, 20));  // c's left child is a: a -> b -> c -> a
    std::string long_key = good;
    long_key[56] = 5;  // 17 + 5 > 20
    return {
        {"bad tag", "Y" + good.substr(1)},
        {"other version", good.substr(0, 3) + "\x23" + good.substr(4)},
        {"short", good.substr(0, 20)},
        {"longer than its header says", good + "x"},
        {"header size differs", yk_test::patched_u32(good, 12, 99)},
        {"slot table past the end", yk_test::patched_u32(good, 8, 100)},
        {"node outside the file", good.substr(0, 32) + ptr(95, 20) + good.substr(40)},
        {"node inside the slot table", good.substr(0, 32) + ptr(32, 20) + good.substr(40)},
        {"node shorter than its head", good.substr(0, 32) + ptr(40, 10) + good.substr(40)},
        {"key beyond its node", long_key},
        {"cycle", cycle},
    };
}

TEST(Xdb, RefusesDamagedFiles) {
    scoped_tmpdir tmp;
    const auto path = tmp.dir() / "bad.xdb";
    for (const damage& d : damaged_abc_files()) {
        SCOPED_TRACE(d.name);
        yk_test::write_file(path, d.bytes);
        EXPECT_EQ(xdb_open(path.c_str(), 'r'), nullptr);
    }
    EXPECT_EQ(xdb_open((tmp.dir() / "absent.xdb").c_str(), 'r'), nullptr);
    EXPECT_EQ(xdb_open(tmp.dir().c_str(), 'r'), nullptr);  // not a regular file
}

TEST(Xdb, OverwritesInPlaceOrAppendsACopy) {
    scoped_tmpdir tmp;
    const auto path = tmp.dir() / "abc.xdb";
    yk_test::write_file(path, abc_file());
    xdb_t x = xdb_open(path.c_str(), 'w');
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(xdb_put(x, "z", "a"), 0);  // shorter: in place, the pointer shrinks
    ASSERT_EQ(xdb_put(x, "long", "b"), 0);  // longer: a copy at the end
    ASSERT_EQ(xdb_close(x), 0);
    std::string expected = abc_file();
    expected.replace(32, 8, ptr(40, 19));
    expected[58] = 'z';
    expected.replace(48, 8, ptr(100, 22));
    expected.replace(12, 4, u32le(122));
    expected += node(kNone, ptr(80, 20), "b", "long");
    EXPECT_EQ(yk_test::read_file(path), expected);
    x = xdb_open(path.c_str(), 'r');
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(get(x, "a"), "z");
    EXPECT_EQ(get(x, "b"), "long");
    EXPECT_EQ(get(x, "c"), "xy");
    xdb_close(x);
}

TEST(Xdb, ChangingAValueKeepsLongerKeysFindable) {
    // The walk compares a longer query with a shorter key's value bytes, so "abZ" was
    // placed by the value of "ab": rewriting that value must not lose it.
    scoped_tmpdir tmp;
    const std::vector<std::string> values = {"z", "A", "zz", "", "Mq", "Zz"};
    for (std::size_t n = 0; n < values.size(); ++n) {
        SCOPED_TRACE(values[n]);
        const auto path = tmp.dir() / ("change" + std::to_string(n) + ".xdb");
        xdb_t x = xdb_create(path.c_str(), 0, 1);
        ASSERT_NE(x, nullptr);
        ASSERT_EQ(xdb_put(x, "M", "ab"), 0);
        ASSERT_EQ(xdb_put(x, "1", "abZ"), 0);   // 'Z' > 'M': right of "ab"
        ASSERT_EQ(xdb_put(x, "2", "abA"), 0);   // 'A' < 'M': left of "ab"
        ASSERT_EQ(xdb_put(x, "3", "abZc"), 0);
        ASSERT_EQ(xdb_put(x, "4", "b"), 0);
        ASSERT_EQ(xdb_nput(x, const_cast<char*>(values[n].data()), static_cast<unsigned int>(values[n].size()), "ab",
                           2),
                  0);
        EXPECT_EQ(get(x, "ab"), values[n]);
        EXPECT_EQ(get(x, "abZ"), "1");
        EXPECT_EQ(get(x, "abA"), "2");
        EXPECT_EQ(get(x, "abZc"), "3");
        EXPECT_EQ(get(x, "b"), "4");
        ASSERT_EQ(xdb_close(x), 0);
        x = xdb_open(path.c_str(), 'r');
        ASSERT_NE(x, nullptr) << "the file stays sound";
        EXPECT_EQ(get(x, "abZ"), "1");
        EXPECT_EQ(get(x, "abA"), "2");
        EXPECT_EQ(get(x, "abZc"), "3");
        xdb_close(x);
    }
}

TEST(Xdb, CopiesIntoATreeSkippingEmptyValues) {
    scoped_tmpdir tmp;
    const auto path = tmp.dir() / "abc.xdb";
    std::string bytes = abc_file();
    bytes.replace(48, 8, ptr(60, 18));  // b keeps its key, loses its value
    yk_test::write_file(path, bytes);
    xdb_t x = xdb_open(path.c_str(), 'r');
    ASSERT_NE(x, nullptr);
    xtree_t xt = xdb_to_xtree(x, nullptr);
    ASSERT_NE(xt, nullptr);
    EXPECT_EQ(xt->prime, 1);
    int vlen = 0;
    const char* a = static_cast<const char*>(xtree_nget(xt, "a", 1, &vlen));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::string(a, static_cast<std::size_t>(vlen)), "xy");
    EXPECT_EQ(xtree_nget(xt, "b", 1, nullptr), nullptr);
    EXPECT_NE(xtree_nget(xt, "c", 1, nullptr), nullptr);  // below b, still copied
    xtree_free(xt);
    xdb_close(x);
}

TEST(Xdb, OptimizeKeepsEveryKeyFindable) {
    scoped_tmpdir tmp;
    struct entry {
        const char* key;
        const char* value;
    };
    // Sorted input: a chain. With "a" holding "zz", the walk (which reads value bytes
    // after a shorter key) sends "ab" left of "a", so plain key order would lose it.
    const std::vector<std::vector<entry>> sets = {
        {{"a", "1"}, {"b", "1"}, {"c", "1"}, {"d", "1"}, {"e", "1"}, {"f", "1"}, {"g", "1"}},
        {{"a", "zz"}, {"ab", "1"}, {"b", "1"}, {"c", "1"}, {"d", "1"}},
    };
    for (std::size_t n = 0; n < sets.size(); ++n) {
        const auto path = tmp.dir() / ("opt" + std::to_string(n) + ".xdb");
        xdb_t x = xdb_create(path.c_str(), 0, 1);
        ASSERT_NE(x, nullptr);
        for (const entry& e : sets[n]) ASSERT_EQ(xdb_put(x, e.value, e.key), 0);
        xdb_optimize(x);
        for (const entry& e : sets[n]) EXPECT_EQ(get(x, e.key), e.value) << e.key;
        ASSERT_EQ(xdb_close(x), 0);
    }
    // The first set is rebalanced: the middle key "d" (4th 19-byte node, at 40 + 3 x 19)
    // is the root.
    const std::string bytes = yk_test::read_file(tmp.dir() / "opt0.xdb");
    EXPECT_EQ(bytes.substr(32, 8), ptr(97, 19));
}

TEST(Xdb, LockBlocksAnotherProcess) {
    scoped_tmpdir tmp;
    const auto path = tmp.dir() / "lock.xdb";
    xdb_t x = xdb_create(path.c_str(), 0, 1);  // holds the exclusive lock
    ASSERT_NE(x, nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(path.c_str(), O_RDWR);
        const int rc = _xdb_flock(fd, 2 | 4);
        _exit(rc == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(_xdb_flock(x->fd, 0), -1);  // unknown operation (after releasing the lock)
    ASSERT_EQ(xdb_close(x), 0);
    const pid_t again = fork();
    if (again == 0) {
        const int fd = open(path.c_str(), O_RDWR);
        _exit(_xdb_flock(fd, 2 | 4) == 0 && _xdb_flock(fd, 8) == 0 ? 0 : 1);
    }
    ASSERT_EQ(waitpid(again, &status, 0), again);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
