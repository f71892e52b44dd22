/*
 * Checks that the English segmenter keeps the words of a line that are in its word list and drops
 * the rest. The list is loaded by init(), which has to succeed before process_line() may be used;
 * the fixture writes a small list with stray blanks and an empty line for it.
 */
#include "networks/text_to_grammar/eng_seg.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/networks/text_to_grammar/grammar_kit.h"

namespace {

class EngSegTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list = (dir.path() / "words.txt").string();
    yk_test::write_file(list, "  hello\t\n\nworld\n");
  }
  grammar_kit::ScratchDir dir;
  std::string list;
};

TEST_F(EngSegTest, KeepsListedWords) {
  EngSeg seg;
  ASSERT_EQ(seg.init(list, "null"), 0);
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"hello  world my", "hello world"},
      {"my cat", ""},
      {"  world\thello ", ""},  // a tab does not split: "world\thello" is not a word
      {"hello", "hello"},            // '  hello\t' was stored trimmed
  };
  for (const auto& c : cases) {
    // Preset so that a call which keeps no word must be seen to clear the old content; an empty
    // input line, tested below, leaves it alone.
    std::string out = "stale";
    EXPECT_EQ(seg.process_line(c.in, out), 0) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
  std::string out = "kept";
  EXPECT_EQ(seg.process_line("", out), 0);
  EXPECT_EQ(out, "kept");
}

TEST_F(EngSegTest, Failures) {
  EngSeg seg;
  std::string out;
  const struct {
    std::string path;
    const char* message;
  } cases[] = {
      {"", "Dict path can not be empty string"},
      {(dir.path() / "missing.txt").string(), "File can not be opened : "},
  };
  for (const auto& c : cases) {
    // Covers both calls, since a failed init() and the use that follows it each print their own
    // message.
    testing::internal::CaptureStderr();
    EXPECT_EQ(seg.init(c.path, "null"), -1);
    EXPECT_EQ(seg.process_line("hello", out), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_NE(err.find("Segmentation is not initialized"), std::string::npos) << err;
  }
  // Loads a good list first, so the next failure shows that the old words are not kept in use.
  ASSERT_EQ(seg.init(list, "null"), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(seg.init((dir.path() / "missing.txt").string(), "null"), -1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(seg.process_line("hello", out), -1) << "a failed second init leaves it uninitialised";
}

}  // namespace
