/*
 * Checks the writer, reader and extractor of resource packages against packages assembled here
 * byte by byte. craft lays out header and records with its own little-endian helpers but scrambles
 * fields with the packer's encode, whose bytes are pinned by a separate test. The fixture gives
 * each test a fresh directory, and packed() runs the real writer over source files so the results
 * can be compared with craft. Failures are told apart by message text found through log_capture,
 * so rewording a message in the packer breaks tests here.
 */
#include "base/resource_packer.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/log_capture.h"
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/logger.h"

namespace {

namespace fs = std::filesystem;
using yk_asr_resource_packer::packer_info_t;
using yk_asr_resource_packer::resource_packer;
using yk_asr_resource_packer::resource_t;

// ---- helpers -------------------------------------------------------------

using yk_test::read_file;
using yk_test::write_file;


// Little-endian writers, independent of the code under test.
void le32(std::string& s, uint32_t v) {
    // Lowest byte first: 0xFF885522 is stored as 22 55 88 FF.
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void le64(std::string& s, uint64_t v) {
    for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Overwrites four bytes in place, so at + 4 must not go past the end of s. The length of the
// package does not change.
void patch32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void patch64(std::string& s, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
uint32_t read32(const std::string& s, size_t at) {
    uint32_t v = 0;
    // Starts at the highest byte and shifts upwards. The cast to unsigned char stops bytes from
    // 0x80 up being sign-extended into the bits above them.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}
uint64_t read64(const std::string& s, size_t at) {
    // The upper half is widened before the shift, since shifting a 32-bit value by 32 is
    // undefined.
    return uint64_t(read32(s, at)) | uint64_t(read32(s, at + 4)) << 32;
}

// encode works in place, so this takes a copy and returns it.
std::string scrambled(std::string s) {
    resource_packer::encode(s);
    return s;
}

// One resource in plain text. The brace lists in the tests depend on this order: id, memo, data.
struct rec {
    std::string rid, memo, data;
};

// Writes a package byte by byte from the documented layout; `offsets` receives
// each record's start.
std::string craft(const std::string& name, const std::string& memo, const std::vector<rec>& recs,
                  std::vector<size_t>* offsets = nullptr) {
    // Everything after the 32-byte header. It is built first because the header has to state the
    // total size.
    std::string body;
    body += scrambled(name);
    body += scrambled(memo);
    std::vector<size_t> starts;
    for (const rec& r : recs) {
        // Offsets count from the start of the file, hence the 32 for the header that is put in
        // front later.
        starts.push_back(32 + body.size());
        // A record header is 20 bytes: magic at +0, total size at +4, id length at +12, memo
        // length at +16. The damage cases patch fields at these offsets.
        le32(body, 0xFF885588u);
        // The size covers id, memo and data but not the record header. The data length is not
        // stored; it is what remains after the two other lengths.
        le64(body, r.rid.size() + r.memo.size() + r.data.size());
        le32(body, static_cast<uint32_t>(r.rid.size()));
        le32(body, static_cast<uint32_t>(r.memo.size()));
        // Each field is scrambled on its own, so the byte index starts again at 0 for each.
        body += scrambled(r.rid) + scrambled(r.memo) + scrambled(r.data);
    }
    std::string out;
    le32(out, 0xFF885522u);
    le32(out, 2);
    // The size of the whole file, header included. The reader compares it with the real size, so
    // edits that change the length must update it to get past that check.
    le64(out, 32 + body.size());
    le64(out, recs.size());
    le32(out, static_cast<uint32_t>(name.size()));
    le32(out, static_cast<uint32_t>(memo.size()));
    if (offsets) *offsets = starts;
    return out + body;
}

std::string binary_blob() {
    std::string b;
    // 37 is odd, so the first 256 steps run through every byte value once.
    for (int i = 0; i < 300; ++i) b.push_back(static_cast<char>((i * 37) & 0xFF));
    // Puts a zero byte near the start, which would cut the data short in code that treats it as a
    // C string. The value it replaces, 185, comes again at index 261.
    b[5] = '\0';
    return b;
}

const std::vector<rec>& three_records() {
    // Chosen to differ: a memo with a space, an empty memo with binary data, and a memo whose
    // words write_sources separates unevenly.
    static const std::vector<rec> r = {
        {"dict.a", "first resource", "alpha data\n"},
        {"model.b", "", binary_blob()},
        {"table.c", "x y z", "gamma"},
    };
    return r;
}

class ResourcePackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "yk_respack_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Writes the three resources as files plus a list naming them, the way a user would.
    fs::path write_sources() {
        fs::create_directories(dir / "src");
        write_file(dir / "src" / "a.txt", three_records()[0].data);
        write_file(dir / "src" / "b.bin", three_records()[1].data);
        write_file(dir / "src" / "c.txt", three_records()[2].data);
        const fs::path list = dir / "list.txt";
        // The list mixes spaces, tabs, a CRLF ending and blank lines. The packer joins memo words
        // with single spaces, so "x   y\tz" must come back as "x y z".
        write_file(list, (dir / "src/a.txt").string() + "  dict.a\tfirst resource\r\n\n" +
                             (dir / "src/b.bin").string() + " model.b\n   \n" +
                             (dir / "src/c.txt").string() + "   table.c  x   y\tz\n");
        return list;
    }

    fs::path packed() {
        const fs::path out = dir / "pkg.res";
        // EXPECT and not ASSERT, because ASSERT can only be used in functions returning void.
        EXPECT_TRUE(resource_packer::pack("demo pack", "memo text", write_sources().string(),
                                          out.string()));
        return out;
    }

    fs::path dir;
};

// A failed ASSERT leaves only this helper, so the calling test goes on to its next check.
void expect_resource(resource_packer& p, const rec& want) {
    resource_t got;
    ASSERT_TRUE(p.get_resource(want.rid, got)) << want.rid;
    EXPECT_EQ(got.rid, want.rid);
    EXPECT_EQ(got.memo, want.memo);
    EXPECT_EQ(got.data, want.data);
}

// ---- scramble ------------------------------------------------------------

TEST(ResourcePackerScramble, LengthPreservingReversibleAndHidesText) {
    const std::vector<std::string> fields = {"", "a", "dictionary.en", std::string(100, '\0'),
                                             binary_blob()};
    for (const std::string& plain : fields) {
        std::string s = plain;
        resource_packer::encode(s);
        EXPECT_EQ(s.size(), plain.size());
        // An empty field has nothing to change, so it is left out of the inequality check.
        if (!plain.empty()) { EXPECT_NE(s, plain); }
        resource_packer::decode(s);
        EXPECT_EQ(s, plain);
    }
}

// The scramble byte by byte as packages on disk hold it: byte i XOR key[i mod 16] XOR
// the low byte of (i div 16) * 0x9D. Lengths around the sixteen-byte runs.
TEST(ResourcePackerScramble, BytesAreThoseOfTheDocumentedScramble) {
    const unsigned char key[16] = {0x5A, 0xC3, 0x17, 0x8E, 0x21, 0xF4, 0x6B, 0x9D,
                                   0x3C, 0xA7, 0x52, 0xE9, 0x04, 0xB8, 0x7F, 0x66};
    // Length 17 is the first to reach the second run, where the extra XOR value is 0x9D. In the
    // longest case the last three bytes have i / 16 = 256, and 256 * 0x9D = 0x9D00 has a low byte
    // of 0, so they are XORed with the key alone.
    for (size_t length : {size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{33}, size_t{4099}}) {
        std::string plain(length, '\0');
        for (size_t i = 0; i < length; ++i) plain[i] = static_cast<char>(i * 7 + 3);
        std::string s = plain;
        resource_packer::encode(s);
        // Mismatches are counted so that one wrong key byte gives one failure per length and not
        // hundreds.
        size_t wrong = 0;
        for (size_t i = 0; i < length; ++i) {
            const auto expected = static_cast<unsigned char>(
                static_cast<unsigned char>(plain[i]) ^ key[i % 16] ^ static_cast<unsigned char>((i / 16) * 0x9D));
            wrong += static_cast<unsigned char>(s[i]) != expected;
        }
        EXPECT_EQ(wrong, 0u) << length;
    }
}

// ---- writer --------------------------------------------------------------

TEST_F(ResourcePackerTest, PackWritesTheDocumentedLayout) {
    const std::string bytes = read_file(packed());
    // Ties the writer to craft; the checks that follow use literal numbers, so an error shared by
    // both would still show.
    EXPECT_EQ(bytes, craft("demo pack", "memo text", three_records()));
    // Fixed header fields, read by hand.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x22\x55\x88\xFF", 4));
    EXPECT_EQ(read32(bytes, 4), 2u);
    EXPECT_EQ(read64(bytes, 8), bytes.size());
    EXPECT_EQ(read64(bytes, 16), 3u);
    EXPECT_EQ(read32(bytes, 24), 9u);   // "demo pack"
    EXPECT_EQ(read32(bytes, 28), 9u);   // "memo text"
    // The first record starts at 50, after the header and two names of nine bytes each, since
    // scrambling keeps lengths.
    const size_t first = 32 + 9 + 9;
    EXPECT_EQ(read32(bytes, first), 0xFF885588u);
    // "dict.a", "first resource" and "alpha data\n" with its newline, 31 bytes in all.
    EXPECT_EQ(read64(bytes, first + 4), 6u + 14u + 11u);
    // No plain text in the scrambled fields.
    for (const char* plain : {"dict.a", "first resource", "alpha data", "demo pack"})
        EXPECT_EQ(bytes.find(plain), std::string::npos) << plain;
}

TEST_F(ResourcePackerTest, PackListCases) {
    fs::create_directories(dir / "f");
    write_file(dir / "f/one", "1");
    write_file(dir / "f/two", "22");
    write_file(dir / "f/empty", "");
    const std::string one = (dir / "f/one").string(), two = (dir / "f/two").string(),
                      empty = (dir / "f/empty").string(), missing = (dir / "f/missing").string(),
                      folder = (dir / "f").string();
    // message is looked for in the log whether or not the pack succeeds, as some successful packs
    // still log a warning.
    struct list_case {
        const char* what;
        std::string list;
        bool ok;
        std::vector<rec> expect;  // records, in file order, when ok
        const char* message;
    };
    // A line needs a path and an id, and any further words form the memo. When an id is repeated
    // the first line wins and the later one is skipped with a warning; the reader does the
    // opposite with a package that already holds duplicates. An empty source file is packed as
    // empty data, while a missing one or a folder fails the whole pack.
    const std::vector<list_case> cases = {
        {"path only", one + " id1\n" + two + "\n", false, {}, "invalid format"},
        {"five words", one + " id1 a  b\tc\n", true, {{"id1", "a b c", "1"}}, "file:"},
        {"duplicate id skipped", one + " id1\n" + two + " id1 other\n", true, {{"id1", "", "1"}},
         "this will be skiped"},
        {"empty file packs empty data", empty + " e\n", true, {{"e", "", ""}},
         "Read empty resource file"},
        {"empty list", "\n  \n", true, {}, "Packer resource Num: 0"},
        {"missing file fails", missing + " m\n", false, {}, "read resource file"},
        {"folder fails", folder + " d\n", false, {}, "read resource file"},
        {"id with dot-dot", one + " ../up\n", false, {}, "not a plain file name"},
        {"id with slash", one + " a/b\n", false, {}, "not a plain file name"},
        {"id with backslash", one + " a\\b\n", false, {}, "not a plain file name"},
        {"id with colon", one + " c:x\n", false, {}, "not a plain file name"},
        {"id dot-dot only", one + " ..\n", false, {}, "not a plain file name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log_capture log;
        write_file(dir / "list", c.list);
        const fs::path out = dir / "out.res";
        EXPECT_EQ(resource_packer::pack("n", "", (dir / "list").string(), out.string()), c.ok);
        EXPECT_TRUE(log.contains(c.message)) << log.all();
        // The same output path serves all cases, so after a failed pack it may still hold an
        // earlier result and is not compared.
        if (c.ok) { EXPECT_EQ(read_file(out), craft("n", "", c.expect)); }
    }
}

TEST_F(ResourcePackerTest, PackRejectsBadParameters) {
    // A list that packs correctly, so each call below fails for one reason only: empty name, empty
    // list path, empty output path, missing list, and an output directory that does not exist.
    const std::string list = write_sources().string();
    const std::string out = (dir / "o.res").string();
    EXPECT_FALSE(resource_packer::pack("", "m", list, out));
    EXPECT_FALSE(resource_packer::pack("n", "m", "", out));
    EXPECT_FALSE(resource_packer::pack("n", "m", list, ""));
    EXPECT_FALSE(resource_packer::pack("n", "m", (dir / "nolist").string(), out));
    EXPECT_FALSE(resource_packer::pack("n", "m", list, (dir / "no/such/dir/o.res").string()));
}

// ---- reader --------------------------------------------------------------

TEST_F(ResourcePackerTest, LoadFetchAndInfo) {
    const fs::path pkg = packed();
    resource_packer p;
    EXPECT_FALSE(p.is_open());
    EXPECT_EQ(p.resource_num(), 0u);
    ASSERT_TRUE(p.load_packer(pkg.string()));
    EXPECT_TRUE(p.is_open());
    EXPECT_EQ(p.resource_num(), 3u);
    for (const rec& r : three_records()) expect_resource(p, r);
    // Fetch order does not matter; a repeat returns the same bytes.
    expect_resource(p, three_records()[0]);

    packer_info_t info;
    EXPECT_TRUE(p.pack_info(&info));
    EXPECT_EQ(info.version, 2u);
    EXPECT_EQ(info.res_count, 3u);
    EXPECT_EQ(info.pack_size, fs::file_size(pkg));
    EXPECT_EQ(info.pack_name, "demo pack");
    EXPECT_EQ(info.pack_memo, "memo text");

    {
        // Asking for an id logs nothing, present or not.
        log_capture quiet;
        EXPECT_TRUE(p.has_resource("dict.a"));
        EXPECT_FALSE(p.has_resource("Dict.a"));
        EXPECT_TRUE(quiet.entries().empty()) << quiet.all();
    }
    log_capture log;
    // Filled beforehand to show that a failed lookup empties all three fields and does not leave
    // old data behind.
    resource_t out{"stale", "stale", "stale"};
    EXPECT_FALSE(p.get_resource("Dict.a", out));  // case-sensitive
    EXPECT_TRUE(log.contains("not find resource for rid: Dict.a"));
    EXPECT_TRUE(out.rid.empty() && out.data.empty() && out.memo.empty());

    EXPECT_TRUE(p.close_pack());
    EXPECT_FALSE(p.is_open());
    EXPECT_EQ(p.resource_num(), 0u);
    EXPECT_FALSE(p.get_resource("dict.a", out));
    EXPECT_FALSE(p.has_resource("dict.a"));
    packer_info_t untouched;
    // With no package open pack_info still returns true, so callers cannot use its result to tell
    // whether one is loaded. A null pointer is accepted as well.
    EXPECT_TRUE(p.pack_info(&untouched));
    EXPECT_TRUE(untouched.pack_name.empty());
    EXPECT_TRUE(p.pack_info(nullptr));
}

TEST_F(ResourcePackerTest, NextWalksRecordsAndResetRewinds) {
    resource_packer p;
    resource_t r;
    // With nothing loaded there is no record to step to and nothing to rewind.
    EXPECT_FALSE(p.next(&r));
    EXPECT_FALSE(p.reset());
    ASSERT_TRUE(p.load_packer(packed().string()));
    // The second round shows that reset goes back to the first record. Asking again after the end
    // keeps returning false and does not wrap round.
    for (int round = 0; round < 2; ++round) {
        for (const rec& want : three_records()) {
            ASSERT_TRUE(p.next(&r));
            EXPECT_EQ(r.rid, want.rid);
            EXPECT_EQ(r.memo, want.memo);
            EXPECT_EQ(r.data, want.data);
        }
        EXPECT_FALSE(p.next(&r));
        EXPECT_FALSE(p.next(&r));
        EXPECT_TRUE(p.reset());
    }
    // A fetch after the end of the stream still works.
    ASSERT_TRUE(p.next(&r));
    EXPECT_FALSE(p.next(nullptr));
    // Lookup by id does not depend on how far next has moved: one record was read, and the third
    // is fetched here.
    expect_resource(p, three_records()[2]);
}

// One object is loaded twice in a row without close_pack in between.
TEST_F(ResourcePackerTest, ReloadReplacesTheIndex) {
    const fs::path first = packed();
    const fs::path second = dir / "second.res";
    write_file(second, craft("other", "", {{"only", "", "only data"}}));
    resource_packer p;
    ASSERT_TRUE(p.load_packer(first.string()));
    ASSERT_TRUE(p.load_packer(second.string()));
    resource_t r;
    EXPECT_FALSE(p.get_resource("dict.a", r));
    // The count is that of the second package alone, not the sum of both.
    EXPECT_EQ(p.resource_num(), 1u);
    expect_resource(p, {"only", "", "only data"});

    // A failed load leaves nothing open.
    EXPECT_FALSE(p.load_packer((dir / "absent.res").string()));
    // The package that was open before the failed load is closed too; its entries must not stay
    // reachable.
    EXPECT_FALSE(p.is_open());
    EXPECT_FALSE(p.get_resource("only", r));
    EXPECT_FALSE(p.load_packer(""));
}

// opens is the expected result of load_packer. A damaged package can still open, and then present
// and absent say which ids survived.
struct damage_case {
    const char* what;
    std::function<std::string()> make;
    bool opens;
    const char* message;           // expected in the log ("" for none)
    std::vector<rec> present;      // fetchable after the load
    std::vector<std::string> absent;
};

std::vector<damage_case> damage_cases() {
    // Wraps an edit into a function that crafts a fresh three-record package, applies the edit and
    // returns the bytes. off holds the start of each record, so off[1] + 12 is the id length of
    // the second. edit is captured by value because the function runs after base has returned.
    auto base = [](std::function<void(std::string&, const std::vector<size_t>&)> edit) {
        return [edit]() {
            std::vector<size_t> off;
            std::string b = craft("name", "memo", three_records(), &off);
            edit(b, off);
            return b;
        };
    };
    const rec a = three_records()[0], b = three_records()[1], c = three_records()[2];
    const std::vector<std::string> all_ids = {a.rid, b.rid, c.rid};
    const std::vector<std::string> after_a = {b.rid, c.rid};
    // Writes the current length into the header at offset 8, so the package passes the whole-file
    // size check and the damage is met by the record checks.
    auto fix_size = [](std::string& s) { patch64(s, 8, s.size()); };
    // Damage to the package header makes the load fail. Damage to a record lets the package open
    // but ends the reading there, as the next record can no longer be located: a bad second record
    // leaves only the first, a bad third leaves two. A wrong record count is only reported, and
    // the records actually found are used.
    return {
        {"intact", base([](std::string&, const std::vector<size_t>&) {}), true, "", {a, b, c}, {}},
        {"truncated by one byte", base([](std::string& s, auto&) { s.pop_back(); }), false,
         "packer not a complete file", {}, all_ids},
        {"one byte appended", base([](std::string& s, auto&) { s.push_back('x'); }), false,
         "packer not a complete file", {}, all_ids},
        {"version 1", base([](std::string& s, auto&) { patch32(s, 4, 1); }), false,
         "pack file version: 1  expect version: 2", {}, all_ids},
        {"version 3", base([](std::string& s, auto&) { patch32(s, 4, 3); }), false,
         "pack file version: 3  expect version: 2", {}, all_ids},
        {"wrong magic", base([](std::string& s, auto&) { patch32(s, 0, 0x12345678); }), false,
         "Invalid resource packer file", {}, all_ids},
        {"shorter than a header", base([](std::string& s, auto&) { s.resize(10); }), false,
         "not read enough data,util file end", {}, all_ids},
        {"empty file", base([](std::string& s, auto&) { s.clear(); }), false,
         "not read enough data,util file end", {}, all_ids},
        {"name_len huge", base([](std::string& s, auto&) { patch32(s, 24, 0xFFFFFFF0u); }), false,
         "read pack name failed", {}, all_ids},
        {"memo_len huge", base([](std::string& s, auto&) { patch32(s, 28, 0xFFFFFFF0u); }), false,
         "read pack memo failed", {}, all_ids},
        {"damaged record magic in the middle",
         base([](std::string& s, auto& off) { patch32(s, off[1], 0xDEADBEEF); }), true,
         "invalid resource header magic code", {a}, after_a},
        {"rid_len 0", base([](std::string& s, auto& off) { patch32(s, off[1] + 12, 0); }), true,
         "invalid resource size", {a}, after_a},
        {"total_size 0", base([](std::string& s, auto& off) { patch64(s, off[1] + 4, 0); }), true,
         "invalid resource size", {a}, after_a},
        {"total_size smaller than rid + memo",
         base([](std::string& s, auto& off) { patch64(s, off[2] + 4, 3); }), true,
         "invalid resource size", {a, b}, {c.rid}},
        {"total_size far past the end",
         base([](std::string& s, auto& off) { patch64(s, off[1] + 4, uint64_t(1) << 60); }), true,
         "bytes left in the file", {a}, after_a},
        {"rid_len and total_size huge",
         base([](std::string& s, auto& off) {
             // The total of 0xFFFFFFFFFF exceeds the id length, so the two agree with each other
             // and only the comparison with the bytes left in the file can stop the read.
             patch32(s, off[1] + 12, 0xFFFFFFF0u);
             patch64(s, off[1] + 4, 0xFFFFFFFFFFull);
         }),
         true, "bytes left in the file", {a}, after_a},
        {"memo_len and total_size huge",
         base([](std::string& s, auto& off) {
             // The same for the memo length, which is read from a different field.
             patch32(s, off[1] + 16, 0xFFFFFFF0u);
             patch64(s, off[1] + 4, 0xFFFFFFFFFFull);
         }),
         true, "bytes left in the file", {a}, after_a},
        {"last record cut short, size patched",
         base([fix_size](std::string& s, auto&) {
             // The order matters: the size is patched after the byte is removed, so the header
             // agrees with the shortened file and the last record is found to be one byte short.
             s.pop_back();
             fix_size(s);
         }),
         true, "bytes left in the file", {a, b}, {c.rid}},
        {"partial record header at the end",
         base([fix_size](std::string& s, auto&) {
             // The first three bytes of the record magic 0xFF885588 as stored on disk. The reader
             // asks for a full record header, gets 3 bytes and reports that, keeping the records
             // before it.
             s += "\x88\x55\x88";
             fix_size(s);
         }),
         true, "read size: 3", {a, b, c}, {}},
        {"res_count larger than the records",
         base([](std::string& s, auto&) { patch64(s, 16, 5); }), true,
         "holds 3 readable resources, header declares 5", {a, b, c}, {}},
        {"zero records", [] { return craft("n", "", {}); }, true, "", {}, {"dict.a"}},
        {"duplicate ids: the later one wins",
         [] { return craft("n", "", {{"x", "1", "first"}, {"y", "", "mid"}, {"x", "2", "second"}}); },
         true, "", {{"x", "2", "second"}, {"y", "", "mid"}}, {}},
        {"empty memo and empty data", [] { return craft("n", "", {{"e", "", ""}}); }, true, "",
         {{"e", "", ""}}, {}},
    };
}

TEST_F(ResourcePackerTest, DamagedPackages) {
    for (const damage_case& c : damage_cases()) {
        SCOPED_TRACE(c.what);
        const fs::path pkg = dir / "damaged.res";
        write_file(pkg, c.make());
        log_capture log;
        resource_packer p;
        EXPECT_EQ(p.load_packer(pkg.string()), c.opens);
        EXPECT_EQ(p.is_open(), c.opens);
        // An empty message means that none is expected for the row, and then the log is not
        // checked.
        if (*c.message) { EXPECT_TRUE(log.contains(c.message)) << log.all(); }
        for (const rec& r : c.present) expect_resource(p, r);
        for (const std::string& id : c.absent) {
            resource_t r;
            EXPECT_FALSE(p.get_resource(id, r)) << id;
            // The "not find" message is required only for a package that opened; after a failed
            // load just the false result counts.
            if (c.opens) { EXPECT_TRUE(log.contains("not find resource for rid: " + id)); }
        }
    }
}

TEST_F(ResourcePackerTest, ConcurrentFetchesAreSerialised) {
    resource_packer p;
    ASSERT_TRUE(p.load_packer(packed().string()));
    std::vector<std::thread> threads;
    // One counter per thread, so the threads write to separate elements and need no lock. The
    // counters are read after the joins.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 60; ++i) {
                // Shifting by t makes the threads ask for different records in the same round, so
                // a read position shared without a lock would mix up their data.
                const rec& want = three_records()[(i + t) % 3];
                resource_t got;
                if (!p.get_resource(want.rid, got) || got.data != want.data || got.memo != want.memo)
                    ++wrong[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << t;
}

TEST(ResourcePackerInstance, IsOneObject) {
    EXPECT_EQ(&resource_packer::instance(), &resource_packer::instance());
}

// ---- extract -------------------------------------------------------------

TEST_F(ResourcePackerTest, RoundTripPackExtractPack) {
    const fs::path pkg = packed();
    const fs::path out = dir / "out";
    // Writes one file per resource, named by its id, plus res.list in the same folder.
    ASSERT_TRUE(resource_packer::extract(pkg.string(), out.string()));
    for (const rec& r : three_records()) EXPECT_EQ(read_file(out / r.rid), r.data) << r.rid;
    // Each line holds path, id and memo in the form pack reads. An empty memo leaves the space
    // after the id, as for model.b.
    EXPECT_EQ(read_file(out / "res.list"),
              (out / "dict.a").string() + " dict.a first resource\n" + (out / "model.b").string() +
                  " model.b \n" + (out / "table.c").string() + " table.c x y z\n");

    const fs::path again = dir / "again.res";
    ASSERT_TRUE(resource_packer::pack("demo pack", "memo text", (out / "res.list").string(),
                                      again.string()));
    // Byte equality holds because res.list keeps the order, ids and memos, and the name and memo
    // are passed in again by hand.
    EXPECT_EQ(read_file(again), read_file(pkg));

    // Extracting into an existing folder overwrites the files.
    write_file(out / "dict.a", "changed");
    ASSERT_TRUE(resource_packer::extract(pkg.string(), out.string()));
    EXPECT_EQ(read_file(out / "dict.a"), three_records()[0].data);
}

TEST_F(ResourcePackerTest, ExtractRefusesIdsLeavingTheFolder) {
    // Besides paths that leave the folder, these ids include res.list, which would collide with
    // the list extract writes, and ids with a space or newline, which would break the list into
    // wrong words or lines.
    const std::vector<std::string> ids = {"../evil", "..",    "/tmp/yk_evil_abs", "sub/evil",
                                          "a\\evil", "c:evil", "res.list",        "a b",
                                          "new\nline", "."};
    // The output folder is nested one level down so that "../evil" would land in box, inside the
    // test's own directory, where it can be looked for.
    const fs::path out = dir / "box" / "out";
    fs::create_directories(dir / "box");
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        const fs::path pkg = dir / "evil.res";
        // An acceptable record comes first, so the refusal does not depend on the bad id being the
        // first one met.
        write_file(pkg, craft("n", "", {{"good", "", "ok"}, {id, "", "payload"}}));
        log_capture log;
        EXPECT_FALSE(resource_packer::extract(pkg.string(), out.string()));
        EXPECT_TRUE(log.contains("extract failed,resource id")) << log.all();
        EXPECT_FALSE(fs::exists(dir / "box" / "evil"));
        EXPECT_FALSE(fs::exists("/tmp/yk_evil_abs"));
        EXPECT_FALSE(fs::exists(out / "sub"));
        // The reader itself has no objection to such ids.
        resource_packer p;
        ASSERT_TRUE(p.load_packer(pkg.string()));
        expect_resource(p, {id, "", "payload"});
    }
}

TEST_F(ResourcePackerTest, ExtractKeepsTheListOneLinePerResource) {
    const fs::path pkg = dir / "memo.res";
    // Kept as it is, the newline would start a second list line, "lines /etc/passwd  x", which a
    // later pack would take as a path and an id. Extraction turns each run of white space in the
    // memo into one space.
    write_file(pkg, craft("n", "", {{"r", "two\nlines /etc/passwd  x", "d"}}));
    const fs::path out = dir / "out";
    ASSERT_TRUE(resource_packer::extract(pkg.string(), out.string()));
    EXPECT_EQ(read_file(out / "res.list"), (out / "r").string() + " r two lines /etc/passwd x\n");
}

TEST_F(ResourcePackerTest, ExtractFailures) {
    const fs::path pkg = packed();
    write_file(dir / "plainfile", "x");
    std::string damaged = read_file(pkg);
    // Offset 50 again: the header and two nine-byte fields. The loader opens such a package and
    // drops the bad record, but extract has to fail on it.
    patch32(damaged, 32 + 9 + 9, 0);  // first record's magic
    write_file(dir / "damaged.res", damaged);
    struct extract_case {
        const char* what;
        std::string pack, out;
        const char* message;
    };
    // Only the last folder of the output path is created, so a/b/c fails when a/b does not exist.
    // An existing file in the folder's place fails in the same way.
    const std::vector<extract_case> cases = {
        {"no package", "", (dir / "o1").string(), "invalid param inputed"},
        {"no folder", pkg.string(), "", "invalid param inputed"},
        {"missing package", (dir / "none.res").string(), (dir / "o2").string(),
         "Open pack file failed"},
        {"folder is a file", pkg.string(), (dir / "plainfile").string(),
         "Create Output Folder failed"},
        {"parent missing", pkg.string(), (dir / "a/b/c").string(), "Create Output Folder failed"},
        {"damaged record", (dir / "damaged.res").string(), (dir / "o3").string(),
         "read_pack_resource failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log_capture log;
        EXPECT_FALSE(resource_packer::extract(c.pack, c.out));
        EXPECT_TRUE(log.contains(c.message)) << log.all();
    }
}

TEST_F(ResourcePackerTest, ExtractDoesNotFollowPlantedLinks) {
    const fs::path pkg = packed();
    const fs::path out = dir / "out";
    fs::create_directories(out);
    write_file(dir / "victim", "keep");
    // The link has the name of the first resource, so writing through it would replace the
    // victim's content. The round trip test shows that an ordinary file of that name is
    // overwritten, so it is the link that makes this fail.
    fs::create_symlink(dir / "victim", out / "dict.a");
    EXPECT_FALSE(resource_packer::extract(pkg.string(), out.string()));
    EXPECT_EQ(read_file(dir / "victim"), "keep");
}

// ---- helpers of the tool side -------------------------------------------

TEST_F(ResourcePackerTest, CheckCreateDirAndReadResourceData) {
    // True means the directory exists afterwards, whether it was there before or has just been
    // made. Null, an empty path and an existing file all give false.
    EXPECT_FALSE(resource_packer::check_create_dir(nullptr));
    EXPECT_FALSE(resource_packer::check_create_dir(""));
    EXPECT_TRUE(resource_packer::check_create_dir(dir.c_str()));
    EXPECT_TRUE(resource_packer::check_create_dir((dir / "new").c_str()));
    EXPECT_TRUE(fs::is_directory(dir / "new"));
    write_file(dir / "file", binary_blob());
    EXPECT_FALSE(resource_packer::check_create_dir((dir / "file").c_str()));

    std::string data = "stale";
    EXPECT_TRUE(resource_packer::read_resource_data((dir / "file").string(), data));
    EXPECT_EQ(data, binary_blob());
    write_file(dir / "empty", "");
    // An empty file counts as success and clears data, which still holds the blob from the read
    // before; a missing file and a directory give false.
    EXPECT_TRUE(resource_packer::read_resource_data((dir / "empty").string(), data));
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(resource_packer::read_resource_data((dir / "missing").string(), data));
    EXPECT_FALSE(resource_packer::read_resource_data((dir / "new").string(), data));
}

}  // namespace
