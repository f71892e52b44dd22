#include "recognizer/acoustic/nnet/nnet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>
#include <sstream>

#include "tests/recognizer/acoustic/nnet/layer_helpers.h"
#include "tests/support/nnet_checks.h"
#include "tests/support/nnet_files.h"

namespace yk_decoder {
namespace {

using yk_test::Rows;

// A tiny LSTM → affine → softmax network with its prior, written by the test's writer.
struct TinyNet {
    yk_test::LstmSpec lstm;
    yk_test::AffineSpec affine;
    std::vector<float> prior;
    ComponentGroup group;

    explicit TinyNet(int input, uint32_t seed = 5) {
        std::mt19937 rng(seed);
        lstm = yk_test::random_lstm(rng, input, 6, 4);
        affine = yk_test::random_affine(rng, 5, 4, 1.0f);
        prior = {-1.5f, -0.5f, -2.0f, -1.0f, -3.0f};
        std::istringstream net("<Nnet> " + yk_test::lstm_record(lstm) + yk_test::affine_record(affine) +
                               yk_test::softmax_record(5) + "</Nnet> ");
        std::istringstream p(yk_test::prior_file(prior));
        EXPECT_TRUE(group.Read(net, true));
        EXPECT_TRUE(group.ReadPrior(p, true));
        EXPECT_EQ(group.CheckRunnable(), "");
    }

