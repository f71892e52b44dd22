/*
 * Tests reading a whole network and its prior into a ComponentGroup, and the separate check that
 * the result can be run. Read parses layer records and rejects damaged bytes, values that are not
 * finite and layers whose dimensions do not chain; ReadPrior does the same for the prior matrix.
 * CheckRunnable comes after both, because it compares the prior with the network's outputs, and
 * returns an empty string or the reason. Reading errors are matched by their text on stdout.
 */
#include "recognizer/acoustic/nnet/component_group.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "tests/support/nnet_checks.h"
#include "tests/support/nnet_files.h"

namespace yk_decoder {
namespace {

using yk_test::NetBytes;

// 3 outputs from 2 inputs, with weight rows {1, 0}, {0, 1} and {1, 1}.
const yk_test::AffineSpec kAffine{3, 2, {1, 0, 0, 1, 1, 1}, {0, 0, 0}};

std::string good_network() {
    return "<Nnet> " + yk_test::affine_record(kAffine) + yk_test::softmax_record(3) + "</Nnet> ";
}

TEST(ComponentGroupTest, ReadsEveryLayer) {
    // The enclosing <Nnet> markers are optional: both forms must give the same two layers.
    for (const std::string& bytes : {good_network(), yk_test::affine_record(kAffine) + yk_test::softmax_record(3)}) {
        ComponentGroup g;
        std::istringstream in(bytes);
        ASSERT_TRUE(g.Read(in, true));
        ASSERT_EQ(g.NumComponents(), 2);
        EXPECT_EQ(g.Comp(0).GetType(), Component::kAffineTransform);
        EXPECT_EQ(g.Comp(1).GetType(), Component::kSoftmax);
        std::istringstream prior(yk_test::prior_file({-1.0f, -2.0f, -3.0f}));
        ASSERT_TRUE(g.ReadPrior(prior, true));
        EXPECT_EQ(g.CheckRunnable(), "");
    }
    ComponentGroup g;
    // The index is checked against the layer count, so asking an unread group for layer 0 raises
    // an error that carries the failed condition.
    yk_test::expect_nnet_error([&] { g.Comp(0); }, "i >= 0 && static_cast<size_t>(i) < components_.size()");
}

// in 2, one cell, out 2; `bad` replaces one value of the given block.
std::string lstm_with(float bad, int block) {
    yk_test::LstmSpec l{2, 1, 2, std::vector<float>(8, 0.1f), std::vector<float>(8, 0.1f),
                        std::vector<float>(4, 0.0f), {0}, {0}, {0}, {1, 1}};
    // `block` indexes this list, from 0 for the input weights to 6 for the projection, and the
    // last value of that block is replaced. A bad value at the very end shows that the check
    // covers the block to its last element.
    std::vector<float>* blocks[] = {&l.gx, &l.gr, &l.bias, &l.pi, &l.pf, &l.po, &l.proj};
    blocks[block]->back() = bad;
    return yk_test::lstm_record(l);
}

TEST(ComponentGroupTest, DamagedNetworkFilesFailCleanly) {
    const std::string net = good_network();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::string bad_size = net;
    bad_size[std::string("<Nnet> <AffineTransform> ").size()] = 8;  // size byte of the output dim
    // The first FV is the marker of the affine bias vector, so the weights before it still read
    // correctly.
    std::string bad_vector = net;
    bad_vector.replace(bad_vector.find("FV"), 2, "FX");
    // An empty message marks the one case that must read successfully. The huge matrix declares
    // 2^20 × 2^20 floats, which would take 4 TiB, so its size has to be refused from the header,
    // before memory is requested. The cut files end inside the weights, inside the bias and inside
    // a dimension, each caught by a different read.
    const struct {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"unknown marker", "<Nnet> <Convolution> " + NetBytes().i32(3).i32(2).s + yk_test::softmax_record(3),
         "Missing type: "},
        {"size byte not 4", bad_size, "ReadBasicType: did not get expected integer type, 8 vs. 4."},
        {"negative dimension", "<Softmax> " + NetBytes().i32(-3).i32(-3).s, "error layer dim -3 -3"},
        {"vector type", bad_vector, ": Expected token FV, got FX"},
        {"truncated weights", net.substr(0, net.find("FV") - 5), "failed to read matrix"},
        {"truncated bias", net.substr(0, net.find("<Softmax>") - 3), "Error reading vector data (binary mode)"},
        {"huge matrix", "<AffineTransform> " + NetBytes().i32(3).i32(2).token("FM").i32(1 << 20).i32(1 << 20).s,
         "error row or col 1048576 1048576"},
        {"layers do not chain", yk_test::affine_record(kAffine) + yk_test::softmax_record(4),
         "Dimensionality mismatch! Previous layer output:3 Current layer input:4"},
        {"token without space", "<Nnet>", ""},
        {"truncated dimension", "<Softmax> " + NetBytes().i32(3).s.substr(0, 3), "Read failure in ReadBasicType"},
        // Values that are not finite would read as 0 (NaN) or make every score NaN.
        {"affine weight NaN", yk_test::affine_record({3, 2, {1, 0, nan, 1, 1, 1}, {0, 0, 0}}),
         "affine weights or bias hold a value that is not finite"},
        {"affine bias infinite", yk_test::affine_record({3, 2, {1, 0, 0, 1, 1, 1}, {0, -inf, 0}}),
         "affine weights or bias hold a value that is not finite"},
        {"lstm input weight infinite", lstm_with(inf, 0), "lstm weights hold a value that is not finite"},
        {"lstm recurrent weight NaN", lstm_with(nan, 1), "lstm weights hold a value that is not finite"},
        {"lstm bias NaN", lstm_with(nan, 2), "lstm weights hold a value that is not finite"},
        {"lstm peephole infinite", lstm_with(-inf, 4), "lstm weights hold a value that is not finite"},
        {"lstm projection NaN", lstm_with(nan, 6), "lstm weights hold a value that is not finite"},
    };
    for (const auto& c : cases) {
        ComponentGroup g;
        std::istringstream in(c.bytes);
        bool ok = true;
        const std::string said = yk_test::captured_stdout([&] { ok = g.Read(in, true); });
        if (c.message.empty()) {
            EXPECT_TRUE(ok) << c.name;  // a lone opening marker is an empty network
        } else {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_NE(said.find(c.message), std::string::npos) << c.name << ": " << said;
        }
        // A failed read must not leave the layers parsed before the error. In the chaining case
        // both records are well formed, yet the group ends up empty.
        EXPECT_EQ(g.NumComponents(), 0) << c.name;
    }
}

TEST(ComponentGroupTest, RunnableChainsOnly) {
    const yk_test::LstmSpec lstm{2, 1, 2, std::vector<float>(8, 0.1f), std::vector<float>(8, 0.1f),
                                 std::vector<float>(4, 0.0f), {0}, {0}, {0}, {1, 1}};
    // These networks and priors read without error; what differs is whether they can run. The
    // chain has to end in an affine layer and a softmax, with LSTM layers before that pair, and
    // the prior needs one finite value for each output. An empty `why` means runnable.
    const struct {
        std::string bytes;
        std::vector<float> prior;
        std::string why;
    } cases[] = {
        {yk_test::lstm_record(lstm) + yk_test::affine_record(kAffine) + yk_test::softmax_record(3), {0, 0, 0}, ""},
        {yk_test::affine_record(kAffine) + yk_test::softmax_record(3), {0, 0}, "the prior has 2 values for 3 outputs"},
        {yk_test::affine_record(kAffine), {0, 0, 0}, "the network needs an affine and a softmax layer"},
        {yk_test::affine_record({2, 2, {1, 0, 0, 1}, {0, 0}}) + yk_test::affine_record({3, 2, {1, 0, 0, 1, 1, 1}, {0, 0, 0}}) +
             yk_test::softmax_record(3),
         {0, 0, 0}, "layer 0 is not an LSTM layer"},
        {yk_test::affine_record(kAffine) + NetBytes().token("<Sigmoid>").i32(3).i32(3).s, {0, 0, 0},
         "the last layer is not a softmax"},
        // A log prior of log zero would give its output an infinite score.
        {yk_test::affine_record(kAffine) + yk_test::softmax_record(3),
         {0, -std::numeric_limits<float>::infinity(), 0}, "the prior holds a value that is not finite"},
        {yk_test::affine_record(kAffine) + yk_test::softmax_record(3),
         {std::numeric_limits<float>::quiet_NaN(), 0, 0}, "the prior holds a value that is not finite"},
    };
    for (const auto& c : cases) {
        ComponentGroup g;
        std::istringstream in(c.bytes), prior(yk_test::prior_file(c.prior));
        // Both reads must succeed first, so that a refusal can come from CheckRunnable alone.
        ASSERT_TRUE(g.Read(in, true));
        ASSERT_TRUE(g.ReadPrior(prior, true));
        EXPECT_EQ(g.CheckRunnable(), c.why);
    }
}

TEST(ComponentGroupTest, DamagedPriorFilesFail) {
    const std::string good = yk_test::prior_file({-1.0f, -2.0f});
    std::string negative = good;
    // The file opens with the column count, 2, stored as 02 00 00 00. Setting bytes 0 and 3 gives
    // ff 00 00 ff, which reads as −16776961. The expected text "1 -1" matches the row count 1 and
    // the beginning of that number.
    negative[0] = '\xff';
    negative[3] = '\xff';
    // The three cases stop at different points: no header at all, a last float one byte short, and
    // a complete header with a negative count.
    const struct {
        std::string bytes, message;
    } cases[] = {{"", "failed to read matrix header"},
                 {good.substr(0, good.size() - 1), "failed to read matrix"},
                 {negative, "error row or col 1 -1"}};
    for (const auto& c : cases) {
        ComponentGroup g;
        std::istringstream in(c.bytes);
        bool ok = true;
        const std::string said = yk_test::captured_stdout([&] { ok = g.ReadPrior(in, true); });
        EXPECT_FALSE(ok);
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
    }
    // Rows of no columns read as an empty prior, which no network can run with.
    ComponentGroup g;
    // The eight bytes are a column count of 0 and a row count of 3. The length is passed
    // explicitly because the bytes contain zeros. The read succeeds but yields 0 rows, not 3, so
    // it is CheckRunnable that refuses the prior.
    std::istringstream net(good_network()), no_columns(yk_test::NetBytes().raw("\0\0\0\0\3\0\0\0", 8).s);
    ASSERT_TRUE(g.Read(net, true));
    ASSERT_TRUE(g.ReadPrior(no_columns, true));
    EXPECT_EQ(g.Prior().NumRows(), 0);
    EXPECT_EQ(g.CheckRunnable(), "the prior has 0 values for 3 outputs");
}

}  // namespace
}  // namespace yk_decoder
