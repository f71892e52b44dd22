/*
 * Exercises loading, copying, scoring and writing of an HmmModelSet through real files. A test
 * puts bytes or text into a directory of its own, runs a reader, then checks the returned flag,
 * the log line and what the set holds. The two tables cover limits and damaged input, including
 * what is kept after a failed read. The other tests compare stored values, shared state objects,
 * emission scores and written files with numbers worked out by hand. A log_capture has to exist
 * before the call whose messages it checks.
 */
#include "recognizer/acoustic/aligner/hmm_model_set.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "recognizer/acoustic/aligner/h_memory.h"
#include "tests/support/files.h"
#include "tests/support/hmm_set_bytes.h"
#include "tests/support/host_locale.h"
#include "tests/support/log_capture.h"

namespace {

namespace fs = std::filesystem;
using yk_test::hmm_bytes;
using yk_test::hmm_set_bytes;

class HmmSetFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name together make the directory unique, so test processes
        // running side by side do not overwrite or delete each other's files.
        m_dir = fs::temp_directory_path() / ("yk_hmm_set_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    // Returns the full path as a string, because the set's readers take a C string. The tables
    // call this again and again with one file name and count on each call replacing the earlier
    // contents.
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = (m_dir / name).string();
        yk_test::write_file(path, bytes);
        return path;
    }
    fs::path m_dir;
};

// Builds a name of exactly n bytes, used to land on both sides of the name length limit: 256 is
// accepted, 257 is refused.
std::string pad_name(size_t n) { return std::string(n, 'p'); }

