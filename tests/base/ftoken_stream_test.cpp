/*
 * Exercises a reader that splits a stdio stream into tokens separated by white space or null
 * bytes. In line mode next_line brings in a line and next() returns null at its end; otherwise
 * next() runs on across line breaks to the end of the stream. A FILE handed in remains the
 * caller's to close, so the tests let the reader go of it first, while a file opened by path
 * belongs to the reader. Failed opens are observed through the logger.
 */
#include "base/ftoken_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/logger.h"
#include "tests/support/debian_data.h"

namespace {

using base_tools::str_util::ftoken_stream;
using strings = std::vector<std::string>;

// An in-memory stream over `text` (fmemopen keeps a pointer: the string must outlive it).
FILE* memory_file(const std::string& text) {
    // The cast only satisfies the signature: mode "rb" does not write to the string.
    return fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
}

// The null that stops the loop means the end of the line in line mode and the end of the stream
// otherwise, so one helper serves both modes.
strings tokens_of_line(ftoken_stream& s) {
    strings out;
    for (const char* t; (t = s.next()) != nullptr;) out.push_back(t);
    return out;
}

TEST(FtokenStreamTest, LineMode) {
    const std::string text = "a b\n\nc\n";
    FILE* f = memory_file(text);
    ASSERT_NE(f, nullptr);
    ftoken_stream s(f, false);
    EXPECT_EQ(s.next(), nullptr);  // before the first next_line
    ASSERT_TRUE(s.next_line());
    EXPECT_EQ(tokens_of_line(s), (strings{"a", "b"}));
    ASSERT_TRUE(s.next_line());
    EXPECT_EQ(tokens_of_line(s), strings{});
    ASSERT_TRUE(s.next_line());
    EXPECT_EQ(tokens_of_line(s), strings{"c"});
    // The newline after "c" ends that line and does not start another, empty one.
    EXPECT_FALSE(s.next_line());
    EXPECT_TRUE(s.eof());
    // Ownership stays with the test: the reader lets go before fclose, so it is not left holding a
    // closed FILE.
    s.detach();
    std::fclose(f);
}

TEST(FtokenStreamTest, LineModeTable) {
    // A final newline makes no difference, as the first two rows show, yet a lone "\n" is one line
    // without tokens and an empty text is no line at all. The carriage return before a newline
    // counts as a separator and does not stick to "y".
    const struct {
        const char* text;
        std::vector<strings> lines;  // tokens of each line that next_line reaches
    } cases[] = {
        {"a b\n\nc\n", {{"a", "b"}, {}, {"c"}}},
        {"a b\n\nc", {{"a", "b"}, {}, {"c"}}},
        {" x \t y\r\n  z", {{"x", "y"}, {"z"}}},
        {"", {}},
        {"\n", {{}}},
        {"one", {{"one"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        // fmemopen refuses an empty buffer; tmpfile serves every case alike.
        FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        // Puts the position back to the start; C also requires a flush or a repositioning between
        // writing and reading the same stream.
        std::rewind(f);
        ftoken_stream s;
        ASSERT_TRUE(s.attach(f, false));
        std::vector<strings> lines;
        while (s.next_line()) lines.push_back(tokens_of_line(s));
        EXPECT_EQ(lines, c.lines);
        EXPECT_TRUE(s.eof());
        s.close();  // attached: not closed by the stream
        std::fclose(f);
    }
}

TEST(FtokenStreamTest, AcrossLinesWithPushBack) {
    const std::string text = "a b\n\nc\n";
    FILE* f = memory_file(text);
    ASSERT_NE(f, nullptr);
    ftoken_stream s(f);
    EXPECT_STREQ(s.next(), "a");
    std::string token;
    EXPECT_TRUE(s.next(token));
    EXPECT_EQ(token, "b");
    s.push("b");
    s.push("again");  // one slot: replaces the first push
    s.push(nullptr);  // ignored
    EXPECT_STREQ(s.next(), "again");
    // The pushed token went ahead of the stream without disturbing it: reading goes on after "b"
    // and passes over the empty line.
    EXPECT_STREQ(s.next(), "c");
    EXPECT_EQ(s.next(), nullptr);
    EXPECT_FALSE(s.next(token));
    // A failed read empties the caller's string, so the "b" stored earlier does not linger.
    EXPECT_EQ(token, "");
    EXPECT_TRUE(s.eof());
    s.detach();
    std::fclose(f);
}

TEST(FtokenStreamTest, LongTokensGrowTheBuffer) {
    const std::string big(5000, 'k');
    const std::string text = "x " + big + "\ty";
    FILE* f = memory_file(text);
    ASSERT_NE(f, nullptr);
    ftoken_stream s(f);
    EXPECT_STREQ(s.next(), "x");
    std::string token;
    EXPECT_TRUE(s.next(token));
    EXPECT_EQ(token, big);
    s.push(big.c_str());
    // The pushed copy comes back whole, and the stream then resumes at "y", the token it had not
    // yet given.
    EXPECT_EQ(std::string(s.next()), big);
    EXPECT_STREQ(s.next(), "y");
    EXPECT_EQ(s.next(), nullptr);
    s.detach();
    std::fclose(f);
}

TEST(FtokenStreamTest, NulBytesSeparateWithoutEmptyTokens) {
    // The length is passed because a string built from the bare literal would stop at the first
    // null. Two nulls and a blank lie between b and c and make a single gap.
    const std::string text("a\0b\0\0 c", 7);
    FILE* f = memory_file(text);
    ASSERT_NE(f, nullptr);
    ftoken_stream s(f);
    EXPECT_EQ(tokens_of_line(s), (strings{"a", "b", "c"}));
    s.detach();
    std::fclose(f);
}

TEST(FtokenStreamTest, OwnedFileOpenRewindAndErrors) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("yk_ftoken_stream_" + std::to_string(::getpid()) + ".txt");
    {
        // The inner block closes this stream, and so flushes the file, before the reader opens it.
        std::ofstream out(path, std::ios::binary);
        out << "first second\nthird\n";
    }
    ftoken_stream s(path.c_str(), false);
    ASSERT_TRUE(s.isopen());
    ASSERT_TRUE(s.next_line());
    EXPECT_STREQ(s.next(), "first");
    ASSERT_TRUE(s.next_line());  // skips "second"
    EXPECT_STREQ(s.next(), "third");
    // Back at the start the first line reads as it did, without a stale byte in front.
    ASSERT_TRUE(s.rewind());
    ASSERT_TRUE(s.next_line());
    EXPECT_EQ(tokens_of_line(s), (strings{"first", "second"}));
    EXPECT_TRUE(s.close());
    EXPECT_FALSE(s.isopen());
    // After close the object can still be called: reads report the end and rewind fails.
    EXPECT_TRUE(s.eof());
    EXPECT_EQ(s.next(), nullptr);
    EXPECT_FALSE(s.next_line());
    EXPECT_FALSE(s.rewind());

    // A second file after the first was read to its end starts afresh.
    ASSERT_TRUE(s.open(path.c_str(), true));
    EXPECT_EQ(tokens_of_line(s), (strings{"first", "second", "third"}));
    // No close comes between the two opens, so open itself must replace the file still held and
    // forget that it was at its end.
    ASSERT_TRUE(s.open(path.c_str(), true));
    EXPECT_STREQ(s.next(), "first");

    std::vector<std::string> errors;
    yk_corvath_logger::set_entry_observer([&errors](int level, const std::string& text) {
        if (level == 3) errors.push_back(text);
    });
    const std::string missing = (path.string() + ".missing");
    EXPECT_FALSE(s.open(missing.c_str()));
    // The observer refers to the local errors vector, so it is removed before that goes out of
    // scope.
    yk_corvath_logger::set_entry_observer({});
    // The file held before the failed open is let go too; the reader does not fall back to it.
    EXPECT_FALSE(s.isopen());
    EXPECT_EQ(errors, (strings{"file_tokenzer open file " + missing + " failed"}));
    std::filesystem::remove(path);
}

TEST(FtokenStreamTest, NoStream) {
    ftoken_stream s;
    EXPECT_FALSE(s.isopen());
    EXPECT_TRUE(s.eof());
    EXPECT_EQ(s.next(), nullptr);
    s.push("x");
    EXPECT_EQ(s.next(), nullptr);  // a token needs a stream
    EXPECT_FALSE(s.next_line());
    // With nothing to release, both calls still count as success.
    EXPECT_TRUE(s.detach());
    EXPECT_TRUE(s.close());
}

// A real dictionary nobody here wrote: line mode gives, line by line, what a plain
// stream extraction gives.
TEST(FtokenStreamTest, RealDictionaryMatchesStreamExtraction) {
    const std::string file = yk_test::pocketsphinx_testdata("turtle.dic");
    ASSERT_TRUE(yk_test::debian_data_present(file));
    const char* path = file.c_str();
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::vector<strings> expected;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        strings tokens;
        for (std::string w; words >> w;) tokens.push_back(w);
        // A blank line adds an empty list, matching a next_line that succeeds with no tokens to
        // give.
        expected.push_back(tokens);
    }
    // Guards against a nearly empty dictionary, with which the comparisons below would prove
    // little.
    ASSERT_GT(expected.size(), 100u);

    ftoken_stream lines(path, false);
    std::vector<strings> got;
    while (lines.next_line()) got.push_back(tokens_of_line(lines));
    EXPECT_EQ(got, expected);

    strings flat;
    // Joining the lines gives what the other mode must return in one run, since line breaks are
    // plain separators there.
    for (const strings& l : expected) flat.insert(flat.end(), l.begin(), l.end());
    ftoken_stream across(path, true);
    EXPECT_EQ(tokens_of_line(across), flat);
}

}  // namespace
