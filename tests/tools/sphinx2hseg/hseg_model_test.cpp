// The an4 continuous model of the CMU Sphinx test data as an aligner HMM set.
#include "hseg_model.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "tests/support/command_output.h"
#include "tests/support/debian_data.h"
#include "tests/support/log_capture.h"

namespace {

const std::string kModelDir = yk_test::pocketsphinx_testdata("an4_ci_cont");

TEST(Sphinx2Hseg, ConvertsAn4IntoFiveStatePhonesThatBothFormsReadBack) {
    ASSERT_TRUE(yk_test::debian_data_present(kModelDir));
    HmmModelSet set;
    std::string error;
    ASSERT_EQ(sphinx2hseg::convert_model_dir(kModelDir, {}, set, error), 0) << error;
    EXPECT_EQ(set.GetHmmModelNum(), 34u);
    EXPECT_EQ(set.GetFeatDim(), 39);
    // The silence phone is renamed to lower case and lookup is case-sensitive; the other phones
    // keep their names.
    EXPECT_NE(set.GetHmmModel("sil"), nullptr);
    EXPECT_EQ(set.GetHmmModel("SIL"), nullptr);
    EXPECT_NE(set.GetHmmModel("AA"), nullptr);

    // Expected transitions straight from the Sphinx matrices: skips join the next-state move.
    sphinx2jmbi::SphinxModel raw;
    ASSERT_EQ(sphinx2jmbi::read_model_dir(kModelDir, raw, error), 0) << error;
    // The row and column strides below are written as 3 and 4, which holds only for three emitting
    // states plus an exit column.
    ASSERT_EQ(raw.n_rows, 3);
    for (const auto& phone : raw.phones) {
        SCOPED_TRACE(phone.name);
        HmmModel* hmm = set.GetHmmModel(phone.name == "SIL" ? "sil" : phone.name.c_str());
        ASSERT_NE(hmm, nullptr);
        // Five states are the three Sphinx states between an entry state 0 and an exit state 4, so
        // Sphinx row r belongs to state r + 1.
        ASSERT_EQ(hmm->GetStateNum(), 5);
        EXPECT_FALSE(hmm->HasUnusedMoves());
        EXPECT_EQ(hmm->GetTransProb(0, 1), 1.0f);
        for (int r = 0; r < 3; ++r) {
            // Matrices lie one after another, 3 rows of 4 floats each: matrix 2, row 1 starts at
            // (2 * 3 + 1) * 4 = 28.
            const float* row = raw.tmat.data() + (static_cast<size_t>(phone.tmat) * 3 + r) * 4;
            double sum = 0;
            for (int c = 0; c < 4; ++c) sum += row[c];
            double forward = 0;
            // All moves past the state itself add up to one. A row 0 of 0.5, 0.25, 0.25, 0 gives
            // 0.5 for staying and 0.5 for moving on. Dividing by the sum allows for rows that are
            // not normalised.
            for (int c = r + 1; c < 4; ++c) forward += row[c];
            EXPECT_NEAR(hmm->GetTransProb(r + 1, r + 2), forward / sum, 1e-6);
            EXPECT_NEAR(hmm->GetTransProb(r + 1, r + 1), row[r] / sum, 1e-6);
        }
        // Means straight from the file; the converter floors variances below 1e-4.
        const int senone = phone.senones[1];
        // The offset skips all densities of the earlier senones and lands on density 0, the one
        // compared below. With 8 densities of 39 values, senone 4 would start at 4 * 8 * 39 =
        // 1248. The middle senone, index 1, belongs to state 2.
        const float* mean = raw.means.data() + static_cast<size_t>(senone) * raw.n_density * raw.veclen;
        const float* var = raw.vars.data() + static_cast<size_t>(senone) * raw.n_density * raw.veclen;
        for (int d = 0; d < 39; ++d) {
            EXPECT_EQ(hmm->GetState(2).GetMean(0)[d], mean[d]);
            // A variance of 5e-5 is expected as 1e-4, while 0.02 stays as it is.
            EXPECT_EQ(hmm->GetState(2).GetVar(0)[d], std::max(var[d], 1e-4f));
        }
    }

    // The process id keeps test runs going on at the same time out of each other's files.
    const std::string dir = std::filesystem::temp_directory_path() / ("yk_sphinx2hseg_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        const std::string path = dir + (binary ? "/an4.bin" : "/an4.txt");
        ASSERT_TRUE(set.WriteFile(path.c_str(), binary));
        // Capture starts after the write, so the log holds only what reading back reports.
        log_capture log;
        HmmModelSet back;
        ASSERT_TRUE(back.ReadFile(path.c_str(), binary)) << log.all();
        EXPECT_EQ(back.GetHmmModelNum(), 34u);
        EXPECT_TRUE(log.at(2).empty()) << log.all();  // no skip warnings
    }
    std::filesystem::remove_all(dir);
}

TEST(Sphinx2Hseg, MissingModelDirectoryIsReported) {
    HmmModelSet set;
    std::string error;
    EXPECT_EQ(sphinx2hseg::convert_model_dir("/nonexistent/model", {}, set, error), -1);
    // The message names the model definition, not just the directory, and the set stays empty.
    EXPECT_EQ(error, "cannot open /nonexistent/model/mdef");
    EXPECT_EQ(set.GetHmmModelNum(), 0u);
}

// The program refuses a floor it cannot read whole rather than converting with a floor of 0;
// a readable floor converts.
TEST(Sphinx2Hseg, ProgramRefusesAFloorItCannotRead) {
    ASSERT_TRUE(yk_test::debian_data_present(kModelDir));
    const std::string out =
        (std::filesystem::temp_directory_path() / ("yk_sphinx2hseg_cli_" + std::to_string(getpid()) + ".txt")).string();
    // The refused values fail in different ways: no number at all, a number with a trailing
    // letter, a negative one and an infinite one.
    struct Case {
        const char* options;
        int status;
    } cases[] = {{"-varfloor abc", 2}, {"-mixwfloor 1e-7x", 2}, {"-varfloor -1", 2}, {"-varfloor inf", 2},
                 {"-varfloor 1e-4 -mixwfloor 1e-7", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        // Without this, a file left by an earlier run could be taken for output of the current
        // case.
        std::filesystem::remove(out);
        // The command line passes through a shell, which splits the options into words and
        // discards both output streams.
        const auto r = yk_test::command_output(std::string(YK_SPHINX2HSEG_EXE) + " " + kModelDir + " " + out + " " +
                                               c.options + " >/dev/null 2>&1");
        EXPECT_EQ(r.status, c.status);
        // A refusal must also leave no output file behind, not even an empty one.
        EXPECT_EQ(std::filesystem::exists(out), c.status == 0);
    }
    std::filesystem::remove(out);
}

}  // namespace
