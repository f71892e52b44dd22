// Text dictionaries and their private cache: parsing, reuse, and every way a cache that
// is not this user's own, or not of this text, or damaged, is refused.
#include "networks/segmenter/xdict.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "networks/segmenter/crc32.h"
#include "networks/segmenter/scws.h"
#include "networks/segmenter/xdb.h"
#include "segmenter_test_kit.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using namespace seg_test;

// Length table passed to most loads here. The bytes of this table go into the cache's stamp
// together with the text, so a load with another table does not match a cache written with this
// one.
const unsigned char* gbk() { return charset_table_get("gbk"); }

// "tf idf flags attr" of a key, or "none".
std::string record(xdict_t d, const std::string& key) {
    // A merged answer can be a fresh copy owned by the caller, marked by WORD_ALLOCATED; without
    // that mark the record belongs to the dictionary and must not be freed.
    scws_word* w = xdict_query(d, key.data(), static_cast<int>(key.size()));
    if (w == nullptr) return "none";
    char buf[64];
    // The ownership bit is masked out so that a copied and a borrowed record print alike. What
    // stays is 1 for a full word, 2 for a prefix and 3 for both. An empty attribute leaves a
    // trailing space, as in "0 0 2 ".
    std::snprintf(buf, sizeof buf, "%g %g %d %s", w->tf, w->idf, w->flag & ~WORD_ALLOCATED, w->attr);
    if (w->flag & WORD_ALLOCATED) std::free(w);
    return buf;
}

// The name is built from the CRC-32 of the path's spelling, not of the file's content, so two
// spellings of one file give two names. Pass the path exactly as the loader hashes it: for a
// relative path that is the current directory joined to it, with any ".." left in.
fs::path cache_of(const scoped_tmpdir& tmp, const fs::path& text) {
    char name[32];
    std::snprintf(name, sizeof name, "scws-%08x.xdb", scws_crc32(text.c_str()));
    return tmp.private_dir() / name;
}

// CRC-32 bit by bit (reflected 0xEDB88320, all ones in and out): a reference apart from
// the table-driven one of the library.
std::uint32_t reference_crc32(const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        // The byte enters the low eight bits, and the eight shifts then move it out one bit at a
        // time, applying the polynomial whenever a 1 drops off. With no bytes at all the result is
        // ~0xFFFFFFFF, which is 0.
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1u) != 0 ? 0xEDB88320u : 0u);
    }
    return ~c;
}

// 1,000,000 s in nanoseconds is 0x00038D7E_A4C68000; folded: 0x00038D7E ^ 0xA4C68000.
constexpr std::uint32_t kFoldedTime = 0xA4C50D7Eu;

