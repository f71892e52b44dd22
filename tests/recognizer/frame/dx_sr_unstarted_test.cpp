// The entry functions before any engine start succeeded (a program of its own: a
// successful start cannot be undone).
#include "recognizer/frame/dx_sr.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/decoder_kit.h"

namespace {

// With no engine running, the functions that return a number answer 13 and those that return a
// handle answer null. The sentinels "untouched", -5 and -6 show that a refused call leaves its
// output arguments as they were. TSUnInit is called here with nothing to undo, and the query after
// it must still answer 13.
TEST(DxSrUnstarted, CallsThatNeedAnEngine) {
  std::string out = "untouched";
  EXPECT_EQ(TSGetMagData(out, "am"), 13);
  EXPECT_EQ(out, "untouched");
  EXPECT_EQ(TSUpdateMagData("x", "am"), 13);
  EXPECT_EQ(TSGetHandle("fe", "am", "dec", "Gram", -1, false), nullptr);
  int in = -5, size = -6;
  EXPECT_EQ(TSGetFeatHandle("FeatFile", in, size), nullptr);
  EXPECT_EQ(in, -5);
  EXPECT_EQ(size, -6);
  TSUnInit();
  EXPECT_EQ(TSGetMagData(out, "am"), 13);
}

// A failed start returns 11 and writes two lines, the factory's and then the entry function's,
// both ending in the same reason. They are compared whole, so wording and order both count.
TEST(DxSrUnstarted, MissingConfigurationFailsTheStart) {
  yk_test::TempDir dir;
  const std::string d = dir.path().string();
  testing::internal::CaptureStderr();
  EXPECT_EQ(TSInit(d.c_str(), "sr.conf", 0), 11);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "./inc/ChannelFactory:50:CFileConfig::Load: can not open " + d + "/sr.conf\n"
            "src/DX_SR:29:TSInit error:CFileConfig::Load: can not open " + d + "/sr.conf\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(TSInitFeatExtra(d.c_str(), "sr.conf"), 11);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "./inc/FeatFactory:39:CFileConfig::Load: can not open " + d + "/sr.conf\n"
            "src/DX_SR:40:TSInit error:CFileConfig::Load: can not open " + d + "/sr.conf\n");
  testing::internal::CaptureStderr();
  // For a null directory only the return code is checked; the captured text is dropped.
  EXPECT_EQ(TSInit(nullptr, "sr.conf", 0), 11);
  testing::internal::GetCapturedStderr();
  // Still no engine.
  EXPECT_EQ(TSGetHandle("fe", "am", "dec", "Gram", -1, false), nullptr);
  // The failed starts must leave the same state as no start at all.
  std::string out;
  EXPECT_EQ(TSGetMagData(out, "am"), 13);
}

}  // namespace
