/*
 * Checks the in-memory text buffer against exact strings and return codes. printf and write append
 * at the end while getline reads from a position of its own, so text added after a read is still
 * reached by later reads. clear and swap empty the buffer, and clear is also shown to move the
 * read position back to the start.
 */
#include "networks/text_to_grammar/mem_file.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(MemFile, GetlineSplitsAtLineFeeds) {
  struct Case {
    std::string text;
    std::vector<std::pair<int, std::string>> reads;  // result and line, until 0
  };
  const Case cases[] = {
      {"x\n\ny", {{1, "x"}, {1, ""}, {1, "y"}, {0, ""}}},
      {"", {{0, ""}}},
      {"abc\n", {{3, "abc"}, {0, ""}}},
      {"ab\r\n\n\n", {{3, "ab\r"}, {1, ""}, {1, ""}, {0, ""}}},
      {"no feed", {{1, "no feed"}, {0, ""}}},
  };
  for (const Case& c : cases) {
    DX_SR::MemFile file(c.text);
    // The old content shows that getline empties the string even when it returns 0.
    std::string line = "stale";
    for (const auto& [result, expected] : c.reads) {
      EXPECT_EQ(file.getline(line), result) << '"' << c.text << '"';
      EXPECT_EQ(line, expected) << '"' << c.text << '"';
    }
  }
}

TEST(MemFile, PrintfAppendsTextsOfAnyLength) {
  DX_SR::MemFile file;
  EXPECT_EQ(file.printf("%d %s|", 12, "ab"), 0);
  for (std::size_t n : {4095u, 4096u, 100000u}) {
    const std::string long_text(n, 'q');
    EXPECT_EQ(file.printf("<%s>", long_text.c_str()), 0);
    const std::string expected = "12 ab|<" + long_text + ">";
    ASSERT_EQ(file.data(), expected) << n;
    file.clear();
    file.printf("%d %s|", 12, "ab");
  }
}

TEST(MemFile, PrintfReportsAFormattingErrorAndAppendsNothing) {
  DX_SR::MemFile file;
  file.printf("kept");
  // A wide character beyond Unicode cannot be converted in any locale.
  const wchar_t bad[] = {static_cast<wchar_t>(0x110000), 0};
  EXPECT_EQ(file.printf("%ls", bad), -1);
  const std::string long_prefix(5000, 'p');
  // The failure comes after 5000 good characters, and none of them may stay in the buffer.
  EXPECT_EQ(file.printf("%s%ls", long_prefix.c_str(), bad), -1);
  EXPECT_STREQ(file.c_str(), "kept");
}

TEST(MemFile, WriteClearAndSwap) {
  DX_SR::MemFile file("ab\ncd");
  std::string line;
  file.getline(line);
  EXPECT_EQ(file.write("\0z", 2), 0);
  EXPECT_EQ(file.data(), std::string("ab\ncd\0z", 7));
  EXPECT_EQ(file.getline(line), 1);  // a last line without a line feed
  EXPECT_EQ(line, std::string("cd\0z", 4));

  std::string out = "old";
  file.swap(out);
  // The caller's "old" is dropped, not exchanged: the buffer is empty afterwards.
  EXPECT_EQ(out, std::string("ab\ncd\0z", 7));
  EXPECT_EQ(file.data(), "");

  DX_SR::MemFile other("x\ny");
  other.getline(line);
  EXPECT_EQ(other.clear(), 0);
  other.printf("z");
  EXPECT_EQ(other.getline(line), 1);  // the read position went back to 0
  EXPECT_EQ(line, "z");
}

}  // namespace
