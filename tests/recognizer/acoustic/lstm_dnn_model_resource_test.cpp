/*
 * Tests loading a model from three files: the network, the log prior, and a side file with
 * transition matrices and an hmm map. A test writes the bytes to a temporary directory, calls
 * loadModel and, where topology matters, read_config on the same resource. loadModel comes first
 * because read_config works with what it set: the frame jump multiplies the transition values and
 * the network's output count bounds the map. Refusals show as −1 with a message on stderr, which
 * is captured around the call.
 */
#include "recognizer/acoustic/lstm_dnn_model_resource.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <random>

#include "recognizer/acoustic/vxor_streambuf.h"
#include "tests/support/nnet_checks.h"
#include "tests/support/nnet_files.h"

namespace DX_SR::DNN {
namespace {

using Mat = std::vector<std::vector<float>>;

// 3-state and 4-state left-to-right matrices (log probabilities), and a 5-state one.
const Mat kThree = {{-FLT_MAX, 0, -FLT_MAX}, {-FLT_MAX, -0.5f, -1.0f}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};
const Mat kFour = {{-FLT_MAX, -0.1f, -FLT_MAX, -2.5f},
                   {-FLT_MAX, -0.5f, -1.0f, -FLT_MAX},
                   {-FLT_MAX, -FLT_MAX, -0.25f, -2.0f},
                   {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX}};
const Mat kFive(5, std::vector<float>(5, -1.0f));

struct Files {
    yk_test::NnetTempDir dir;
    std::string net, prior;