TEST_F(HmmSetFiles, BinaryReaderTable) {
    // A row summing to 1 + 2e-7 in float: 0.5 and the float just above 0.5 + 2e-7.
    const float high = 0.5000002f;
    // Proves that the test input is what the case needs before any reader sees it. 0.5000002f is
    // stored three steps of 2^-24 above 0.5, about 1.79e-7. Adding 0.5 lands halfway between two
    // floats near 1 and rounds to about 1 + 2.38e-7, which is above the 1.19e-7 bound. If the sum
    // rounded to 1, the row would be valid and the rejection case would mean nothing.
    ASSERT_GT(std::fabs((0.5f + high) - 1.0f), 1.1920929e-7f);
    struct bin_case {
        const char* name;
        std::string bytes;
        bool ok;
        // Null where no particular line is expected; the log is then not looked at.
        const char* message;  // part of the log line that must appear
        // Exactly the models the set must hold afterwards, also when the read fails: both the
        // count and each name are checked.
        std::vector<std::string> models;
    };
    // Transition lists are square matrices by rows. In the free exit row case a 3-state model has
    // rows 0 1 0, then 0 0.5 0.5, then 7 3 9; the last sums to 19 and still loads, so the sum rule
    // does not cover the exit state's row. The negative case sums to 1 (1.5 - 0.5), so only the
    // sign check can refuse it. The truncated case loses its last 8 bytes, the size of two floats.
    const bin_case cases[] = {
        {"count 0", hmm_set_bytes(0, {}), false, "HmmVad Read model file header failed,invalid feature dim or hmm num",
         {}},
        {"count 100001", hmm_set_bytes(100001, {hmm_bytes("a", 3)}), false,
         "HmmVad Read model file header failed,invalid feature dim or hmm num", {}},
        {"short header", std::string("\x01\x00", 2), false, "HmmVad Read model file header failed", {}},
        {"name 256", hmm_set_bytes(1, {hmm_bytes(pad_name(256), 3)}), true, nullptr, {pad_name(256)}},
        {"name 257", hmm_set_bytes(1, {hmm_bytes(pad_name(257), 3)}), false,
         "HmmVad Read model file failed,read hmm name length failed", {}},
        {"one state", hmm_set_bytes(1, {hmm_bytes("a", 1, 2, 0, {1.0f})}), false,
         "HmmModel InitState failed invalid state num 1", {}},
        {"101 states", hmm_set_bytes(1, {hmm_bytes("a", 101)}), false,
         "HmmVad Read model file failed,read hmm state num failed", {}},
        {"duplicates keep the first", hmm_set_bytes(2, {hmm_bytes("a", 3, 2, 1.0f), hmm_bytes("a", 3, 2, 7.0f)}),
         true, "HmmModel ReadFile : find duplicate hmm model ,first model used!!", {"a"}},
        {"row sums to 1 + 2e-7", hmm_set_bytes(1, {hmm_bytes("a", 3, 2, 0, {0, 1, 0, 0, 0.5f, high, 0, 0, 0})}),
         false, "HmmMode CheckTrans failed: sum one state trans != 1 ", {}},
        {"free exit row", hmm_set_bytes(1, {hmm_bytes("a", 3, 2, 0, {0, 1, 0, 0, 0.5f, 0.5f, 7, 3, 9})}), true,
         nullptr, {"a"}},
        {"negative probability", hmm_set_bytes(1, {hmm_bytes("a", 3, 2, 0, {0, 1, 0, 0, 1.5f, -0.5f, 0, 0, 0})}),
         false, "negative or invalid trans prob", {}},
        {"truncated transitions", hmm_set_bytes(1, {hmm_bytes("a", 3).substr(0, hmm_bytes("a", 3).size() - 8)}), false,
         "HmmModel::ReadFile read trans failed", {}},
        {"second model bad, first kept", hmm_set_bytes(2, {hmm_bytes("a", 3), hmm_bytes("b", 0)}), false,
         "HmmModel InitState failed invalid state num 0", {"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write("set.bin", c.bytes);
        log_capture log;
        // A new set for each row, so models kept from one case cannot count towards the next.
        HmmModelSet set;
        EXPECT_EQ(set.ReadFileBin(path.c_str()), c.ok);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
        // Checked for failed reads too: a model read completely before the damage stays in the
        // set. Being an ASSERT, a wrong count ends the whole table, not just this row.
        ASSERT_EQ(set.GetHmmModelNum(), c.models.size());
        for (const auto& m : c.models) EXPECT_NE(set.GetHmmModel(m.c_str()), nullptr);
    }
}

TEST_F(HmmSetFiles, BinaryDuplicateKeepsTheFirstModelsValues) {
    const std::string path =
        write("dup.bin", hmm_set_bytes(2, {hmm_bytes("a", 3, 2, 1.0f), hmm_bytes("a", 3, 2, 7.0f)}));
    HmmModelSet set;
    ASSERT_TRUE(set.ReadFileBin(path.c_str()));
    // The two models differ only in the value 1 or 7, so this tells which was kept. State indexes
    // start at 0 with the entry state, which has no distribution; index 1 is the first state that
    // emits.
    EXPECT_FLOAT_EQ(set.GetHmmModel("a")->GetState(1).GetMean(0)[0], 1.0f);
}

TEST_F(HmmSetFiles, BinaryHugeMixtureInAShortFileFailsWithoutReadingIt) {
    // 1000 mixtures x 10000 dimensions claimed, a few bytes present.
    std::string bytes;
    // The fields in file order: model count, name length, name, state count, dimension, mixture
    // count. Each of them is within its limit, so the reader gets as far as the distribution data.
    yk_test::put_i32(bytes, 1);
    yk_test::put_i32(bytes, 1);
    bytes += "a";
    yk_test::put_i32(bytes, 3);
    yk_test::put_i32(bytes, 10000);
    yk_test::put_i32(bytes, 1000);
    // 64 bytes are room for 16 floats, while the claimed sizes call for 10,000,000 means and as
    // many variances. The read has to come up short and be reported as a failure.
    bytes += std::string(64, '\0');
    const std::string path = write("huge.bin", bytes);
    log_capture log;
    HmmModelSet set;
    EXPECT_FALSE(set.ReadFileBin(path.c_str()));
    EXPECT_TRUE(log.contains("HmmVad Read model file failed,read GausDist mean and var failed")) << log.all();
}

TEST_F(HmmSetFiles, MissingFileIsReported) {
    log_capture log;
    HmmModelSet set;
    // The directory exists but this file is never created, so opening it is what fails. Both
    // readers must return false and name the path in their message.
    const std::string path = (m_dir / "none.bin").string();
    EXPECT_FALSE(set.ReadFileBin(path.c_str()));
    EXPECT_TRUE(log.contains("HmmModel ReadFile failed,open output file error " + path)) << log.all();
    EXPECT_FALSE(set.ReadFileTxt(path.c_str()));
    EXPECT_TRUE(log.contains("HmmModelSet ReadFileTxt failed,open input file " + path + " failed")) << log.all();
}

// A text set in the HTK macro style: a shared mixture, a two-mixture state that uses
// it, a single-mixture shorthand, options and GCONST lines that are skipped.
const char kTextSet[] = R"(~o <VECSIZE> 2 <USER>
~s "shared"
<NUMMIXES> 2
<MIXTURE> 1 0.25
<MEAN> 2
1.0 2.0
<VARIANCE> 2
0.5 2.0
<GCONST> 1.234 ignored
<MIXTURE> 2 0.75
<MEAN> 2
-1.0 3.0
<VARIANCE> 2
1.0 4.0
~h "sil"
<BEGINHMM>
<NUMSTATES> 3
<STATE> 2
<MEAN> 2
0.0 0.0
<VARIANCE> 2
1.0 1.0
<TRANSP> 3
0 1 0
0 0.75 0.25
0 0 0
<ENDHMM>
~h "aa"
<BEGINHMM>
<NUMSTATES> 4
<STATE> 2
~s "shared"
<STATE> 3
<MEAN> 2
5.0 6.0
<VARIANCE> 2
2.0 2.0
<TRANSP> 4
0 1 0 0
0 0.5 0.5 0
0 0 0.5 0.5
0 0 0 0
<ENDHMM>
)";

// Follows one text file from macros to stored values. State numbers in the file start at 1 and
// those in the calls at 0, so <STATE> 2 of "aa" is GetState(1), here a reference to the shared
// mixture.
TEST_F(HmmSetFiles, TextFormWithSharedStatesAndShorthand) {
    const std::string path = write("set.txt", kTextSet);
    HmmModelSet set;
    ASSERT_TRUE(set.ReadFileTxt(path.c_str()));
    ASSERT_EQ(set.GetHmmModelNum(), 2u);
    EXPECT_EQ(set.GetFeatDim(), 2);  // "aa" comes first by name
    HmmModel* aa = set.GetHmmModel("aa");
    ASSERT_NE(aa, nullptr);
    EXPECT_STREQ(aa->GetName(), "aa");
    EXPECT_EQ(aa->GetStateNum(), 4);
    const GausDist& shared = aa->GetState(1);
    ASSERT_EQ(shared.GetMixNum(), 2);
    EXPECT_FLOAT_EQ(shared.GetWeight(0), 0.25f);
    EXPECT_FLOAT_EQ(shared.GetWeight(1), 0.75f);
    EXPECT_FLOAT_EQ(shared.GetMean(1)[0], -1.0f);
    // Second mixture, second dimension. Variances come back as written in the file, not inverted.
    EXPECT_FLOAT_EQ(shared.GetVar(1)[1], 4.0f);
    // ln(0.25 / sqrt((2 pi)^2 * 0.5 * 2)) by hand: ln 0.25 - ln(2 pi).
    EXPECT_NEAR(shared.GetLogNorm(0), std::log(0.25) - std::log(2 * M_PI), 1e-5);
    // The shorthand: one mixture of weight 1.
    const GausDist& single = aa->GetState(2);
    EXPECT_EQ(single.GetMixNum(), 1);
    EXPECT_FLOAT_EQ(single.GetWeight(0), 1.0f);
    // The variances are 2 and 2, so half the logarithm of their product 4 is ln 2, and the weight
    // of 1 adds nothing.
    EXPECT_NEAR(single.GetLogNorm(0), -std::log(2 * M_PI) - std::log(2.0), 1e-5);
    // Row 2, column 3 of the "sil" matrix as written. This has to come before PreLnProb, which
    // replaces the probabilities by their logarithms.
    EXPECT_FLOAT_EQ(set.GetHmmModel("sil")->GetTransProb(1, 2), 0.25f);
    // Shared states are not models.
    EXPECT_EQ(set.GetHmmModel("shared"), nullptr);
    // Shared states are found by their own lookup and do not count towards GetHmmModelNum.
    EXPECT_NE(set.GetSharedStateGausDist("shared"), nullptr);
    // Logarithms, with 0 as -1e10.
    set.PreLnProb();
    // The conversion works in place: the pointer fetched before it still leads to the model and
    // now shows the logarithms.
    EXPECT_FLOAT_EQ(aa->GetTransProb(1, 1), std::log(0.5f));
    EXPECT_FLOAT_EQ(aa->GetTransProb(0, 0), -1e10f);
}

// Numbers are read as strtof reads them, in every form it takes: a sign, hexadecimal,
// an exponent, a bare fraction, a value too small for a float (0).
TEST_F(HmmSetFiles, TextNumbersInEveryFormStrtofTakes) {
    const std::string path = write("forms.txt", R"(~h "a"
<BEGINHMM>
<NUMSTATES> 3
<STATE> 2
<MEAN> 3
+1.5 0x1p-2 1e-50
<VARIANCE> 3
2.5E0 .5 1
<TRANSP> 3
0 1 0
0 0.5 0.5
0 0 0
<ENDHMM>
)");
    HmmModelSet set;
    ASSERT_TRUE(set.ReadFileTxt(path.c_str()));
    const GausDist& state = set.GetHmmModel("a")->GetState(1);
    ASSERT_EQ(state.GetDim(), 3);
    // Exact comparison is right here, since every expected value has an exact binary form: 0x1p-2
    // is 1 x 2^-2 = 0.25. The 1e-50 underflows to 0 and must not make the read fail.
    EXPECT_EQ(state.GetMean(0)[0], 1.5f);
    EXPECT_EQ(state.GetMean(0)[1], 0.25f);
    EXPECT_EQ(state.GetMean(0)[2], 0.0f);
    EXPECT_EQ(state.GetVar(0)[0], 2.5f);
    EXPECT_EQ(state.GetVar(0)[1], 0.5f);
    EXPECT_EQ(state.GetVar(0)[2], 1.0f);
}

// Under a host's decimal-comma locale the text model is read and written with points:
// what is written reads back to the same numbers in the "C" locale.
TEST_F(HmmSetFiles, TextModelIsTheSameUnderTheHostLocale) {
    const std::string path = write("locale.txt", R"(~h "a"
<BEGINHMM>
<NUMSTATES> 3
<STATE> 2
<MEAN> 2
1.5 -0.25
<VARIANCE> 2
2.5e-1 0.5
<TRANSP> 3
0 1 0
0 0.75 0.25
0 0 0
<ENDHMM>
)");
    const std::string out = (m_dir / "locale_out.txt").string();
    // The results are carried out of the block so that the assertions, the text comparison and the
    // second read run after the locale object is gone.
    bool read = false;
    bool written = false;
    {
        decimal_comma_locale host;
        // If the decimal-comma locale could not be entered, the test would pass without showing
        // anything, so it stops here instead.
        ASSERT_TRUE(host.entered());
        HmmModelSet set;
        read = set.ReadFileTxt(path.c_str());
        written = read && set.WriteFileTxt(out.c_str());
    }
    ASSERT_TRUE(read);
    ASSERT_TRUE(written);
    const std::string text = yk_test::read_file(out);
    // Six decimals and a point in each number, values separated by blanks. A comma here would mean
    // that the host's locale had reached the writer.
    EXPECT_NE(text.find("1.500000e+00 -2.500000e-01 "), std::string::npos) << text;
    EXPECT_NE(text.find("2.500000e-01 5.000000e-01 "), std::string::npos) << text;
    EXPECT_NE(text.find("0.000000e+00 7.500000e-01 2.500000e-01 "), std::string::npos) << text;
    HmmModelSet back;
    ASSERT_TRUE(back.ReadFileTxt(out.c_str()));
    const GausDist& state = back.GetHmmModel("a")->GetState(1);
    ASSERT_EQ(state.GetDim(), 2);
    EXPECT_EQ(state.GetMean(0)[1], -0.25f);
    EXPECT_EQ(state.GetVar(0)[0], 0.25f);
}

// Each aligner scores on its own copy of the process's set: the copy holds the same
// values and logarithms, shares a state where the original does (its own object, not
// the original's), and scoring it leaves the original's work vectors alone.
TEST_F(HmmSetFiles, ACopyScoresLikeTheOriginalOnStatesOfItsOwn) {
    const std::string path = write("set.txt", kTextSet);
    HmmModelSet original;
    ASSERT_TRUE(original.ReadFileTxt(path.c_str()));
    // Done before the copy, so that the copy receives logarithms. The checks below would show if
    // CopyFrom took a logarithm a second time.
    original.PreLnProb();
    HmmModelSet copy;
    ASSERT_TRUE(copy.CopyFrom(original));
    ASSERT_EQ(copy.GetHmmModelNum(), 2u);
    EXPECT_EQ(copy.GetFeatDim(), 2);
    HmmModel* aa = copy.GetHmmModel("aa");
    ASSERT_NE(aa, nullptr);
    EXPECT_STREQ(aa->GetName(), "aa");
    // The model must name the copy as its set, not the set it was copied from.
    EXPECT_EQ(aa->GetHmmSet(), &copy);
    const GausDist* shared = copy.GetSharedStateGausDist("shared");
    ASSERT_NE(shared, nullptr);
    // Sharing is checked by address: the copied model and the copied set lead to one object, and
    // the next check shows that it is not the original's.
    EXPECT_EQ(&aa->GetState(1), shared);
    EXPECT_NE(shared, original.GetSharedStateGausDist("shared"));
    EXPECT_NE(&aa->GetState(2), &original.GetHmmModel("aa")->GetState(2));
    // Transitions were logarithms already and stay as they were.
    EXPECT_FLOAT_EQ(aa->GetTransProb(1, 1), std::log(0.5f));
    EXPECT_FLOAT_EQ(aa->GetTransProb(0, 0), -1e10f);
    EXPECT_FLOAT_EQ(copy.GetHmmModel("sil")->GetTransProb(1, 2), std::log(0.25f));
    // The own state at its mean (5, 6), variances 2 and 2: -ln(2 pi) - ln 2 by hand;
    // the shared state there: mixture 1 at distance (4, 4) over variances (0.5, 2), mixture 2 at
    // (6, 3) over (1, 4), each weight over 2 pi sqrt(prod var).
    float* x = static_cast<float*>(HMalloc(HAlignedSize(2 * 2 * sizeof(float))));
    ASSERT_NE(x, nullptr);
    x[0] = x[2] = 5.0f;
    x[1] = x[3] = 6.0f;
    // At the mean the exponent is 0, so the score is just the normalising term.
    EXPECT_NEAR(aa->GetEmitProb(2, x), -std::log(2 * M_PI) - std::log(2.0), 1e-5);
    // The exponents are -0.5 x (32 + 8) = -20 and -0.5 x (36 + 2.25) = -19.125. The square roots
    // of the variance products are 1 and 2. The log of the sum is about -21.70, with neither
    // mixture small enough to be left out.
    const double mix1 = 0.25 / (2 * M_PI * 1.0) * std::exp(-0.5 * (16.0 / 0.5 + 16.0 / 2.0));
    const double mix2 = 0.75 / (2 * M_PI * 2.0) * std::exp(-0.5 * (36.0 / 1.0 + 9.0 / 4.0));
    EXPECT_NEAR(aa->GetEmitProb(1, x), std::log(mix1 + mix2), 1e-4);
    EXPECT_FLOAT_EQ(aa->GetEmitProb(1, x), original.GetHmmModel("aa")->GetEmitProb(1, x));
    HFree(x);
}

// Models that name shared states use the set's one object for each: a state named by
// every model of a large set is held once, not once per reference.
TEST_F(HmmSetFiles, SharedStatesAreOneObjectForEveryReference) {
    std::string text = R"(~s "wide"
<NUMMIXES> 2
<MIXTURE> 1 0.5
<MEAN> 2
0.0 0.0
<VARIANCE> 2
1.0 1.0
<MIXTURE> 2 0.5
<MEAN> 2
4.0 4.0
<VARIANCE> 2
1.0 1.0
~s "narrow"
<MEAN> 2
1.0 2.0
<VARIANCE> 2
1.0 4.0
)";
    // Enough models to make a copy per reference show up as different addresses across the whole
    // set.
    const int kModels = 300;
    for (int i = 0; i < kModels; ++i) {
        text += "~h \"m" + std::to_string(i) + "\"\n<BEGINHMM>\n<NUMSTATES> 5\n";
        text += "<STATE> 2\n~s \"wide\"\n<STATE> 3\n~s \"narrow\"\n";
        // The last model's third state is its own, the others name the wide one.
        text += i + 1 < kModels ? "<STATE> 4\n~s \"wide\"\n" : "<STATE> 4\n<MEAN> 2\n1.0 2.0\n<VARIANCE> 2\n1.0 4.0\n";
        // Five states, of which the middle three emit: each row stays or moves on by one with 0.5,
        // and the exit row is all zeros.
        text += "<TRANSP> 5\n0 1 0 0 0\n0 0.5 0.5 0 0\n0 0 0.5 0.5 0\n0 0 0 0.5 0.5\n0 0 0 0 0\n<ENDHMM>\n";
    }
    const std::string path = write("shared.txt", text);
    HmmModelSet set;
    ASSERT_TRUE(set.ReadFileTxt(path.c_str()));
    ASSERT_EQ(set.GetHmmModelNum(), static_cast<uint32_t>(kModels));
    const GausDist* wide = set.GetSharedStateGausDist("wide");
    const GausDist* narrow = set.GetSharedStateGausDist("narrow");
    ASSERT_NE(wide, nullptr);
    ASSERT_NE(narrow, nullptr);
    for (const auto& [name, model] : set.GetHmmModel()) {
        EXPECT_EQ(&model->GetState(1), wide) << name;
        EXPECT_EQ(&model->GetState(2), narrow) << name;
        // The last model, m299, is left out because its third emitting state is written in place.
        if (name != "m" + std::to_string(kModels - 1)) {
            EXPECT_EQ(&model->GetState(3), wide) << name;
        }
    }
    // The own state is a state of its own, with the values written in place.
    HmmModel* last = set.GetHmmModel(("m" + std::to_string(kModels - 1)).c_str());
    ASSERT_NE(last, nullptr);
    // Its numbers equal those of the narrow state, so only the address can show that it is a
    // separate object. Equal contents must not lead to sharing.
    EXPECT_NE(&last->GetState(3), wide);
    EXPECT_NE(&last->GetState(3), narrow);
    // Values through a model: the narrow state at its mean is
    // ln N((1,2); (1,2), diag(1,4)) = -ln(2 pi) - ln 2; the wide one at (0,0) is
    // ln(0.5 / (2 pi) + 0.5 / (2 pi) e^-16) by hand.
    HmmModel* m0 = set.GetHmmModel("m0");
    ASSERT_NE(m0, nullptr);
    float* x = static_cast<float*>(HMalloc(HAlignedSize(2 * 2 * sizeof(float))));
    ASSERT_NE(x, nullptr);
    x[0] = 1.0f;
    x[1] = 2.0f;
    x[2] = x[3] = 0.0f;
    EXPECT_NEAR(m0->GetEmitProb(2, x), -std::log(2 * M_PI) - std::log(2.0), 1e-5);
    EXPECT_NEAR(last->GetEmitProb(3, x), -std::log(2 * M_PI) - std::log(2.0), 1e-5);
    x[0] = x[1] = x[2] = x[3] = 0.0f;
    // From (0,0) to the second mean (4,4) the squared distance is 32, half of which gives the
    // e^-16.
    EXPECT_NEAR(m0->GetEmitProb(1, x), std::log(0.5 / (2 * M_PI) * (1 + std::exp(-16.0))), 1e-5);
    HFree(x);
    EXPECT_EQ(m0->GetFeatDim(), 2);
    // The emitting states of m0 have 2, 1 and 2 mixtures; the model reports 2.
    EXPECT_EQ(m0->GetMixNum(), 2);
}

