#include "teacher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/debian_data.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using enkit_train::Teacher;
using enkit_train::TeacherPhone;

class TeacherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("enkit_teacher_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

std::array<int32_t, 3> states(const TeacherPhone* p) { return p ? p->senones : std::array<int32_t, 3>{-1, -1, -1}; }

// Lines checked by hand in the text form of the installed en-us mdef
// (pocketsphinx_mdef_convert -text), and the raw counts of its third matrix.
TEST_F(TeacherTest, ReadsTheInstalledTeacher) {
  const std::string model = yk_test::pocketsphinx_en_us("en-us");
  ASSERT_TRUE(yk_test::debian_data_present(model + "/mdef"));
  Teacher t;
  std::string error;
  ASSERT_EQ(enkit_train::load_teacher("pocketsphinx_mdef_convert", model, dir.string(), t, error), 0) << error;
  EXPECT_EQ(t.n_senones, 5126);
  EXPECT_EQ(t.phones.size(), 40u);  // 39 phones and SIL; +NSN+ and +SPN+ left out
  EXPECT_EQ(t.phones.front(), "aa");
  EXPECT_NE(std::find(t.phones.begin(), t.phones.end(), "sil"), t.phones.end());
  EXPECT_TRUE(fs::is_empty(dir));  // the converted text is removed

  // "AA - - - n/a 2 6 7 8 N", "SIL - - - filler 32 96 97 98 N"
  EXPECT_EQ(t.base.at("aa").senones, (std::array<int32_t, 3>{6, 7, 8}));
  EXPECT_EQ(t.base.at("aa").tmat, 2);
  EXPECT_EQ(t.base.at("sil").senones, (std::array<int32_t, 3>{96, 97, 98}));
  // "T S AH b 4326 4438 4442", "e 4330 4436 4462", "i 4324 4436 4440", "s 4326 4436 4442":
  // the word-internal variant wins.
  EXPECT_EQ(states(t.lookup("s", "t", "ah")), (std::array<int32_t, 3>{4324, 4436, 4440}));
  // "AA AA AH b 162 166 210", "s 158 165 210" (no word-internal one): the first wins.
  EXPECT_EQ(states(t.lookup("aa", "aa", "ah")), (std::array<int32_t, 3>{162, 166, 210}));
  // Silence as a context: "T SIL AA b 4321 4414 4499".
  EXPECT_EQ(states(t.lookup("sil", "t", "aa")), (std::array<int32_t, 3>{4321, 4414, 4499}));
  EXPECT_EQ(states(t.lookup("", "t", "aa")), (std::array<int32_t, 3>{4321, 4414, 4499}));
  // "NG ZH OY" is not in the mdef: the base phone's states.
  EXPECT_EQ(states(t.lookup("zh", "ng", "oy")), t.base.at("ng").senones);
  EXPECT_EQ(t.lookup("sil", "xx", "aa"), nullptr);
  EXPECT_EQ(t.triphones.count("s-t+ah"), 1u);
  // Back-off: a tied state of T goes to T's CI state at the same position ("T - - - 99 100 101").
  EXPECT_EQ(t.backoff[4324], 99);
  EXPECT_EQ(t.backoff[4436], 100);
  EXPECT_EQ(t.backoff[4440], 101);
  EXPECT_EQ(t.backoff[7], 7);
  EXPECT_EQ(t.backoff[0], -1);  // +NSN+

  // Matrix 2 holds counts; rows 854018.875 422262 0 0 | 0 1664729 422262 0 | 0 0 875455.625 422262.
  ASSERT_EQ(t.tmats.size(), 42u);
  const auto& m = t.tmats[2];
  EXPECT_NEAR(m[0], 854018.875 / (854018.875 + 422262), 1e-6);
  EXPECT_NEAR(m[1], 422262 / (854018.875 + 422262), 1e-6);
  EXPECT_FLOAT_EQ(m[2], 0.0f);
  EXPECT_NEAR(m[5], 1664729.0 / (1664729 + 422262), 1e-6);
  EXPECT_NEAR(m[10], 875455.625 / (875455.625 + 422262), 1e-6);
  EXPECT_NEAR(m[11], 422262 / (875455.625 + 422262), 1e-6);
}

// A small text mdef and a matrix file: "s3" header, byte-order mark, 1 x 3 x 4 counts.
std::string tmat_file(float a, float b1) {
  std::string b = "s3\nversion 1.0\nendhdr\n";
  const uint32_t mark = 0x11223344;
  const int32_t head[4] = {1, 3, 4, 12};
  const float v[12] = {a, b1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1};
  b.append(reinterpret_cast<const char*>(&mark), 4);
  b.append(reinterpret_cast<const char*>(head), 16);
  b.append(reinterpret_cast<const char*>(v), 48);
  return b;
}

TEST_F(TeacherTest, RejectsBrokenDefinitions) {
  const std::string head = "0.3\n2 n_base\n1 n_tri\n9 n_state_map\n6 n_tied_state\n6 n_tied_ci_state\n2 n_tied_tmat\n";
  const std::string good_lines = "AA - - - n/a 0 0 1 2 N\nSIL - - - filler 0 3 4 5 N\nAA SIL SIL s n/a 0 0 1 2 N\n";
  struct Case {
    const char* name;
    std::string mdef;
    float stay, next;  // row 0 of the matrix
    std::string message;  // "" = accepted
  };
  const Case cases[] = {
      {"good", head + good_lines, 1, 1, ""},
      {"senone out of range", head + "AA - - - n/a 0 0 1 9 N\nSIL - - - filler 0 3 4 5 N\nAA SIL SIL s n/a 0 0 1 2 N\n", 1, 1,
       "names a missing tied state"},
      {"matrix out of range", head + "AA - - - n/a 3 0 1 2 N\nSIL - - - filler 0 3 4 5 N\nAA SIL SIL s n/a 0 0 1 2 N\n", 1, 1,
       "does not fit the transition matrices"},
      {"no silence",
       "0.3\n2 n_base\n1 n_tri\n6 n_tied_state\nAA - - - n/a 0 0 1 2 N\nB - - - n/a 0 3 4 5 N\nAA B B s n/a 0 0 1 2 N\n", 1, 1,
       "no SIL phone"},
      {"empty matrix row", head + good_lines, 0, 0, "has an empty row"},
  };
  for (const Case& c : cases) {
    yk_test::write_file(dir / "mdef.txt", c.mdef);
    yk_test::write_file(dir / "tmat", tmat_file(c.stay, c.next));
    Teacher t;
    std::string error;
    const int rc = enkit_train::read_teacher((dir / "mdef.txt").string(), (dir / "tmat").string(), t, error);
    if (c.message.empty()) {
      EXPECT_EQ(rc, 0) << c.name << ": " << error;
      EXPECT_EQ(states(t.lookup("sil", "aa", "sil")), (std::array<int32_t, 3>{0, 1, 2})) << c.name;
    } else {
      EXPECT_EQ(rc, -1) << c.name;
      EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
  }
}

TEST_F(TeacherTest, MissingConverterOrModelIsNamed) {
  Teacher t;
  std::string error;
  EXPECT_EQ(enkit_train::load_teacher("pocketsphinx_mdef_convert", (dir / "none").string(), dir.string(), t, error), -1);
  EXPECT_NE(error.find("pocketsphinx-en-us"), std::string::npos) << error;
  const std::string model = yk_test::pocketsphinx_en_us("en-us");
  EXPECT_EQ(enkit_train::load_teacher((dir / "no_such_program").string(), model, dir.string(), t, error), -1);
  EXPECT_NE(error.find("install pocketsphinx"), std::string::npos) << error;
}

}  // namespace
