#include "sphinx_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <unistd.h>

#include "../../support/command_output.h"
#include "../../support/files.h"

namespace {

std::vector<float> values(std::span<const float> v) { return std::vector<float>(v.begin(), v.end()); }

namespace fs = std::filesystem;

// A Sphinx binary parameter file laid out by hand: "s3" line, header, byte-order
// mark, then the counts and the float values.
std::string s3_file(std::initializer_list<int32_t> counts, int values, float value = 1.0f) {
    std::string b = "s3\nversion 1.0\nendhdr\n";
    const uint32_t mark = 0x11223344u;
    b.append(reinterpret_cast<const char*>(&mark), 4);
    for (int32_t c : counts) b.append(reinterpret_cast<const char*>(&c), 4);
    for (int i = 0; i < values; ++i) b.append(reinterpret_cast<const char*>(&value), 4);
    return b;
}

// A one-phone continuous model: 3 tied states, one 1-dimensional Gaussian each, one
// 3-state transition matrix.
class SphinxDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("sphinx2jmbi_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        yk_test::write_file(dir / "mdef", "0.3\n1 n_base\n0 n_tri\n3 n_tied_state\nSIL - - - filler 0 0 1 2 N\n");
        write("means", s3_file({3, 1, 1, 1, 3}, 3, 0.5f));
        write("variances", s3_file({3, 1, 1, 1, 3}, 3, 2.0f));
        write("mixture_weights", s3_file({3, 1, 1, 3}, 3, 1.0f));
        write("transition_matrices", s3_file({1, 3, 4, 12}, 12, 0.5f));
    }
    void TearDown() override { fs::remove_all(dir); }
    void write(const char* name, const std::string& bytes) { yk_test::write_file(dir / name, bytes); }

    fs::path dir;
};

TEST_F(SphinxDir, ConvertsTheSmallModel) {
    DX_SR::GmmModelSet set;
    std::string error;
    ASSERT_EQ(sphinx2jmbi::convert_model_dir(dir.string(), {}, set, error), 0) << error;
    EXPECT_EQ(set.vecSize(), 1);
    ASSERT_EQ(set.gmms().size(), 3u);
    ASSERT_EQ(set.hmms().size(), 1u);
    EXPECT_EQ(set.hmms()[0].gmmInds, (std::vector<int32_t>{-1, 0, 1, 2, -1}));
    EXPECT_EQ(values(set.meanVecs()[2].means), (std::vector<float>{0.5f}));
    EXPECT_EQ(values(set.varVecs()[0].vars), (std::vector<float>{2.0f}));
    // Every Sphinx row holds four values of 0.5, normalised to 0.25 each; emitting
    // state r (1..3) reaches states 1..4, the last of them the exit.
    EXPECT_FLOAT_EQ(set.transMats()[0].trP[3][4], std::log(0.25f));
    EXPECT_FLOAT_EQ(set.transMats()[0].trP[1][1], std::log(0.25f));
}

TEST_F(SphinxDir, CountsWhoseProductOverflowsAreRefused) {
    const int32_t big = 0x7fffffff;
    struct Case {
        const char* file;
        std::string bytes;
        const char* error;
    } cases[] = {
        // 2^31 - 1 cubed does not fit in 64 bits.
        {"means", s3_file({big, 1, big, big, 3}, 0), "means: counts overflow"},
        {"variances", s3_file({big, 1, big, big, 3}, 0), "variances: counts overflow"},
        {"transition_matrices", s3_file({big, big - 1, big, 12}, 0), "transition_matrices: counts overflow"},
        // Products that fit but differ from the stated total.
        {"means", s3_file({big, 1, big, 2, 3}, 0), "means: inconsistent counts"},
        {"transition_matrices", s3_file({1, 3, 5, 15}, 15), "transition_matrices: inconsistent counts"},
        {"transition_matrices", s3_file({1, 3, 4, 13}, 13), "transition_matrices: inconsistent counts"},
        // Stated right but not all there.
        {"means", s3_file({3, 1, 1, 1, 3}, 2), "means: truncated data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        SetUp();
        write(c.file, c.bytes);
        DX_SR::GmmModelSet set;
        std::string error;
        EXPECT_EQ(sphinx2jmbi::convert_model_dir(dir.string(), {}, set, error), -1);
        EXPECT_EQ(error, (dir / c.error).string());
    }
}

// A Gaussian parameter that is not a finite number is refused by name, not converted:
// the model set keeps means as they stand.
TEST_F(SphinxDir, NonFiniteGaussianValuesAreRefused) {
    const float nan = std::nanf(""), inf = INFINITY;
    struct Case {
        const char* file;
        float value;
    } cases[] = {{"means", nan}, {"means", inf}, {"means", -inf}, {"variances", nan}, {"variances", inf}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.value));
        SetUp();
        write(c.file, s3_file({3, 1, 1, 1, 3}, 3, c.value));
        DX_SR::GmmModelSet set;
        std::string error;
        EXPECT_EQ(sphinx2jmbi::convert_model_dir(dir.string(), {}, set, error), -1);
        EXPECT_EQ(error, (dir / c.file).string() + ": a value is not a finite number");
    }
}

TEST_F(SphinxDir, DamagedMdefNumbersAreRefused) {
    const std::string head = "0.3\n1 n_base\n0 n_tri\n3 n_tied_state\n";
    struct Case {
        std::string mdef;
        const char* error;
    } cases[] = {
        // A senone, a transition matrix or a count that is not a whole number; each would
        // otherwise read as the number it starts with, or as 0.
        {head + "SIL - - - filler 0 0 x 2 N\n", "bad phone line: SIL - - - filler 0 0 x 2 N"},
        {head + "SIL - - - filler 0 0 1 2x N\n", "bad phone line: SIL - - - filler 0 0 1 2x N"},
        {head + "SIL - - - filler t 0 1 2 N\n", "bad phone line: SIL - - - filler t 0 1 2 N"},
        {"0.3\n1 n_base\n0 n_tri\n3x n_tied_state\nSIL - - - filler 0 0 1 2 N\n",
         "bad count line: 3x n_tied_state"},
        {"0.3\n1 n_base\n0 n_tri\n99999999999 n_tied_state\nSIL - - - filler 0 0 1 2 N\n",
         "bad count line: 99999999999 n_tied_state"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mdef);
        write("mdef", c.mdef);
        DX_SR::GmmModelSet set;
        std::string error;
        EXPECT_EQ(sphinx2jmbi::convert_model_dir(dir.string(), {}, set, error), -1);
        EXPECT_EQ(error, (dir / "mdef").string() + ": " + c.error);
    }
}

// The program refuses a floor it cannot read whole, or a flag without its value, rather
// than converting with a floor of 0 or the default; a readable floor converts.
TEST_F(SphinxDir, ProgramRefusesAFloorItCannotRead) {
    const std::string out = (dir / "out.jmbi").string();
    struct Case {
        const char* options;
        int status;
    } cases[] = {{"-varfloor", 2},          {"-varfloor abc", 2},         {"-mixwfloor 1e-7x", 2},
                 {"-varfloor -1", 2},       {"-varfloor nan", 2},         {"-varfloor 1e-4 -mixwfloor", 2},
                 {"-varfloor 0.001 -mixwfloor 1e-6", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        fs::remove(out);
        const auto r = yk_test::command_output(std::string(YK_SPHINX2JMBI_EXE) + " " + dir.string() + " " + out + " " +
                                               c.options + " 2>/dev/null");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(fs::exists(out), c.status == 0);
    }
}

}  // namespace