// Reads four bytes in the machine's own byte order; memcpy allows any alignment. There is no
// bounds check, so callers first make sure that the data reaches at + 4.
std::uint32_t u32_at(const std::string& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// One row of the parsing table: the text to load, the key to look up and the string that record()
// must give for it.
struct parse_case {
    const char* name;
    std::string text;
    std::string key;
    std::string expected;  // "tf idf flags attr"
};

// Each row is loaded twice, so the tree built from the text and the cache written from it have to
// give the same answer.
TEST(XdictText, ParsesLinesAndPrefixesAlikeFromTextAndCache) {
    // 241 is one byte over the longest word kept, and the next string sits exactly on the limit of
    // 240.
    const std::string long_word(241, 'w');
    const std::string longest(240, 'v');
    // In "later line wins, flags kept", "ab 5 5 v" sets flag 1, "abc" adds 2 to its prefix "ab",
    // and "ab 2" then replaces the values with tf 2 and the defaults 1 and @, leaving "2 1 3 @".
    // The rows with 1025 x's catch a reader that takes a long line in pieces: neither the tail
    // "xxx" nor a leading run of x's may become a word.
    const std::vector<parse_case> cases = {
        {"all fields", "abc 2 3 nz\n", "abc", "2 3 1 nz"},
        {"defaults", "abc\n", "abc", "1 1 1 @"},
        {"prefix of two characters", "abc\n", "ab", "0 0 2 "},
        {"no single-character prefix", "abc\n", "a", "none"},
        {"later line wins, flags kept", "ab 5 5 v\nabc\nab 2\n", "ab", "2 1 3 @"},
        {"attribute cut to two characters", "abc 1 1 nzz\n", "abc", "1 1 1 nz"},
        {"text that is not a number reads as 0", "abc x 2.5e1\n", "abc", "0 25 1 @"},
        {"tabs and carriage returns separate fields", "abc\t7\r\n", "abc", "7 1 1 @"},
        {"comments", "; abc\n# abc\n", "; abc", "none"},
        {"blank lines", "  \t\n\nabc\n", "abc", "1 1 1 @"},
        {"GBK prefix of two characters", kZhong + kGuo + kRen + "\n", kZhong + kGuo, "0 0 2 "},
        {"no GBK single-character prefix", kZhong + kGuo + kRen + "\n", kZhong, "none"},
        {"a long line is one skipped entry", std::string(1025, 'x') + "xxx 5 5 nz\nok\n", "xxx", "none"},
        {"nothing of a long line", std::string(1025, 'x') + "xxx 5 5 nz\nok\n", std::string(1022, 'x'), "none"},
        {"line after a long line", std::string(1025, 'x') + "xxx 5 5 nz\nok\n", "ok", "1 1 1 @"},
        {"words over 240 bytes are skipped", long_word + "\n", long_word, "none"},
        {"their prefixes too", long_word + "\n", std::string(100, 'w'), "none"},
        {"240 bytes is kept", longest + "\n", longest, "1 1 1 @"},
    };
    for (const parse_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each row means that load 0 finds no cache and has to parse.
        scoped_tmpdir tmp;
        const fs::path path = tmp.dir() / "d.txt";
        yk_test::write_file(path, c.text);
        for (int load = 0; load < 2; ++load) {
            xdict_t d = _xdict_open_txt(path.c_str(), DICT_OPEN_TEXT, gbk());
            ASSERT_NE(d, nullptr);
            // xmode tells the two paths apart: an in-memory tree after parsing, an XDB file when
            // the cache was used. Without this check a cache that is never used would go
            // unnoticed.
            EXPECT_EQ(d->xmode, load == 0 ? SCWS_XDICT_MEM : SCWS_XDICT_XDB);
            EXPECT_EQ(record(d, c.key), c.expected) << (load == 0 ? "parsed" : "cached");
            xdict_close(d);
        }
    }
}

// Gives each test its own directory holding one dictionary with a fixed time. Tests then read from
// the mode returned by load_and_check() whether a cache was accepted (XDB) or the text was parsed
// again (MEM).
class XdictCache : public ::testing::Test {
protected:
    void SetUp() override {
        m_text = m_tmp.dir() / "dict.txt";
        yk_test::write_file(m_text, five_line_dictionary());
        // Has to follow the write, which sets the time to now. 1,000,000 seconds is the time that
        // kFoldedTime stands for.
        set_mtime(m_text, 1000000);
    }

    // The caller closes the result, which is null when the load fails.
    xdict_t load() { return _xdict_open_txt(m_text.c_str(), DICT_OPEN_TEXT, gbk()); }

    // Loads, checks the answers and returns how they were served.
    int load_and_check() {
        xdict_t d = load();
        EXPECT_NE(d, nullptr);
        // EXPECT_NE lets the function go on, and ASSERT_NE cannot be used where a value is
        // returned, so a null dictionary has to leave here before record() gets it.
        if (d == nullptr) return 0;
        // Flags 3: the dictionary lists this word, and it is also the two-character prefix of the
        // three-character word checked next.
        EXPECT_EQ(record(d, kZhong + kGuo), "2 2 3 ns");
        EXPECT_EQ(record(d, kZhong + kGuo + kRen), "3 3 1 n");
        EXPECT_EQ(record(d, kWo + kMen), "2 2 1 r");
        EXPECT_EQ(record(d, kRen), "1 1 1 n");
        EXPECT_EQ(record(d, kZhong), "none");
        // The planted files below hold "evil", so this line fails if one of them is ever served.
        EXPECT_EQ(record(d, "evil"), "none");
        // Read before the close, after which d may no longer be used.
        const int mode = d->xmode;
        xdict_close(d);
        return mode;
    }

    fs::path cache() const { return cache_of(m_tmp, m_text); }

    scoped_tmpdir m_tmp;
    fs::path m_text;
};

TEST_F(XdictCache, FirstLoadWritesAPrivateCacheThatTheSecondUses) {
    EXPECT_EQ(load_and_check(), SCWS_XDICT_MEM);
    struct stat st {};
    ASSERT_EQ(stat(m_tmp.private_dir().c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(cache().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
    const std::string bytes = yk_test::read_file(cache());
    // A 32-byte header and 31 slots of 8 bytes make 280 bytes at the least. It is an ASSERT
    // because the u32_at() calls below do not check their range.
    ASSERT_GE(bytes.size(), 32u + 8 * 31);
    EXPECT_EQ(bytes.substr(0, 4), std::string("XDB\x22", 4));
    EXPECT_EQ(u32_at(bytes, 4), 999983u);
    EXPECT_EQ(u32_at(bytes, 8), 31u);
    // The header records the file's full length, which lets a cut or extended file be told from a
    // whole one.
    EXPECT_EQ(u32_at(bytes, 12), bytes.size());
    // Bound to the text: its size, the CRC-32 of its bytes and the GBK character lengths
    // (1 up to 0x80, 2 from 0x81 to 0xFE, 1 for 0xFF), and its folded time.
    EXPECT_EQ(u32_at(bytes, 20), five_line_dictionary().size());
    // One CRC runs over the text and then the 256 table entries: 0x81 (129) ones, 0x7E (126) twos
    // and a last one. A changed text and a changed charset therefore both show in this field.
    EXPECT_EQ(u32_at(bytes, 24), reference_crc32(five_line_dictionary() + std::string(0x81, '\1') +
                                                 std::string(0x7E, '\2') + std::string(1, '\1')));
    EXPECT_EQ(u32_at(bytes, 28), kFoldedTime);
    EXPECT_EQ(load_and_check(), SCWS_XDICT_XDB);
    // Only the cache is left: no temporary file.
    int files = 0;
    // is_regular_file() adds 1 for each plain file, so anything left beside the cache raises the
    // sum above 1.
    for (const auto& entry : fs::directory_iterator(m_tmp.private_dir())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(XdictCache, ATextOfAnotherTimeOrSizeRebuilds) {
    ASSERT_EQ(load_and_check(), SCWS_XDICT_MEM);
    // The content stays the same; a new time alone is enough to make the cache stale, and the
    // rebuild stamps the new time, so the load after it hits.
    set_mtime(m_text, 2000000);  // touched
    EXPECT_EQ(load_and_check(), SCWS_XDICT_MEM);
    EXPECT_EQ(load_and_check(), SCWS_XDICT_XDB);
    set_mtime(m_text, 500000);  // an older text restored: older than the cache, still rebuilt
    // Passes only if times are compared for equality. A test for "text newer than cache" would
    // accept the old cache here.
    EXPECT_EQ(load_and_check(), SCWS_XDICT_MEM);
    // Same time, other content and size: the new words are served.
    yk_test::write_file(m_text, five_line_dictionary() + "evil 1 1 n\n");
    // Puts back the time that the write changed, so that the time cannot be what causes the
    // rebuild. load_and_check() is not used next because it expects "evil" to be absent.
    set_mtime(m_text, 500000);
    xdict_t d = load();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->xmode, SCWS_XDICT_MEM);
    EXPECT_EQ(record(d, "evil"), "1 1 1 n");
    xdict_close(d);
}

// Prefixes are cut at character boundaries, so a cache parsed with another charset's
// character lengths must not serve this one.
TEST_F(XdictCache, ACacheOfAnotherCharsetRebuilds) {
    const unsigned char* utf8 = charset_table_get("utf8");
    // The cache name depends on the path alone, so this load writes to the same file that the GBK
    // loads use, and just the stamp can tell the two apart.
    xdict_t d = _xdict_open_txt(m_text.c_str(), DICT_OPEN_TEXT, utf8);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(record(d, kZhong + kGuo + kRen), "3 3 1 n");
    xdict_close(d);
    d = _xdict_open_txt(m_text.c_str(), DICT_OPEN_TEXT, utf8);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->xmode, SCWS_XDICT_XDB) << "the same charset reuses its cache";
    xdict_close(d);
    // Besides the mode, this checks that zhong guo has flags 3, which needs the prefix to be cut
    // with the GBK lengths.
    EXPECT_EQ(load_and_check(), SCWS_XDICT_MEM);  // GBK prefixes: zhong guo is one
    EXPECT_EQ(load_and_check(), SCWS_XDICT_XDB);
}

// A replacement of the same size whose time is kept to the nanosecond (cp -p, tar).
TEST_F(XdictCache, ATextReplacedWithTheSameSizeAndTimeRebuilds) {
    ASSERT_EQ(load_and_check(), SCWS_XDICT_MEM);
    // Shows that the cache is accepted before the swap, so the later rebuild must come from the
    // new text.
    ASSERT_EQ(load_and_check(), SCWS_XDICT_XDB);
    struct stat before {};
    ASSERT_EQ(stat(m_text.c_str(), &before), 0);
    // The last line's word (two GBK bytes) becomes "ab": same size, other words.
    std::string text = five_line_dictionary();
    const std::string last = kRen + " 1 1 n\n";
    // Guards the replacement below: if the shared dictionary ever ends in another line, the test
    // stops here instead of swapping the wrong bytes.
    ASSERT_EQ(text.substr(text.size() - last.size()), last);
    text.replace(text.size() - last.size(), last.size(), "ab 1 1 n\n");
    ASSERT_EQ(text.size(), five_line_dictionary().size());
    yk_test::write_file(m_text, text);
    // Carries both times over with their nanoseconds, and is applied after the write because
    // writing changes them.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, m_text.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(stat(m_text.c_str(), &after), 0);
    // With size, seconds and nanoseconds all shown equal, the CRC of the content is what remains
    // to reveal the change.
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    for (int load = 0; load < 2; ++load) {
        // The loop counter hides the method of the same name, hence this->. The second pass checks
        // that the rebuilt cache holds the new words too.
        xdict_t d = this->load();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->xmode, load == 0 ? SCWS_XDICT_MEM : SCWS_XDICT_XDB);
        EXPECT_EQ(record(d, "ab"), "1 1 1 n");
        EXPECT_EQ(record(d, kRen), "none");
        EXPECT_EQ(record(d, kWo + kMen), "2 2 1 r");
        xdict_close(d);
    }
}

TEST_F(XdictCache, RelativeAndAbsolutePathsUseDifferentCaches) {
    const fs::path relative = fs::relative(m_text, fs::current_path());
    ASSERT_TRUE(relative.is_relative());
    xdict_t d = _xdict_open_txt(relative.c_str(), DICT_OPEN_TEXT, gbk());
    ASSERT_NE(d, nullptr);
    xdict_close(d);
    // MEM shows that the cache just written for the relative spelling was not picked up, although
    // both paths lead to the same file.
    EXPECT_EQ(load_and_check(), SCWS_XDICT_MEM);  // the absolute path has no cache yet
    EXPECT_TRUE(fs::exists(cache()));
    // The expected name comes from the current directory and the relative path joined as they are.
    // Normalising the ".." parts first would give the absolute path's name instead.
    EXPECT_TRUE(fs::exists(cache_of(m_tmp, fs::current_path() / relative)));
    EXPECT_NE(cache(), cache_of(m_tmp, fs::current_path() / relative));
}

TEST_F(XdictCache, ARelativePathHoldingAColonIsStillRelative) {
    // A directory name that looks like a drive letter. If the colon made the path count as
    // absolute, the cache would not get the name built from the current directory that is checked
    // at the end.
    fs::create_directory(m_tmp.dir() / "c:");
    const fs::path text = m_tmp.dir() / "c:" / "d.txt";
    yk_test::write_file(text, five_line_dictionary());
    const fs::path relative = fs::relative(text, fs::current_path());
    ASSERT_NE(relative.string().find(':'), std::string::npos);
    xdict_t d = _xdict_open_txt(relative.c_str(), DICT_OPEN_TEXT, gbk());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(record(d, kRen), "1 1 1 n");
    xdict_close(d);
    EXPECT_TRUE(fs::exists(cache_of(m_tmp, fs::current_path() / relative)));
}

TEST_F(XdictCache, MissingTextFailsWhateverCacheExists) {
    // Leaves a valid cache behind, so the failure after the removal shows that a cache cannot
    // stand in for its text.
    ASSERT_EQ(load_and_check(), SCWS_XDICT_MEM);
    fs::remove(m_text);
    EXPECT_EQ(load(), nullptr);
    EXPECT_EQ(_xdict_open_txt(nullptr, DICT_OPEN_TEXT, gbk()), nullptr);
}

// A sound XDB file that maps "evil" to a word record: what an attacker would plant.
std::string planted_cache(const fs::path& where, std::uint32_t text_size) {
    // Uses the same base and slot count as the loader's own caches. The file is read back after
    // xdb_close(), when its bytes are complete, and they are returned so that a test can check
    // later that nobody changed them.
    xdb_t x = xdb_create(where.c_str(), 999983, 31);
    EXPECT_NE(x, nullptr);
    // The stored value is the raw bytes of a scws_word, which is the form in which dictionary
    // records lie in an XDB file.
    scws_word evil{9, 9, WORD_FULL, {'n', '\0', '\0'}};
    xdb_nput(x, &evil, sizeof evil, "evil", 4);
    xdb_set_stamp(x, {text_size, reference_crc32(five_line_dictionary()), kFoldedTime});
    xdb_close(x);
    return yk_test::read_file(where);
}

TEST_F(XdictCache, AFilePlantedUnderTheSharedNameIsNeverRead) {
    char name[32];
    std::snprintf(name, sizeof name, "scws-%08x.xdb", scws_crc32(m_text.c_str()));
    // The same file name as the real cache, but one level up, beside the text and outside the
    // private directory.
    const fs::path shared = m_tmp.dir() / name;
    const std::string planted = planted_cache(shared, static_cast<std::uint32_t>(five_line_dictionary().size()));
    fs::permissions(shared, fs::perms::all);
    EXPECT_EQ(load_and_check(), SCWS_XDICT_MEM);
    EXPECT_EQ(load_and_check(), SCWS_XDICT_XDB);  // the private one
    // Equal bytes show that the loads did not write to the planted file either.
    EXPECT_EQ(yk_test::read_file(shared), planted);
}

TEST_F(XdictCache, APrivateDirectoryNotOwnedOrWritableByOthersIsNotUsed) {
    struct dir_case {
        const char* name;
        bool chown_away;
        fs::perms perms;
    };
    const std::vector<dir_case> cases = {
        {"owned by another user", true, fs::perms::owner_all},
        {"writable by the group", false, fs::perms::owner_all | fs::perms::group_write | fs::perms::group_exec},
        {"writable by everyone", false, fs::perms::all},
    };
    for (const dir_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from a new directory, since the last one was left with altered
        // permissions. The file is planted before the permissions and owner are changed.
        fs::remove_all(m_tmp.private_dir());
        fs::create_directory(m_tmp.private_dir());
        planted_cache(cache(), static_cast<std::uint32_t>(five_line_dictionary().size()));
        fs::permissions(m_tmp.private_dir(), c.perms);
        if (c.chown_away) {
            // Giving a directory to another user needs root rights on Linux, so without them the
            // test fails at this ASSERT.
            ASSERT_EQ(chown(m_tmp.private_dir().c_str(), geteuid() + 4242, getegid()), 0);
        }
        EXPECT_EQ(load_and_check(), SCWS_XDICT_MEM);
        // A cache written by the first load would turn this answer into XDB. The dictionary still
        // works, at the price of parsing on every load.
        EXPECT_EQ(load_and_check(), SCWS_XDICT_MEM);  // no cache was written there either
        if (c.chown_away) {
            ASSERT_EQ(chown(m_tmp.private_dir().c_str(), geteuid(), getegid()), 0);
        }
    }
    // A symbolic link in place of the directory is not followed.
    fs::remove_all(m_tmp.private_dir());
    const fs::path elsewhere = m_tmp.dir() / "elsewhere";
    fs::create_directory(elsewhere);
    // The target is the user's own and has mode 0700, so it would pass as a private directory if
    // the link were followed.
    fs::permissions(elsewhere, fs::perms::owner_all);
    fs::create_directory_symlink(elsewhere, m_tmp.private_dir());
    EXPECT_EQ(load_and_check(), SCWS_XDICT_MEM);
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(XdictCache, ACacheFileNotPrivateOrALinkIsReplaced) {
    ASSERT_EQ(load_and_check(), SCWS_XDICT_MEM);
    const std::uint32_t size = static_cast<std::uint32_t>(five_line_dictionary().size());
    // Readable by others.
    fs::remove(cache());
    planted_cache(cache(), size);
    // Mode 0604: one read bit for others is enough to have the file replaced, and the load after
    // that accepts the replacement.
    fs::permissions(cache(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    EXPECT_EQ(load_and_check(), SCWS_XDICT_MEM);
    EXPECT_EQ(load_and_check(), SCWS_XDICT_XDB);
    // Owned by another user.
    fs::remove(cache());
    planted_cache(cache(), size);
    // The file now belongs to someone else, yet the rebuild can still replace it, because
    // replacing a name depends on rights to the directory and not on who owns the file.
    ASSERT_EQ(chown(cache().c_str(), geteuid() + 4242, getegid()), 0);
    EXPECT_EQ(load_and_check(), SCWS_XDICT_MEM);
    EXPECT_EQ(load_and_check(), SCWS_XDICT_XDB);
    // A link to a planted file: not followed, and the rebuild replaces the link, not its target.
    fs::remove(cache());
    const fs::path target = m_tmp.dir() / "target.xdb";
    const std::string planted = planted_cache(target, size);
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(target, cache());
    EXPECT_EQ(load_and_check(), SCWS_XDICT_MEM);
    EXPECT_FALSE(fs::is_symlink(cache()));
    // Had the rebuild opened the link for writing, the new cache would have landed in the target
    // and changed these bytes.
    EXPECT_EQ(yk_test::read_file(target), planted);
    EXPECT_EQ(load_and_check(), SCWS_XDICT_XDB);
}

TEST_F(XdictCache, DamagedCachesAreRebuilt) {
    ASSERT_EQ(load_and_check(), SCWS_XDICT_MEM);
    const std::string good = yk_test::read_file(cache());
    // The first used slot and its node, read from the bytes.
    std::uint32_t slot_at = 0, off = 0, len = 0;
    // Each slot holds an offset and a length, and length 0 marks an empty slot. The scan covers
    // bytes 32 to 279 and stops at the first slot in use.
    for (std::uint32_t at = 32; at < 32 + 8 * 31; at += 8) {
        if (u32_at(good, at + 4) != 0) {
            slot_at = at;
            off = u32_at(good, at);
            len = u32_at(good, at + 4);
            break;
        }
    }
    ASSERT_NE(len, 0u);
    std::string outside = good, key_beyond = good, cycle = good;
    // The slot keeps its length but now starts 5 bytes before the end. A node is longer than 16
    // bytes, so it would run past the file.
    yk_test::put_u32(outside, slot_at, static_cast<std::uint32_t>(good.size()) - 5);
    // Byte 16 of a node holds the key length and the key starts at byte 17. A length of len - 16
    // therefore ends at len + 1, one byte beyond the node.
    key_beyond[off + 16] = static_cast<char>(len - 16);
    // Offset and length of the left child now point back at the node, so a walk without a limit
    // would go round for ever.
    yk_test::put_u32(cycle, off, off);  // left child: the node itself
    yk_test::put_u32(cycle, off + 4, len);
    // The first three are visible from the header or the file length: a wrong first byte, 20 bytes
    // where the header alone takes 32, and one byte more than the recorded size. The last three
    // need the nodes themselves to be checked.
    const std::vector<std::pair<const char*, std::string>> damages = {
        {"bad tag", "Y" + good.substr(1)},
        {"short", good.substr(0, 20)},
        {"size mismatch", good + "x"},
        {"node outside the file", outside},
        {"key beyond its node", key_beyond},
        {"cycle", cycle},
    };
    for (const auto& [name, bytes] : damages) {
        SCOPED_TRACE(name);
        yk_test::write_file(cache(), bytes);
        EXPECT_EQ(load_and_check(), SCWS_XDICT_MEM);
        // The text and its time have not changed, and building is deterministic, so the new cache
        // has to match the first one byte for byte.
        EXPECT_EQ(yk_test::read_file(cache()), good);  // rewritten
        EXPECT_EQ(load_and_check(), SCWS_XDICT_XDB);
    }
}

// No load comes before the threads, so the first rounds of all eight may parse and write the same
// cache at once.
TEST_F(XdictCache, ThreadsLoadingOneDictionaryAllAnswerCorrectly) {
    const std::string text = kWo + kMen + kZhong + kGuo + kRen + " abc123";
    const std::string expected = kWo + kMen + "/r " + kZhong + kGuo + kRen + "/n | abc/en 123/en";
    // Sized before the threads start and not resized after. Each thread writes its own element, so
    // no lock is needed.
    std::vector<std::string> got(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 5; ++round) {
                scws_t s = scws_new();
                // Comes before the dictionary, whose text is parsed with the character lengths of
                // the charset.
                scws_set_charset(s, "gbk");
                if (scws_set_dict(s, m_text.c_str(), DICT_OPEN_TEXT) != 0) {
                    // The failure is kept as text and reported by the comparison in the main
                    // thread after the join.
                    got[i] = "no dictionary";
                    scws_free(s);
                    return;
                }
                scws_set_ignore(s, 1);
                const std::string out = segment(s, text);
                // Once a round has gone wrong its output stays, so a later good round cannot hide
                // it.
                if (round == 0 || got[i] == expected) got[i] = out;
                scws_free(s);
            }
        });
    for (auto& t : threads) t.join();
    for (const std::string& g : got) EXPECT_EQ(g, expected);
    // Whatever order the writers finished in, the file they leave must be a complete cache that
    // the next load accepts.
    EXPECT_EQ(load_and_check(), SCWS_XDICT_XDB);
}

TEST(XdictChain, QueryMergesFullAndPrefixAcrossLinks) {
    scoped_tmpdir tmp;
    const fs::path words = tmp.dir() / "words.txt", longer = tmp.dir() / "longer.txt";
    yk_test::write_file(words, "ab 3 3 v\n");
    yk_test::write_file(longer, "abc 1 1 n\n");  // makes "ab" a prefix
    xdict_t d = xdict_add(nullptr, words.c_str(), DICT_OPEN_TEXT, gbk());
    // Each add puts the new dictionary at the head, so d is now "longer" and d->next is "words".
    d = xdict_add(d, longer.c_str(), DICT_OPEN_TEXT, gbk());
    ASSERT_NE(d->next, nullptr);
    // The head knows "ab" as a prefix (2) and the next link as a full word (1). The answer takes
    // its values from the full word and both flags, 1 | 2 = 3.
    EXPECT_EQ(record(d, "ab"), "3 3 3 v");  // the full word of the older link gains the prefix flag
    EXPECT_EQ(record(d, "abc"), "1 1 1 n");
    // The dictionaries' own records are left as they were.
    EXPECT_EQ(record(d->next, "ab"), "3 3 1 v");
    // A dictionary that cannot be opened leaves the chain as it was, so assigning the result back
    // does not lose the links already added.
    xdict_t same = xdict_add(d, (tmp.dir() / "absent.txt").c_str(), DICT_OPEN_TEXT, gbk());
    EXPECT_EQ(same, d);
    // Adds a reference, so the first close merely drops it and the second one releases the chain.
    xdict_fork(d);
    xdict_close(d);
    EXPECT_EQ(record(d, "abc"), "1 1 1 n");  // still referenced once
    xdict_close(d);
}

TEST(XdictChain, OpensXdbFilesIntoMemoryOrFromTheFile) {
    scoped_tmpdir tmp;
    const fs::path file = tmp.dir() / "words.xdb";
    xdb_t x = xdb_create(file.c_str(), 0, 0);
    ASSERT_NE(x, nullptr);
    scws_word w{4, 5, WORD_FULL, {'v', '\0', '\0'}};
    ASSERT_EQ(xdb_nput(x, &w, sizeof w, "go", 2), 0);
    ASSERT_EQ(xdb_close(x), 0);
    // The same file is served both ways: looked up in the file with mode 0, or loaded into a tree
    // with DICT_OPEN_MEMORY.
    for (int mode : {0, DICT_OPEN_MEMORY}) {
        xdict_t d = xdict_open(file.c_str(), mode);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->xmode, mode == 0 ? SCWS_XDICT_XDB : SCWS_XDICT_MEM);
        EXPECT_EQ(record(d, "go"), "4 5 1 v");
        xdict_close(d);
    }
    yk_test::write_file(tmp.dir() / "text.txt", "go\n");
    // xdict_open() takes XDB files alone; a text is refused, not parsed.
    EXPECT_EQ(xdict_open((tmp.dir() / "text.txt").c_str(), 0), nullptr);
}

}  // namespace

// The parsed words enter the tree in an order of their own, so the order of the text's
// lines (sorted ones make the plain tree a chain) changes neither answers nor the cache.
TEST(XdictText, LineOrderChangesNeitherAnswersNorTheCache) {
    std::vector<std::string> words;
    for (int i = 0; i < 3000; ++i) {
        char w[16];
        // Zero padding keeps all words eight characters long, so the order in which they are made
        // is also their sorted order.
        std::snprintf(w, sizeof w, "w%05dxy", i);
        words.push_back(w);
    }
    auto text_of = [&](const std::vector<std::string>& order) {
        std::string t;
        for (const std::string& w : order) t += w + " 2 3 nz\n";
        return t;
    };
    std::vector<std::string> reversed(words.rbegin(), words.rend()), interleaved;
    // Even positions first, then odd ones: an order that is neither rising nor falling throughout.
    for (std::size_t i = 0; i < words.size(); i += 2) interleaved.push_back(words[i]);
    for (std::size_t i = 1; i < words.size(); i += 2) interleaved.push_back(words[i]);
    // Filled by the first order; the other two are compared with it.
    std::string reference_cache;
    for (const auto* order : {&words, &reversed, &interleaved}) {
        scoped_tmpdir tmp;
        const fs::path path = tmp.dir() / "d.txt";
        yk_test::write_file(path, text_of(*order));
        xdict_t d = _xdict_open_txt(path.c_str(), DICT_OPEN_TEXT, gbk());
        ASSERT_NE(d, nullptr);
        // Samples 31 of the 3000 words, from 0 to 2910. For words[97], "w00097xy", the
        // four-character prefix is "w000", which is no word itself and so has flag 2 alone.
        for (std::size_t i = 0; i < words.size(); i += 97) {
            EXPECT_EQ(record(d, words[i]), "2 3 1 nz") << words[i];
            EXPECT_EQ(record(d, words[i].substr(0, 4)), "0 0 2 ") << words[i];
        }
        EXPECT_EQ(record(d, "w99999xy"), "none");
        xdict_close(d);
        const std::string cache = yk_test::read_file(cache_of(tmp, path));
        ASSERT_GT(cache.size(), 32u);
        // Past the header (which holds the text's time) the files are the same bytes.
        if (reference_cache.empty())
            reference_cache = cache.substr(32);
        else
            EXPECT_TRUE(cache.substr(32) == reference_cache);
    }
}
