/*
 * Segments GBK lines with a word list read from a file, and checks which words come out, joined by
 * single blanks. Text is written here in UTF-8 and changed to GBK before it reaches the segmenter.
 * init must succeed before process_line, and a word the list does not hold is left out of the
 * result, with a message on stderr.
 */
#include "networks/text_to_grammar/scws_seg.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/networks/segmenter/segmenter_test_kit.h"
#include "tests/networks/text_to_grammar/gbk_kit.h"

namespace {

using gbk_kit::gbk;
using gbk_kit::utf8;

class ScwsSegTest : public ::testing::Test {
 protected:
  seg_test::scoped_tmpdir tmp;
  // The bytes are written as given, so callers pass text that is already GBK.
  std::string write(const std::string& name, const std::string& gbk_text) {
    const std::string path = (tmp.dir() / name).string();
    yk_test::write_file(path, gbk_text);
    return path;
  }
};

TEST_F(ScwsSegTest, KeepsListedWords) {
  // Blanks and a tab around a listed word do not hide it, as the second case shows with its last
  // word.
  const std::string dict = write("words.txt", gbk("中国\n中国人\n我们\n  人民\t\n"));
  ScwsSeg seg;
  ASSERT_EQ(seg.init(dict, "abc"), 0);
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"我们中国人", "我们 中国人"},
      {"中国人民", "中国 人民"},
  };
  for (const auto& c : cases) {
    std::string out;
    testing::internal::CaptureStderr();
    EXPECT_EQ(seg.process_line(gbk(c.in), out), 0) << c.in;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, gbk(c.out)) << c.in << " gave " << utf8(out);
  }
}

TEST_F(ScwsSegTest, WordWithAFrequencyColumnIsNotListed) {
  // The line with extra columns does not list its word, so that word is missing from the output
  // while the plain entry before it still works.
  const std::string dict = write("words.txt", gbk("我们\n国人 1 1 n\n"));
  ScwsSeg seg;
  ASSERT_EQ(seg.init(dict, "abc"), 0);
  std::string out;
  testing::internal::CaptureStderr();
  EXPECT_EQ(seg.process_line(gbk("我们国人"), out), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, gbk("我们"));
  EXPECT_NE(err.find("[INFO ] scws_seg.cpp:"), std::string::npos) << err;
  EXPECT_NE(err.find("Word '" + gbk("国人") + "' not in dict"), std::string::npos) << utf8(err);
}

TEST_F(ScwsSegTest, MissingDictionaryFailsInit) {
  ScwsSeg seg;
  std::string out;
  testing::internal::CaptureStderr();
  EXPECT_EQ(seg.init((tmp.dir() / "missing.txt").string(), "abc"), -1);
  EXPECT_EQ(seg.process_line(gbk("我们"), out), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Can not set scws dict"), std::string::npos) << err;
  EXPECT_NE(err.find("Segmentation is not initialized"), std::string::npos) << err;
}

TEST_F(ScwsSegTest, SecondInitStartsAfresh) {
  ScwsSeg seg;
  ASSERT_EQ(seg.init(write("a.txt", gbk("我们\n")), "abc"), 0);
  ASSERT_EQ(seg.init(write("b.txt", gbk("中国\n")), "abc"), 0);
  std::string out;
  testing::internal::CaptureStderr();
  EXPECT_EQ(seg.process_line(gbk("我们中国"), out), 0);
  testing::internal::GetCapturedStderr();
  // The first list's word is dropped, so the second init replaced the list instead of adding to
  // it.
  EXPECT_EQ(out, gbk("中国"));
}

}  // namespace
