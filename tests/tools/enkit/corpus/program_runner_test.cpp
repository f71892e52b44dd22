/*
 * Checks that a child program gets its arguments unchanged, that its exit status comes back, with
 * -1 for a failed start or an empty argument list, and that lookup gives an absolute path or an
 * empty string.
 */
#include "program_runner.h"

#include <gtest/gtest.h>

#include "../../../support/files.h"

namespace {

TEST(ProgramRunner, PassesArgumentsVerbatimWithoutAShell) {
    const std::string printf_path = enkit::find_program("printf");
    ASSERT_FALSE(printf_path.empty());
    const std::string out = (yk_test::scratch_dir("enkit_runner") / "out.txt").string();
    // printf reuses its format for extra arguments, so text split at its blanks would come out as
    // "a|b;|" and so on instead of whole with one closing bar.
    const std::string text = "a  b; $(echo no) `echo no` 'q' \"r\" > x";
    std::string error;
    ASSERT_EQ(enkit::run_program({printf_path, "%s|", text}, out, "", error), 0) << error;
    EXPECT_EQ(yk_test::read_file(out), text + "|");
}

TEST(ProgramRunner, ReportsExitStatusAndStartFailure) {
    std::string error;
    EXPECT_EQ(enkit::run_program({enkit::find_program("false")}, "", "", error), 1);
    EXPECT_EQ(enkit::run_program({"/nonexistent/enkit_program"}, "", "", error), -1);
    EXPECT_NE(error.find("cannot start /nonexistent/enkit_program"), std::string::npos) << error;
    EXPECT_EQ(enkit::run_program({}, "", "", error), -1);
}

TEST(ProgramRunner, FindsProgramsOnPathOnly) {
    EXPECT_EQ(enkit::find_program("enkit_no_such_program"), "");
    EXPECT_EQ(enkit::find_program(""), "");
    const std::string sh = enkit::find_program("sh");
    ASSERT_FALSE(sh.empty());
    EXPECT_EQ(sh[0], '/');
    EXPECT_EQ(enkit::find_program(sh), sh);
    EXPECT_EQ(enkit::find_program("/nonexistent/sh"), "");
}

}  // namespace