    /// Log posteriors computed directly from the layer equations.
    Rows reference(const Rows& x) const {
        std::vector<double> c, r;
        return yk_test::ref_log_softmax(yk_test::ref_affine(affine, yk_test::ref_lstm(lstm, x, c, r)));
    }
};

// Inputs carry 2048 levels of their largest value, the LSTM its own re-quantisations,
// the affine layer 2048 levels of its weights; log posteriors of 5 outputs stay
// within 0.05 of the exact computation.
constexpr double kTolerance = 0.05;

TEST(NnetTest, TinyNetworkMatchesTheDirectComputation) {
    TinyNet t(3);
    Nnet net;
    net.LoadComponent(&t.group, -1);
    net.SetJpFrame(1);
    net.SetMgFrame(1);
    EXPECT_EQ(net.InputDim(), 3);
    EXPECT_EQ(net.OutputDim(), 5);
    EXPECT_EQ(net.GetDeviceID(), -1);
    net.ResetLstmStreams({1});
    std::mt19937 rng(9);
    const Rows x = yk_test::random_rows(rng, 8, 3, 2.0f);
    Matrix<float> out, raw;
    ASSERT_TRUE(net.Propagate(yk_test::to_matrix(x), &out, &raw));
    ASSERT_EQ(out.NumRows(), 8);
    EXPECT_LT(yk_test::max_abs_diff(yk_test::real_rows(raw), t.reference(x)), kTolerance);
    // The output is the raw output less the prior, exactly.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 5; ++c) EXPECT_EQ(out.Row(r)[c], raw.Row(r)[c] - t.prior[static_cast<size_t>(c)]);
}

TEST(NnetTest, StacksAndRepeatsWithAFrameJump) {
    // M = 5, J = 2, N = 10: B = 3 stacked rows (frames 0–4, 2–6, 4–8), 6 output rows.
    TinyNet t(5 * 2);
    Nnet net;
    net.LoadComponent(&t.group, -1);
    net.SetJpFrame(2);
    net.SetMgFrame(5);
    net.ResetLstmStreams({1});
    std::mt19937 rng(4);
    const Rows x = yk_test::random_rows(rng, 10, 2, 1.0f);
    Rows stacked;
    for (int b = 0; b < 3; ++b) {
        std::vector<double> row;
        for (int k = 0; k < 5; ++k) row.insert(row.end(), x[static_cast<size_t>(2 * b + k)].begin(), x[static_cast<size_t>(2 * b + k)].end());
        stacked.push_back(row);
    }
    const Rows want = t.reference(stacked);
    Matrix<float> out, raw;
    ASSERT_TRUE(net.Propagate(yk_test::to_matrix(x), &out, &raw));
    ASSERT_EQ(raw.NumRows(), 6);
    const Rows got = yk_test::real_rows(raw);
    for (int q = 0; q < 6; ++q) {
        EXPECT_EQ(got[static_cast<size_t>(q)], got[static_cast<size_t>(q - q % 2)]) << q;
        for (int c = 0; c < 5; ++c)
            EXPECT_NEAR(got[static_cast<size_t>(q)][static_cast<size_t>(c)], want[static_cast<size_t>(q / 2)][static_cast<size_t>(c)], kTolerance);
    }

    // N = 4 < M: nothing is computed and the outputs stay as they were.
    Matrix<float> kept = out;
    ASSERT_TRUE(net.Propagate(yk_test::to_matrix(Rows(x.begin(), x.begin() + 4)), &out, &raw));
    EXPECT_EQ(yk_test::real_rows(out), yk_test::real_rows(kept));
}

TEST(NnetTest, FrameStepBelowOneIsRefused) {
    TinyNet t(3);
    Nnet net;
    net.LoadComponent(&t.group, -1);
    net.SetJpFrame(0);
    net.SetMgFrame(1);
    Matrix<float> out;
    bool ok = true;
    const std::string said = yk_test::captured_stdout([&] { ok = net.Propagate(yk_test::to_matrix({{1, 2, 3}}), &out, nullptr); });
    EXPECT_FALSE(ok);
    EXPECT_NE(said.find("error set jpframe 0"), std::string::npos) << said;
    EXPECT_EQ(out.NumRows(), 0);
}

TEST(NnetTest, ResetMakesUtterancesIndependent) {
    TinyNet t(3);
    Nnet net;
    net.LoadComponent(&t.group, -1);
    net.SetJpFrame(1);
    net.SetMgFrame(1);
    std::mt19937 rng(21);
    const Matrix<float> a = yk_test::to_matrix(yk_test::random_rows(rng, 5, 3, 1.0f));
    const Matrix<float> b = yk_test::to_matrix(yk_test::random_rows(rng, 5, 3, 1.0f));
    Matrix<float> fresh, continued, after_reset;
    net.ResetLstmStreams({1});
    ASSERT_TRUE(net.Propagate(b, &fresh, nullptr));
    net.ResetLstmStreams({1});
    ASSERT_TRUE(net.Propagate(a, &continued, nullptr));
    ASSERT_TRUE(net.Propagate(b, &continued, nullptr));  // carries a's state
    net.ResetLstmStreams({1});
    ASSERT_TRUE(net.Propagate(b, &after_reset, nullptr));
    EXPECT_EQ(yk_test::real_rows(after_reset), yk_test::real_rows(fresh));
    EXPECT_NE(yk_test::real_rows(continued), yk_test::real_rows(fresh));

    // A network never reset starts from a zero state as well.
    Nnet unreset;
    unreset.LoadComponent(&t.group, -1);
    Matrix<float> first;
    ASSERT_TRUE(unreset.Propagate(b, &first, nullptr));
    EXPECT_EQ(yk_test::real_rows(first), yk_test::real_rows(fresh));
}

TEST(NnetTest, AllZeroInputGivesZeroActivations) {
    TinyNet t(3);
    Nnet net;
    net.LoadComponent(&t.group, -1);
    net.ResetLstmStreams({1});
    const Rows zeros(4, std::vector<double>(3, 0.0));
    Matrix<float> out, raw;
    ASSERT_TRUE(net.Propagate(yk_test::to_matrix(zeros), &out, &raw));
    EXPECT_LT(yk_test::max_abs_diff(yk_test::real_rows(raw), t.reference(zeros)), kTolerance);
}

TEST(NnetTest, WrongInputWidthAndMissingOutput) {
    TinyNet t(3);
    Nnet net;
    net.LoadComponent(&t.group, -1);
    Matrix<float> out;
    bool ok = true;
    const std::string said = yk_test::captured_stdout([&] { ok = net.Propagate(yk_test::to_matrix({{1, 2}}), &out, nullptr); });
    EXPECT_FALSE(ok);
    EXPECT_NE(said.find("error input dim 3 2"), std::string::npos) << said;
    yk_test::expect_nnet_error([&] { net.Propagate(out, nullptr, nullptr); }, "NULL != out");

    ComponentGroup empty;
    Nnet none;
    none.LoadComponent(&empty, -1);
    yk_test::expect_nnet_error([&] { (void)none.InputDim(); },
                               "comp_group_ != nullptr && comp_group_->NumComponents() != 0");
    // With no layers the output is a copy of the input, never its storage.
    const Matrix<float> in = yk_test::to_matrix({{1, 2}});
    ASSERT_TRUE(none.Propagate(in, &out, nullptr));
    EXPECT_NE(out.Data(), in.Data());
    EXPECT_EQ(out.Row(0)[1], 2.0f);
}


// Random networks of zero to three LSTM layers, an affine and a softmax layer, with every
// frame step and window, fed utterances of several blocks: every output row against the
// layer equations in double precision, the state carried across blocks and cleared by a
// reset. Layers at both parities and state matrices of different shapes are exercised.
TEST(NnetTest, RandomNetworksFollowTheLayerEquationsAcrossBlocks) {
    std::mt19937 rng(31);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 60; ++round) {
        const int F = pick(1, 6), J = pick(1, 3), M = J == 1 ? 1 : pick(1, 4), lstm_layers = pick(0, 3);
        const int outputs = pick(1, 9);
        std::vector<yk_test::LstmSpec> lstms;
        std::string bytes = "<Nnet> ";
        int width = F * M;
        for (int k = 0; k < lstm_layers; ++k) {
            lstms.push_back(yk_test::random_lstm(rng, width, pick(1, 18), pick(1, 18)));
            bytes += yk_test::lstm_record(lstms.back());
            width = lstms.back().out;
        }
        const yk_test::AffineSpec affine = yk_test::random_affine(rng, outputs, width, 1.0f);
        bytes += yk_test::affine_record(affine) + yk_test::softmax_record(outputs) + "</Nnet> ";
        const std::vector<float> prior = yk_test::random_values(rng, static_cast<size_t>(outputs), 3.0f);
        ComponentGroup group;
        std::istringstream net_bytes(bytes), prior_bytes(yk_test::prior_file(prior));
        ASSERT_TRUE(group.Read(net_bytes, true));
        ASSERT_TRUE(group.ReadPrior(prior_bytes, true));
        ASSERT_EQ(group.CheckRunnable(), "");
        Nnet net;
        net.LoadComponent(&group, -1);
        net.SetJpFrame(J);
        net.SetMgFrame(M);
        for (int utterance = 0; utterance < 2; ++utterance) {
            net.ResetLstmStreams({1});
            std::vector<std::vector<double>> cells(lstms.size()), projections(lstms.size());
            const int blocks = pick(1, 3);
            for (int block = 0; block < blocks; ++block) {
                SCOPED_TRACE(testing::Message() << "round " << round << " utterance " << utterance << " block "
                                                << block << ": F " << F << " J " << J << " M " << M << " LSTMs "
                                                << lstm_layers);
                const int N = pick(M, M + 11);
                const Rows x = yk_test::random_rows(rng, N, F, 2.0f);
                const int B = (N - M + J) / J;
                Rows h;
                for (int b = 0; b < B; ++b) {
                    std::vector<double> row;
                    for (int k = 0; k < M; ++k) {
                        const std::vector<double>& frame = x[static_cast<size_t>(J * b + k)];
                        row.insert(row.end(), frame.begin(), frame.end());
                    }
                    h.push_back(row);
                }
                for (size_t k = 0; k < lstms.size(); ++k) h = yk_test::ref_lstm(lstms[k], h, cells[k], projections[k]);
                const Rows want = yk_test::ref_log_softmax(yk_test::ref_affine(affine, h));
                Matrix<float> out, raw;
                ASSERT_TRUE(net.Propagate(yk_test::to_matrix(x), &out, &raw));
                ASSERT_EQ(raw.NumRows(), B * J);
                ASSERT_EQ(raw.NumCols(), outputs);
                for (int q = 0; q < B * J; ++q) {
                    for (int d = 0; d < outputs; ++d) {
                        const double exact = want[static_cast<size_t>(q / J)][static_cast<size_t>(d)];
                        EXPECT_NEAR(raw.Row(q)[d], exact, kTolerance) << q << " " << d;
                        EXPECT_EQ(out.Row(q)[d], raw.Row(q)[d] - prior[static_cast<size_t>(d)]);
                    }
                }
            }
        }
    }
}

// Selective evaluation: M = 3, J = 2, 8 frames → 3 stacked rows. Expected values come
// from the direct computation of the layers (logits, then the log-softmax over the
// flagged outputs by hand).
struct SelectiveRig {
    TinyNet t{3 * 2};
    Nnet net;
    Rows x, logits;

