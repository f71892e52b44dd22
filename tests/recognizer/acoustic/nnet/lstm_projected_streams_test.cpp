#include "recognizer/acoustic/nnet/lstm_projected_streams.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/recognizer/acoustic/nnet/layer_helpers.h"
#include "tests/support/nnet_checks.h"
#include "tests/support/nnet_files.h"

namespace yk_decoder {
namespace {

using yk_test::LstmSpec;
using yk_test::Rows;

// The 16-bit path's error budget: inputs and activations carry 2048 levels of their
// largest value, weights 16384 levels of w, and each frame re-quantises its
// projection; on layers with weights up to 0.5 and inputs up to 1 this stays well
// inside 0.02 of the exact equations.
constexpr double kTolerance = 0.02;

struct LayerRun {
    Rows out;
    Matrix<float> state;
};

LayerRun run16(const Component& layer, const Rows& x, Matrix<float> state) {
    Matrix<int16_t> in = yk_test::quantized_input(x), out, ss;
    Matrix<int32_t> is;
    EXPECT_TRUE(layer.Propagate(in, out, ss, is, state));
    return {yk_test::real_rows(out), std::move(state)};
}

Matrix<float> zero_state(const LstmProjectedStreams& l) {
    Matrix<float> s;
    s.Resize(1, l.GetPrevStateDim());
    s.SetZero();
    return s;
}

const LstmProjectedStreams& as_lstm(const std::unique_ptr<Component>& c) {
    return static_cast<const LstmProjectedStreams&>(*c);
}

// A 2-cell layer with hand weights: input 2, projection 2.
LstmSpec hand_layer() {
    LstmSpec l;
    l.in = 2;
    l.cells = 2;
    l.out = 2;
    l.gx = {0.5f, -0.25f, 0.1f, 0.3f,    // g
            0.2f, 0.4f,   -0.3f, 0.1f,   // i
            0.6f, -0.1f,  0.05f, 0.2f,   // f
            -0.2f, 0.3f,  0.4f, -0.5f};  // o
    l.gr = {0.1f, 0.2f, -0.1f, 0.3f, 0.25f, -0.2f, 0.1f, 0.1f,
            0.3f, 0.0f, -0.2f, 0.2f, 0.15f, 0.05f, -0.3f, 0.2f};
    l.bias = {0.1f, -0.1f, 0.2f, 0.0f, 0.5f, 0.3f, -0.2f, 0.1f};
    l.pi = {0.2f, -0.1f};
    l.pf = {0.1f, 0.3f};
    l.po = {-0.2f, 0.25f};
    l.proj = {0.7f, -0.4f, 0.3f, 0.9f};
    return l;
}

const Rows kFrames = {{0.5, -0.2}, {1.0, 0.3}, {-0.7, 0.8}, {0.1, 0.1}, {-1.0, -0.5}};

TEST(LstmProjectedStreamsTest, HandWeightsFollowTheEquations) {
    const LstmSpec spec = hand_layer();
    const auto layer = yk_test::read_layer(yk_test::lstm_record(spec));
    EXPECT_EQ(layer->GetType(), Component::kLstmProjectedStreams);
    EXPECT_EQ(as_lstm(layer).GetPrevStateDim(), 4);
    EXPECT_EQ(as_lstm(layer).NumStreams(), 1);  // fixed when read, never by propagation
    EXPECT_FLOAT_EQ(as_lstm(layer).QuantReference(), 1.0f);  // every weight below 1

    std::vector<double> c, r;
    const Rows want = yk_test::ref_lstm(spec, kFrames, c, r);
    const LayerRun got = run16(*layer, kFrames, zero_state(as_lstm(layer)));
    EXPECT_LT(yk_test::max_abs_diff(got.out, want), kTolerance);
    // The state carries the last frame's cell and projection as real values.
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(got.state.Row(0)[k], c[static_cast<size_t>(k)], kTolerance);
    for (int j = 0; j < 2; ++j) EXPECT_NEAR(got.state.Row(0)[2 + j], r[static_cast<size_t>(j)], kTolerance);

    // The float form computes the same equations.
    Matrix<float> in = yk_test::to_matrix(kFrames), out, scratch, state = zero_state(as_lstm(layer));
    ASSERT_TRUE(layer->Propagate(in, out, scratch, state));
    EXPECT_LT(yk_test::max_abs_diff(yk_test::real_rows(out), want), 1e-5);
}

TEST(LstmProjectedStreamsTest, RandomLayers16BitStayNearTheFloatForm) {
    const struct {
        int in, cells, out, frames;
    } cases[] = {{3, 4, 2, 6}, {8, 16, 6, 12}, {5, 7, 5, 1}, {20, 32, 16, 9}};
    std::mt19937 rng(7);
    for (const auto& k : cases) {
        const LstmSpec spec = yk_test::random_lstm(rng, k.in, k.cells, k.out);
        const auto layer = yk_test::read_layer(yk_test::lstm_record(spec));
        const Rows x = yk_test::random_rows(rng, k.frames, k.in, 1.0f);
        Matrix<float> in = yk_test::to_matrix(x), out, scratch, state = zero_state(as_lstm(layer));
        ASSERT_TRUE(layer->Propagate(in, out, scratch, state));
        const LayerRun fixed = run16(*layer, x, zero_state(as_lstm(layer)));
        EXPECT_LT(yk_test::max_abs_diff(fixed.out, yk_test::real_rows(out)), kTolerance)
            << k.in << " " << k.cells << " " << k.out;
    }
}

TEST(LstmProjectedStreamsTest, ZeroStateAddsNoRecurrentTerm) {
    // Two layers that differ only in their recurrent weights agree exactly on the first
    // frame from a zero state: r0 = 0 contributes nothing, whatever V is.
    LstmSpec a = hand_layer(), b = hand_layer();
    for (float& v : b.gr) v = -v * 0.5f;
    const auto la = yk_test::read_layer(yk_test::lstm_record(a));
    const auto lb = yk_test::read_layer(yk_test::lstm_record(b));
    const Rows one = {kFrames[0]};
    const LayerRun ra = run16(*la, one, zero_state(as_lstm(la)));
    const LayerRun rb = run16(*lb, one, zero_state(as_lstm(lb)));
    EXPECT_EQ(ra.out, rb.out);
    EXPECT_NE(run16(*la, kFrames, zero_state(as_lstm(la))).out[1], run16(*lb, kFrames, zero_state(as_lstm(lb))).out[1]);
}

TEST(LstmProjectedStreamsTest, CellIsClampedAtFifty) {
    // g → 1, i → 1, f → 1: the cell grows by about 1 per frame from a state of 49.5.
    LstmSpec l = hand_layer();
    std::fill(l.gx.begin(), l.gx.end(), 0.0f);
    std::fill(l.gr.begin(), l.gr.end(), 0.0f);
    std::fill(l.pi.begin(), l.pi.end(), 0.0f);
    std::fill(l.pf.begin(), l.pf.end(), 0.0f);
    std::fill(l.po.begin(), l.po.end(), 0.0f);
    l.bias = {20, 20, 20, 20, 20, 20, 0, 0};
    const auto layer = yk_test::read_layer(yk_test::lstm_record(l));
    Matrix<float> state = zero_state(as_lstm(layer));
    state.Row(0)[0] = 49.5f;
    state.Row(0)[1] = -49.5f;
    const Rows x = {{0.1, 0.1}, {0.1, 0.1}, {0.1, 0.1}};
    std::vector<double> c = {49.5, -49.5}, r = {0.0, 0.0};
    const Rows want = yk_test::ref_lstm(l, x, c, r);
    const LayerRun got = run16(*layer, x, state);
    EXPECT_DOUBLE_EQ(c[0], 50.0);
    EXPECT_NEAR(got.state.Row(0)[0], 50.0, 1e-3);
    EXPECT_LE(got.state.Row(0)[0], 50.0f);
    EXPECT_NEAR(c[1], -46.5, 1e-6);  // −49.5 + 1 per frame, below the clamp
    EXPECT_NEAR(got.state.Row(0)[1], c[1], 1e-3);
    EXPECT_LT(yk_test::max_abs_diff(got.out, want), kTolerance);
}

TEST(LstmProjectedStreamsTest, TwoBlocksMatchOneBlock) {
    std::mt19937 rng(11);
    const LstmSpec spec = yk_test::random_lstm(rng, 6, 8, 4);
    const auto layer = yk_test::read_layer(yk_test::lstm_record(spec));
    const Rows x = yk_test::random_rows(rng, 10, 6, 1.0f);
    const LayerRun whole = run16(*layer, x, zero_state(as_lstm(layer)));
    const Rows first(x.begin(), x.begin() + 4), second(x.begin() + 4, x.end());
    const LayerRun a = run16(*layer, first, zero_state(as_lstm(layer)));
    const LayerRun b = run16(*layer, second, a.state);
    Rows joined = a.out;
    joined.insert(joined.end(), b.out.begin(), b.out.end());
    // Each block re-quantises its own input and output to its largest value.
    EXPECT_LT(yk_test::max_abs_diff(joined, whole.out), kTolerance);
}

TEST(LstmProjectedStreamsTest, LargeProjectionWidensTheQuantisationRange) {
    // Projection weights of 3 with gate weights below 1: at 16384 per unit they would
    // need 49152, beyond int16; the reference widens so they fit and the output holds.
    LstmSpec l = hand_layer();
    l.proj = {3.0f, -2.5f, 1.0f, 2.0f};
    const auto layer = yk_test::read_layer(yk_test::lstm_record(l));
    EXPECT_NEAR(as_lstm(layer).QuantReference(), 3.0f * 16384.0f / 32767.0f, 1e-5);
    std::vector<double> c, r;
    const Rows want = yk_test::ref_lstm(l, kFrames, c, r);
    EXPECT_LT(yk_test::max_abs_diff(run16(*layer, kFrames, zero_state(as_lstm(layer))).out, want), 3 * kTolerance);
}

TEST(LstmProjectedStreamsTest, WrongInputWidthOrStateIsRefused) {
    const auto layer = yk_test::read_layer(yk_test::lstm_record(hand_layer()));
    Matrix<int16_t> in, out, ss;
    Matrix<int32_t> is;
    Matrix<float> state = zero_state(as_lstm(layer));
    in.Resize(2, 3);
    in.SetZero();
    const std::string said = yk_test::captured_stdout([&] { EXPECT_FALSE(layer->Propagate(in, out, ss, is, state)); });
    EXPECT_NE(said.find("error input dim 2 3"), std::string::npos) << said;

    in.Resize(2, 2);
    in.SetZero();
    Matrix<float> no_state;
    yk_test::expect_nnet_error([&] { layer->Propagate(in, out, ss, is, no_state); },
                               "state.NumRows() == nstream_ && state.NumCols() == GetPrevStateDim()");
}

TEST(LstmProjectedStreamsTest, DamagedRecordsFail) {
    const LstmSpec good = hand_layer();
    LstmSpec short_peephole = good;
    short_peephole.po.pop_back();
    std::string bad_token = yk_test::lstm_record(good);
    bad_token.replace(bad_token.find("<CellDim>"), 9, "<CellDum>");
    const struct {
        std::string bytes, message;
    } cases[] = {
        {yk_test::lstm_record(short_peephole), "lstm peephole_out is 1x1, the record needs 2x1"},
        {bad_token, "Expected token \"<CellDim>\", got instead \"<CellDum>\"."},
        {yk_test::lstm_record(good).substr(0, 120), "failed to read matrix"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.bytes);
        std::unique_ptr<Component> layer;
        const std::string said = yk_test::captured_stdout([&] { EXPECT_FALSE(Component::Read(in, true, layer)); });
        EXPECT_EQ(layer, nullptr);
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
    }
}

}  // namespace
}  // namespace yk_decoder