    // `outputs` must equal the output count of the network bytes, because loadModel refuses a
    // prior of another length.
    explicit Files(const std::string& network_bytes, int outputs = 4) {
        net = dir.write("net.bin", network_bytes);
        prior = dir.write("prior.bin", yk_test::prior_file(std::vector<float>(static_cast<size_t>(outputs), -1.0f)));
    }
};

// Chains an LSTM of 2 inputs, 3 cells and 2 outputs, an affine layer from 2 to `outputs` values,
// and a softmax. The fixed seed makes repeated calls return the same bytes, so another test can
// cut the softmax record off by its length.
std::string small_network(int outputs = 4) {
    std::mt19937 rng(2);
    return yk_test::lstm_record(yk_test::random_lstm(rng, 2, 3, 2)) +
           yk_test::affine_record(yk_test::random_affine(rng, outputs, 2)) + yk_test::softmax_record(outputs);
}

TEST(LstmDnnModelResourceTest, LoadsNetworkPriorAndSideFile) {
    Files f(small_network());
    LSTMDnnModelResource r;
    ASSERT_EQ(r.loadModel(f.net, f.prior, 4, 0), 0);
    EXPECT_EQ(r.group->NumComponents(), 3);
    EXPECT_EQ(r.group->Prior().NumCols(), 4);
    EXPECT_EQ(r.prior_path, f.prior);
    EXPECT_EQ(r.jp_frame, 4);

    // Every matrix of at most 4 rows: the decoder jumps and log probabilities × 4; log
    // zero stays the lowest float.
    const std::string side = f.dir.write("side.bin", yk_test::side_file({kThree, kFour}, {{3, 1, 0, 0}, {4, 2, 3, 1}}));
    // A map row holds the state count, one output for each inner state, the matrix index, then
    // zero padding. {3, 1, 0, 0} means 3 states, output 1, matrix 0; {4, 2, 3, 1} means 4 states,
    // outputs 2 and 3, matrix 1.
    ASSERT_EQ(r.read_config(side), 0);
    EXPECT_TRUE(r.is_jump_wfst);
    // −1.0 × 4 = −4 here and −2.5 × 4 = −10 below. −FLT_MAX × 4 would overflow to minus infinity,
    // so log zero has to be left out of the multiplication.
    EXPECT_EQ(r.transition_rows[0][1][2], -4.0f);
    EXPECT_EQ(r.transition_rows[1][0][3], -10.0f);
    EXPECT_EQ(r.transition_rows[1][3][3], -FLT_MAX);
    EXPECT_EQ(r.map.state_of_hmm(1, 2), 3);

    // One matrix of 5 rows: nothing is multiplied.
    LSTMDnnModelResource five;
    ASSERT_EQ(five.loadModel(f.net, f.prior, 4, 0), 0);
    const std::string side5 = f.dir.write("side5.bin", yk_test::side_file({kThree, kFive}, {{3, 1, 0, 0, 0}, {5, 0, 1, 2, 1}}));
    ASSERT_EQ(five.read_config(side5), 0);
    // One long matrix turns the multiplication off for the whole resource, so the 3-row matrix
    // keeps its −1.0 too.
    EXPECT_FALSE(five.is_jump_wfst);
    EXPECT_EQ(five.transition_rows[0][1][2], -1.0f);
}

// With a non-zero key, loadModel steps over a 16-byte header and undoes the scrambling of what
// follows, counting positions from the first byte after the header. The prior file stays plain in
// both loads.
TEST(LstmDnnModelResourceTest, ScrambledNetworkReadsThroughTheKey) {
    const std::string plain = small_network();
    std::string body = plain;
    const uint64_t key = 0x5eedULL;
    crypt_stream::vxor_streambuf::apply(key, 0, body.data(), body.size());
    Files f(std::string(16, 'H') + body);
    LSTMDnnModelResource r;
    ASSERT_EQ(r.loadModel(f.net, f.prior, 1, key), 0);
    EXPECT_EQ(r.group->NumComponents(), 3);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    LSTMDnnModelResource unkeyed;
    EXPECT_EQ(unkeyed.loadModel(f.net, f.prior, 1, 0), -1);  // the scrambled bytes as they are
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
}

TEST(LstmDnnModelResourceTest, UnusableModelsAreRefused) {
    Files f(small_network());
    const std::string five_prior = f.dir.write("p5.bin", yk_test::prior_file({-1, -1, -1, -1, -1}));
    // With the softmax record cut off, the last layer but one is the LSTM, hence a message about
    // the affine layer.
    const std::string no_softmax =
        f.dir.write("ns.bin", small_network().substr(0, small_network().size() - yk_test::softmax_record(4).size()));
    const struct {
        const char* name;
        std::string net, prior;
        int jp;
        std::string message;
    } cases[] = {
        {"missing network", f.dir.path("none.bin"), f.prior, 1, "cannot read network file"},
        {"missing prior", f.net, f.dir.path("none.bin"), 1, "cannot open prior file"},
        {"prior length", f.net, five_prior, 1, "the prior has 5 values for 4 outputs"},
        {"frame jump 0", f.net, f.prior, 0, "error set jpframe 0"},
        {"no softmax", no_softmax, f.prior, 1, "the last layer but one is not affine"},
    };
    for (const auto& c : cases) {
        LSTMDnnModelResource r;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(r.loadModel(c.net, c.prior, c.jp, 0), -1) << c.name;
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
    }
}

TEST(LstmDnnModelResourceTest, DamagedSideFilesAreRefused) {
    Files f(small_network());
    const std::string good = yk_test::side_file({kThree}, {{3, 1, 0}});
    // The valid file has one 3 × 3 matrix and the hmm row {3, 1, 0}. The network has outputs 0 to
    // 3, so output 4 is out of range; with a single matrix, index 1 is too; and 4 states do not
    // fit a matrix of 3 rows.
    const struct {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"truncated matrix", good.substr(0, 20), "transition matrix 0 is truncated"},
        {"truncated map", good.substr(0, good.size() - 4), "hmm map is truncated"},
        {"output past the network", yk_test::side_file({kThree}, {{3, 4, 0}}), "hmm 0: output 4"},
        {"transition index", yk_test::side_file({kThree}, {{3, 1, 1}}), "hmm 0: transition index 1"},
        {"state count", yk_test::side_file({kThree}, {{4, 1, 0}}), "hmm 0: state count 4"},
        {"negative count", std::string("\xff\xff\xff\xff", 4), "bad transition count"},
    };
    for (const auto& c : cases) {
        LSTMDnnModelResource r;
        ASSERT_EQ(r.loadModel(f.net, f.prior, 1, 0), 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(r.read_config(f.dir.write("side.bin", c.bytes)), -1) << c.name;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
        // A refused file must leave no hmm behind, even when the damage comes after a matrix that
        // could be read.
        EXPECT_EQ(r.map.hmm_cnt(), 0) << c.name;
    }
    LSTMDnnModelResource r;
    testing::internal::CaptureStderr();
    EXPECT_EQ(r.read_config(f.dir.path("absent.bin")), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("config file not exist " + f.dir.path("absent.bin")),
              std::string::npos);
}

}  // namespace
}  // namespace DX_SR::DNN