TEST_F(HmmSetFiles, TextReaderTable) {
    const std::string sil_body =
        "<BEGINHMM> <NUMSTATES> 3 <STATE> 2 <MEAN> 1 0 <VARIANCE> 1 1 <TRANSP> 3 0 1 0 0 0.5 0.5 0 0 0 <ENDHMM>\n";
    struct txt_case {
        const char* name;
        std::string text;
        bool ok;
        const char* message;  // part of a log line that must appear; null: none checked
        // Exact number of models in the set afterwards, also after a failure. In every failing row
        // it is 0: a model that breaks off before its end is not added.
        size_t models;
    };
    // The range in the <STATE> messages ends at the state count less 1: 2..2 for three states, and
    // 2..-1 while the count is still 0 because <NUMSTATES> has not come. For the wrapping case,
    // -4294967293 + 2^32 = 3, which would pass as a valid count if the range were not checked
    // first. The binary row is built with an explicit length of 12, since its zero bytes would
    // otherwise end the string.
    const txt_case cases[] = {
        {"empty file", "", true, nullptr, 0},
        {"undefined shared name",
         "~h \"a\" <NUMSTATES> 3 <STATE> 2 ~s \"nope\" <TRANSP> 3 0 1 0 0 0.5 0.5 0 0 0 <ENDHMM>", false, nullptr, 0},
        {"state number 1", "~h \"a\" <NUMSTATES> 3 <STATE> 1 <MEAN> 1 0 <VARIANCE> 1 1 <ENDHMM>", false,
         "<STATE> 1 outside 2..2", 0},
        {"state number 3 of 3", "~h \"a\" <NUMSTATES> 3 <STATE> 3 <MEAN> 1 0 <VARIANCE> 1 1 <ENDHMM>", false,
         "<STATE> 3 outside 2..2", 0},
        {"mixture index above count",
         "~h \"a\" <NUMSTATES> 3 <STATE> 2 <NUMMIXES> 2 <MIXTURE> 3 0.5 <MEAN> 1 0 <VARIANCE> 1 1 <ENDHMM>", false,
         "invalid <MIXTURE> index", 0},
        {"weight before the first mean",
         "~h \"a\" <NUMSTATES> 3 <STATE> 2 <NUMMIXES> 2 <MIXTURE> 2 0.5 <MEAN> 1 0 <VARIANCE> 1 1 <ENDHMM>", false,
         "<MIXTURE> 2 before the first <MEAN>", 0},
        {"numstates 1", "~h \"a\" <NUMSTATES> 1 <ENDHMM>", false, "HmmModel InitState failed invalid state num 1", 0},
        // Would wrap to 3 in 32 bits.
        {"numstates beyond the int range", "~h \"a\" <NUMSTATES> -4294967293 <STATE> 2 <MEAN> 1 0 <VARIANCE> 1 1 "
         "<TRANSP> 3 0 1 0 0 0.5 0.5 0 0 0 <ENDHMM>",
         false,
         "invalid <NUMSTATES> -4294967293", 0},
        {"state before numstates", "~h \"a\" <STATE> 2 <MEAN> 1 0 <VARIANCE> 1 1 <ENDHMM>", false,
         "<STATE> 2 outside 2..-1", 0},
        {"dimension 0", "~h \"a\" <NUMSTATES> 3 <STATE> 2 <MEAN> 0 <VARIANCE> 0 <ENDHMM>", false,
         "GausDist init failed,invalid mixs 1 or dim 0", 0},
        {"short means", "~h \"a\" <NUMSTATES> 3 <STATE> 2 <MEAN> 3 1 2", false,
         "GausDist::ReadFile failed , Read means num smaller than dim", 0},
        {"short variances", "~h \"a\" <NUMSTATES> 3 <STATE> 2 <MEAN> 2 1 2 <VARIANCE> 2 1", false,
         "GausDist::ReadFile failed , Read varance num smaller than dim", 0},
        {"zero variance", "~h \"a\" <NUMSTATES> 3 <STATE> 2 <MEAN> 1 1 <VARIANCE> 1 0", false,
         "variance not positive", 0},
        {"short transitions", "~h \"a\" <NUMSTATES> 3 <STATE> 2 <MEAN> 1 0 <VARIANCE> 1 1 <TRANSP> 3 0 1 0 0", false,
         "HmmModel::ReadFileTxt Read Transp failed,read num smaller than dim", 0},
        {"unknown token in hmm", "~h \"a\" <NUMSTATES> 3 <FOO>", false,
         "HmmModel::ReadFile failed ,Unknow Token Indicate: <FOO> ", 0},
        {"unknown token in mixture", "~s \"g\" <FOO>", false, "GausDist::ReadFile failed ,Unknow Token Indicator: <FOO> ",
         0},
        {"end of file before ENDHMM", "~h \"sil\" <BEGINHMM> <NUMSTATES> 3", false, nullptr, 0},
        {"state never defined", "~h \"a\" <NUMSTATES> 3 <TRANSP> 3 0 1 0 0 0.5 0.5 0 0 0 <ENDHMM>", false,
         "state 2 not defined", 0},
        {"duplicate hmm keeps the first", "~h \"sil\" " + sil_body + "~h \"sil\" " + sil_body, true,
         "HmmModeSet ReadFileTxt find duplicate share state define : sil ,first used", 1},
        {"damaged shared mixture", "~s \"g\" <MEAN> 1 x", false,
         "HmmModelSet::ReadFileTxt failed ,Read gaus param failed", 0},
        {"binary bytes are skipped", std::string("\x01\x00\x00\x00\x03\x00\x00\x00~h\xff\xfe", 12), true, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write("set.txt", c.text);
        log_capture log;
        HmmModelSet set;
        EXPECT_EQ(set.ReadFileTxt(path.c_str()), c.ok);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
        EXPECT_EQ(set.GetHmmModelNum(), c.models);
    }
}

TEST_F(HmmSetFiles, AnEmptyTextSetHasNoDimension) {
    HmmModelSet set;
    ASSERT_TRUE(set.ReadFileTxt(write("empty.txt", "").c_str()));
    // An empty file reads successfully, so -1 is how a caller can tell that there is no model to
    // take a dimension from.
    EXPECT_EQ(set.GetFeatDim(), -1);
}

TEST_F(HmmSetFiles, SkipTransitionsEarnAWarningAtLoad) {
    log_capture log;
    HmmModelSet set;
    ASSERT_TRUE(set.ReadFileTxt(
        write("skip.txt", "~h \"a\" <NUMSTATES> 4 <STATE> 2 <MEAN> 1 0 <VARIANCE> 1 1 <STATE> 3 <MEAN> 1 0 "
                          "<VARIANCE> 1 1 <TRANSP> 4 0 1 0 0 0 0.5 0.25 0.25 0 0 0.5 0.5 0 0 0 0 <ENDHMM>")
            .c_str()));
    // The second row is 0 0.5 0.25 0.25: its last 0.25 goes from the first emitting state straight
    // to the exit, past the second one. The model still loads; the log line is the only sign.
    EXPECT_TRUE(log.contains("HmmModel a : skip or backward transitions are ignored by the aligner")) << log.all();
}

// Every value of two sets, compared; `tolerance` covers the text form's seven digits.
void expect_same(HmmModelSet& a, HmmModelSet& b, float tolerance) {
    // With equal counts, finding each name of a in b is enough to show that both hold the same
    // names.
    ASSERT_EQ(a.GetHmmModelNum(), b.GetHmmModelNum());
    for (const auto& [name, model] : a.GetHmmModel()) {
        SCOPED_TRACE(name);
        HmmModel* other = b.GetHmmModel(name.c_str());
        ASSERT_NE(other, nullptr);
        ASSERT_EQ(other->GetStateNum(), model->GetStateNum());
        const int n = model->GetStateNum();
        for (int i = 0; i < n * n; ++i) EXPECT_NEAR(other->GetTrans()[i], model->GetTrans()[i], tolerance);
        // The first and last states are entry and exit and carry no distribution, so they are left
        // out.
        for (int k = 1; k < n - 1; ++k) {
            const GausDist& g = model->GetState(k);
            const GausDist& h = other->GetState(k);
            ASSERT_EQ(h.GetMixNum(), g.GetMixNum());
            ASSERT_EQ(h.GetDim(), g.GetDim());
            for (int m = 0; m < g.GetMixNum(); ++m) {
                EXPECT_NEAR(h.GetWeight(m), g.GetWeight(m), tolerance);
                // Ten times the tolerance for these, since seven digits leave a larger absolute
                // error on numbers above 1 than on weights and probabilities.
                EXPECT_NEAR(h.GetLogNorm(m), g.GetLogNorm(m), tolerance * 10);
                for (int d = 0; d < g.GetDim(); ++d) {
                    EXPECT_NEAR(h.GetMean(m)[d], g.GetMean(m)[d], tolerance * 10);
                    EXPECT_NEAR(h.GetVar(m)[d], g.GetVar(m)[d], tolerance * 10);
                }
            }
        }
    }
}

TEST_F(HmmSetFiles, RoundTripsThroughBothWriters) {
    HmmModelSet original;
    ASSERT_TRUE(original.ReadFileTxt(write("set.txt", kTextSet).c_str()));
    const std::string bin = (m_dir / "out.bin").string();
    const std::string txt = (m_dir / "out.txt").string();
    ASSERT_TRUE(original.WriteFile(bin.c_str(), true));
    ASSERT_TRUE(original.WriteFile(txt.c_str(), false));
    // The binary image starts with the count and the first model's name by name order.
    const std::string image = yk_test::read_file(bin);
    std::string head;
    // Model count 2, then name length 2, the name and its 4 states. "aa" leads although the source
    // text defines "sil" first.
    yk_test::put_i32(head, 2);
    yk_test::put_i32(head, 2);
    head += "aa";
    yk_test::put_i32(head, 4);
    EXPECT_EQ(image.substr(0, head.size()), head);
    // The text form as written: macro line, no GCONST, shared state written in full.
    const std::string text = yk_test::read_file(txt);
    // Position 0 means that nothing comes before the first model: no options line and no separate
    // block for the shared state, whose mixtures stand inside the model.
    EXPECT_EQ(text.find("~h \"aa\"\n<BEGINHMM>\n<NUMSTATES> 4 \n<STATE> 2\n<NUMMIXES> 2 \n<MIXTURE> 1 2.500000e-01 \n"),
              0u)
        << text;
    EXPECT_EQ(text.find("GCONST"), std::string::npos);
    HmmModelSet from_bin, from_txt;
    ASSERT_TRUE(from_bin.ReadFile(bin.c_str(), true));
    ASSERT_TRUE(from_txt.ReadFile(txt.c_str(), false));
    // The binary form keeps the floats bit for bit, so no difference is allowed; the text form
    // rounds and gets a small one.
    expect_same(original, from_bin, 0.0f);
    expect_same(original, from_txt, 1e-6f);
}

TEST_F(HmmSetFiles, WritersRefuseUnwritableModels) {
    HmmModelSet set;
    auto model = std::make_unique<HmmModel>();
    ASSERT_TRUE(model->Init("", 3));  // no name, no state contents
    // The set takes over the model, and model is empty after the move. Adding accepts a model
    // without name or contents; the refusal comes when writing.
    ASSERT_TRUE(set.AddHmmModel(std::move(model)));
    EXPECT_FALSE(set.WriteFile((m_dir / "x.bin").string().c_str(), true));
    EXPECT_FALSE(set.WriteFile((m_dir / "x.txt").string().c_str(), false));
    log_capture log;
    // The parent directories do not exist, so the file cannot be opened. The set still holds the
    // unwritable model, yet the message is about opening, which shows that this is reported first.
    EXPECT_FALSE(set.WriteFileBin((m_dir / "no/such/dir.bin").string().c_str()));
    EXPECT_TRUE(log.contains("HmmModeSet WriteFile failed,open output file")) << log.all();
}

}  // namespace