    SelectiveRig() {
        net.LoadComponent(&t.group, -1);
        net.SetJpFrame(2);
        net.SetMgFrame(3);
        net.ResetLstmStreams({1});
        std::mt19937 rng(12);
        x = yk_test::random_rows(rng, 8, 2, 1.0f);
        Rows stacked;
        for (int b = 0; b < 3; ++b) {
            std::vector<double> row;
            for (int k = 0; k < 3; ++k)
                row.insert(row.end(), x[static_cast<size_t>(2 * b + k)].begin(), x[static_cast<size_t>(2 * b + k)].end());
            stacked.push_back(row);
        }
        std::vector<double> c, r;
        logits = yk_test::ref_affine(t.affine, yk_test::ref_lstm(t.lstm, stacked, c, r));
    }
    // log-softmax of the given logits over the flagged outputs
    static std::vector<double> log_softmax(const std::vector<double>& z, const std::vector<int32_t>& flags) {
        double s = 0.0;
        for (size_t d = 0; d < z.size(); ++d)
            if (flags[d] != 0) s += std::exp(z[d]);
        std::vector<double> out(z.size(), 0.0);
        for (size_t d = 0; d < z.size(); ++d) out[d] = z[d] - std::log(s);
        return out;
    }
};

TEST(NnetTest, SelectiveOutputsMatchTheFullComputation) {
    SelectiveRig g;
    Nnet full;
    full.LoadComponent(&g.t.group, -1);
    full.SetJpFrame(2);
    full.SetMgFrame(3);
    full.ResetLstmStreams({1});
    Matrix<float> full_out, full_raw;
    ASSERT_TRUE(full.Propagate(yk_test::to_matrix(g.x), &full_out, &full_raw));
    ASSERT_TRUE(g.net.PropagateNoSoftmax(yk_test::to_matrix(g.x)));
    const std::vector<int32_t> all(5, 1), some = {1, 0, 1, 0, 1};
    for (int q = 0; q < 6; q += 2) {
        const std::vector<int32_t>& flags = q == 2 ? some : all;
        Matrix<float> out, raw;
        ASSERT_TRUE(g.net.GetSoftmaxLayer(&out, &raw, q, flags.data()));
        const std::vector<double> want = SelectiveRig::log_softmax(g.logits[static_cast<size_t>(q / 2)], flags);
        for (int d = 0; d < 5; ++d) {
            if (flags[static_cast<size_t>(d)] == 0) continue;
            EXPECT_NEAR(raw.Row(0)[d], want[static_cast<size_t>(d)], kTolerance) << q << " " << d;
            EXPECT_EQ(out.Row(0)[d], raw.Row(0)[d] - g.t.prior[static_cast<size_t>(d)]);
            // With every output flagged the full forward pass gives the same numbers, up
            // to the bias being rounded at another magnitude there.
            if (flags == all) {
                EXPECT_NEAR(raw.Row(0)[d], full_raw.Row(q)[d], 1e-3) << q << " " << d;
            }
        }
    }
}

TEST(NnetTest, OddFrameComputesOnlyWhatItsEvenFrameDidNot) {
    SelectiveRig g;
    ASSERT_TRUE(g.net.PropagateNoSoftmax(yk_test::to_matrix(g.x)));
    const std::vector<int32_t> even = {1, 1, 0, 0, 0}, odd = {1, 0, 1, 0, 0};
    Matrix<float> out, raw;
    ASSERT_TRUE(g.net.GetSoftmaxLayer(&out, &raw, 2, even.data()));
    ASSERT_TRUE(g.net.GetSoftmaxLayer(&out, &raw, 3, odd.data()));
    // Output 0 was computed for frame 2, so frame 3 holds only its bias there; output 2
    // is new. Both take part in frame 3's log-softmax.
    std::vector<double> z = g.logits[1];
    z[0] = g.t.affine.b[0];
    const std::vector<double> want = SelectiveRig::log_softmax(z, odd);
    EXPECT_NEAR(raw.Row(0)[0], want[0], kTolerance);
    EXPECT_NEAR(raw.Row(0)[2], want[2], kTolerance);
}

TEST(NnetTest, BlockShorterThanTheWindowKeepsNoRows) {
    SelectiveRig g;
    ASSERT_TRUE(g.net.PropagateNoSoftmax(yk_test::to_matrix(g.x)));
    // Two frames for a window of 3: nothing is kept, so no frame can be read from the
    // previous block's rows.
    const Rows short_block(g.x.begin(), g.x.begin() + 2);
    ASSERT_TRUE(g.net.PropagateNoSoftmax(yk_test::to_matrix(short_block)));
    const std::vector<int32_t> all(5, 1);
    Matrix<float> out, raw;
    out.Resize(1, 5);
    out.Row(0)[0] = 42.0f;
    bool written = true;
    yk_test::captured_stdout([&] { written = g.net.GetSoftmaxLayer(&out, &raw, 0, all.data()); });
    EXPECT_FALSE(written);
    EXPECT_EQ(out.Row(0)[0], 42.0f);
}

TEST(NnetTest, SelectiveEvaluationLimits) {
    SelectiveRig g;
    ASSERT_TRUE(g.net.PropagateNoSoftmax(yk_test::to_matrix(g.x)));
    const std::vector<int32_t> all(5, 1);
    Matrix<float> out, raw;
    out.Resize(1, 5);
    out.Row(0)[0] = 42.0f;
    // Frame 8 → row 4 > 3 kept rows: nothing written.
    EXPECT_FALSE(g.net.GetSoftmaxLayer(&out, &raw, 8, all.data()));
    EXPECT_EQ(out.Row(0)[0], 42.0f);
    // A frame step other than 2 is refused with a message, not an exit.
    Nnet one;
    one.LoadComponent(&g.t.group, -1);
    one.SetJpFrame(1);
    const std::string text = yk_test::captured_stdout([&] {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(one.PropagateNoSoftmax(yk_test::to_matrix(g.x)));
        std::cout << testing::internal::GetCapturedStderr();
    });
    EXPECT_NE(text.find("selective evaluation needs jpframe 2, not 1"), std::string::npos) << text;
}

}  // namespace
}  // namespace yk_decoder
