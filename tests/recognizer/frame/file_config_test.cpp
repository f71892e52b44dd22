/*
 * Checks how qbl::CFileConfig reads configuration text and answers look-ups. Each test writes
 * small files into a directory of its own, loads one with Init, then compares the values found or
 * the message of the exception thrown. A key is the section path and the name joined by
 * backslashes; a pair outside any section has an empty path, so its key starts with a backslash.
 * The later tests cover includes, the look-up functions and the limits on what a load may read.
 */
#include "recognizer/frame/file_config.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// There is no TearDown: the files stay on disk after a run and are removed when the same test
// starts again.
class FileConfigTest : public testing::Test {
 protected:
  void SetUp() override {
    // The directory carries the running test's name, so tests of this fixture do not see each
    // other's files.
    dir_ = fs::path(YK_TEST_BINARY_DIR) / "file_config_test" /
           testing::UnitTest::GetInstance()->current_test_info()->name();
    // Leftovers must go first: mkfifo fails when the pipe of an earlier run still exists, and a
    // stale file could satisfy a test that needs it missing.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  std::string write(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    // A name may hold a subdirectory, as "conf/sr.conf" does, and ofstream does not create
    // directories.
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the path is returned. Binary mode keeps the "\r\n" of the CRLF case as written.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  fs::path dir_;
};

struct LoadCase {
  const char* label;
  const char* text;
  std::vector<std::pair<const char*, const char*>> values;  // full key -> value
  // Compared as a prefix. When it is set, the row's values are not looked at.
  const char* error;                                        // expected message, or null
};

TEST_F(FileConfigTest, TableOfFiles) {
  const LoadCase cases[] = {
      {"comment after value", "key = value # note\n", {{"\\key", "value"}}, nullptr},
      {"double equals", "mode==fast\n", {{"\\mode", "fast"}}, nullptr},
      {"blank separated value", "name  first second\n", {{"\\name", "first second"}}, nullptr},
      {"escaped hash", "ratio = 3\\#4\n", {{"\\ratio", "3#4"}}, nullptr},
      {"escaped backslash", "dir = a\\\\b\n", {{"\\dir", "a\\b"}}, nullptr},
      {"escapes replaced kind by kind", "dir = root\\\\new\n", {{"\\dir", "root\\\n" "ew"}}, nullptr},
      {"escaped trailing tab trimmed", "v = x\\t\n", {{"\\v", "x"}}, nullptr},
      {"tab escape inside", "v = x\\ty\n", {{"\\v", "x\ty"}}, nullptr},
      {"single key", "flag\n", {{"\\flag", ""}}, nullptr},
      {"crlf and indentation", "  <A>\r\n\tk\tv v \r\n</A>\r\n", {{"A\\k", "v v"}}, nullptr},
      {"nested sections",
       "<DX_SR>\n<Models>\n<m1>\nhmm_file = m1.bin\n</m1>\n</Models>\nx=1\n</DX_SR>\n",
       {{"DX_SR\\Models\\m1\\hmm_file", "m1.bin"}, {"DX_SR\\x", "1"}},
       nullptr},
      {"top-level pairs around a section",
       "a = 1\n<S>\nb = 2\n</S>\nc = 3\n",
       {{"\\a", "1"}, {"S\\b", "2"}, {"\\c", "3"}},
       nullptr},
      {"later value wins", "k = 1\nk = 2\n", {{"\\k", "2"}}, nullptr},
      {"last line without newline", "<S>\nk = v\n</S>", {{"S\\k", "v"}}, nullptr},
      {"whole-line comment", "# k = v\nk2 = w\n", {{"\\k2", "w"}}, nullptr},
      {"missing name", "=x\n", {}, "CFileConfig::Load:can not find name: =x"},
      {"mismatched close", "<a>\n</b>\n", {}, "CFileConfig::Load: path not match: b"},
      {"close without open", "</b>\n", {}, "CFileConfig::Load: path not match: b"},
      {"unterminated tag", "<a\n", {}, "CFileConfig::Load: invalid:<a"},
      {"open at end", "<a>\nk = v\n", {}, "CFileConfig::Load: path havenot over"},
      {"include without name", "#include \"\"\n", {}, "CFileConfig::Load: include filename is null"},
      {"include of a missing file", "#include \"nothere.conf\"\n", {}, "CFileConfig::Load: can not open "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = write("sr.conf", c.text);
    // A new object for each row, so that no value of an earlier row can answer a later look-up.
    qbl::CFileConfig config;
    if (c.error != nullptr) {
      try {
        config.Init(path);
        ADD_FAILURE() << "loaded";
      } catch (const qbl::conf_load_error& e) {
        // rfind with position 0 can match only at the start, which makes this a prefix test. The
        // row for a missing include relies on it, since the rest of that message is not spelled
        // out in the table.
        EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
      }
      continue;
    }
    ASSERT_NO_THROW(config.Init(path));
    // operator[] throws for an absent key, so the "single key" row proves that "flag" exists with
    // an empty value.
    for (const auto& [key, value] : c.values) EXPECT_EQ(config[key], value) << key;
  }
}

TEST_F(FileConfigTest, IncludesResolveAgainstTheMainFile) {
  // The missing never.conf is named inside an included file and the load still succeeds, whereas a
  // missing include in the main file is an error: includes are not followed a second level down.
  write("conf/base.conf", "<DX_SR>\nbeam = 100\nonly_base = b\n</DX_SR>\n#include \"never.conf\"\n");
  const std::string main = write("conf/sr.conf",
                                 "#INCLUDE \"base.conf\"\n<DX_SR>\nbeam = 200\n</DX_SR>\n");
  // The working directory is not the configuration's; the include must still be found.
  ASSERT_NE(fs::current_path(), dir_ / "conf");
  qbl::CFileConfig config;
  ASSERT_NO_THROW(config.Init(main));
  EXPECT_EQ(config["DX_SR\\beam"], "200");
  EXPECT_EQ(config["DX_SR\\only_base"], "b");
  // GetDomains returns the section's lines in load order and keeps both "beam" entries, although
  // the look-up above gives only the later value, 200.
  const qbl::string_list& entries = config.GetDomains("DX_SR");
  EXPECT_EQ(std::vector<std::string>(entries.begin(), entries.end()),
            (std::vector<std::string>{"beam = 100", "only_base = b", "beam = 200"}));
}

TEST_F(FileConfigTest, LookUps) {
  const std::string path = write("sr.conf",
                                 "<DX_SR>\n<Extractor>\n<fe2>\nk = 1\n</fe2>\n<fe1>\nk = 2\n</fe1>\n</Extractor>\n"
                                 "<Models>\n<m1>\nhmm_file = m.bin\nempty\n</m1>\n</Models>\n</DX_SR>\n");
  qbl::CFileConfig config;
  config.Init(path);
  const std::string def = "default";
  // The addresses are compared: on a miss getvalue returns the caller's own default by reference,
  // so that string must outlive any reference kept to it.
  EXPECT_EQ(&config.getvalue("DX_SR\\Models\\m1\\missing", def), &def);
  EXPECT_EQ(&config.getvalue("", def), &def);
  // A name without a value counts as found, so the default is not used.
  EXPECT_EQ(config.getvalue("DX_SR\\Models\\m1\\empty", def), "");
  EXPECT_EQ(config.getvalue("DX_SR\\Models\\m1\\hmm_file", def), "m.bin");
  try {
    config["DX_SR\\Models\\m1\\missing"];
    ADD_FAILURE();
  } catch (const qbl::conf_not_find& e) {
    EXPECT_STREQ(e.what(), "CFileConfig::[DX_SR\\Models\\m1\\missing] is not find");
  }
  EXPECT_THROW(config[""], qbl::conf_not_find);
  // Subsections come in file order, fe2 before fe1, not sorted.
  const qbl::string_list& subs = config.GetSubPath("DX_SR\\Extractor");
  EXPECT_EQ(std::vector<std::string>(subs.begin(), subs.end()), (std::vector<std::string>{"fe2", "fe1"}));
  EXPECT_EQ(config.GetSubPath("").front(), "DX_SR");
  EXPECT_TRUE(config.GetSubPath("nowhere").empty());
  EXPECT_EQ(config.GetPairs("DX_SR\\Extractor\\fe1").at("k"), "2");
  EXPECT_TRUE(config.GetPairs("nowhere").empty());
}

TEST_F(FileConfigTest, LoadErrors) {
  qbl::CFileConfig config;
  // Load without an Init before it must throw, not pass as an empty configuration.
  EXPECT_THROW(config.Load(), qbl::conf_load_error);
  try {
    config.Init((dir_ / "absent.conf").string());
    ADD_FAILURE();
  } catch (const qbl::conf_load_error& e) {
    EXPECT_EQ(std::string(e.what()), "CFileConfig::Load: can not open " + (dir_ / "absent.conf").string());
  }
}

// The message of the conf_load_error that loading `main` raises, or "" when it loads.
std::string load_error(const std::string& main) {
  qbl::CFileConfig config;
  try {
    config.Init(main);
  } catch (const qbl::conf_load_error& e) {
    return e.what();
  }
  return "";
}

TEST_F(FileConfigTest, IncludesOnlyRegularFilesOfBoundedSize) {
  // An ordinary open for reading blocks on a pipe that has no writer, so a loader that did this
  // would hang the test, not fail it.
  const std::string fifo = (dir_ / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // 65537 characters, one more than a line may have.
  const std::string big_line(64 * 1024 + 1, 'x');
  // "k = " takes 4 characters and the value 65532, together 65536: the longest line accepted, with
  // the line end not counted.
  write("fits.conf", "k = " + std::string(64 * 1024 - 4, 'v') + "\n");
  write("long_line.conf", big_line + "\n");
  write("long_last_line.conf", "a = 1\n" + big_line);
  {
    // Eight blocks of 1048576 bytes and one line end make 8388609 bytes, one past 8 MiB. The
    // content is also a single overlong line, so the expected message shows that the size limit is
    // reported first.
    std::ofstream big(dir_ / "big.conf", std::ios::binary);
    const std::string block(1 << 20, '#');
    for (int i = 0; i < 8; ++i) big << block;
    big << '\n';
  }
  // 70 includes of a 1 MiB file pass the 64 MiB that one load may read.
  {
    std::ofstream mb(dir_ / "one_mb.conf", std::ios::binary);
    // 1023 characters and a line end, 1024 times, is exactly 1 MiB, with each line far below the
    // line limit.
    for (int i = 0; i < 1024; ++i) mb << std::string(1023, '#') << '\n';
  }
  std::string many;
  // The same file counts again at each include; each one is within the limit for a single file,
  // and only the sum is too large.
  for (int i = 0; i < 70; ++i) many += "#include \"one_mb.conf\"\n";
  const std::string prefix = "CFileConfig::Load: ";
  // An empty error means the text must load. Messages are compared whole here, paths included.
  const struct {
    const char* what;
    std::string main_text;
    std::string error;
  } cases[] = {
      {"a FIFO", "#include \"pipe\"\n", prefix + "not a regular file: " + fifo},
      {"a character device", "#include \"/dev/zero\"\n", prefix + "not a regular file: /dev/zero"},
      {"a directory", "#include \"/tmp\"\n", prefix + "not a regular file: /tmp"},
      {"a line of 64 KiB", "#include \"fits.conf\"\n", ""},
      {"a longer line", "#include \"long_line.conf\"\n",
       prefix + "line too long in " + (dir_ / "long_line.conf").string()},
      {"a longer last line without a line end", "#include \"long_last_line.conf\"\n",
       prefix + "line too long in " + (dir_ / "long_last_line.conf").string()},
      {"a file past 8 MiB", "#include \"big.conf\"\n", prefix + "file too large: " + (dir_ / "big.conf").string()},
      {"includes past 64 MiB", many, prefix + "configuration too large at " + (dir_ / "one_mb.conf").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(load_error(write("main.conf", c.main_text)), c.error);
  }
  // The main file itself is held to the same rules.
  EXPECT_EQ(load_error(fifo), prefix + "not a regular file: " + fifo);
  EXPECT_EQ(load_error("/dev/zero"), prefix + "not a regular file: /dev/zero");
  EXPECT_EQ(load_error((dir_ / "missing.conf").string()), prefix + "can not open " + (dir_ / "missing.conf").string());
}

}  // namespace
