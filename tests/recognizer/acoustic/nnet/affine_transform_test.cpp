/*
 * Checks the affine layer's integer and float passes and the softmax that follows such a layer in
 * a network. Layers are read from serialized records, fed quantised input, and their integer
 * output is divided by its magnitude before it is compared with a double precision reference. A
 * matrix carries one magnitude for all its values, so a wrong scale would show as a wrong real
 * value. Read and shape errors are reported on stdout and by a false return value.
 */
#include "recognizer/acoustic/nnet/affine_transform.h"

#include <gtest/gtest.h>

#include <random>

#include "recognizer/acoustic/nnet/softmax.h"
#include "tests/recognizer/acoustic/nnet/layer_helpers.h"
#include "tests/support/nnet_checks.h"
#include "tests/support/nnet_files.h"

namespace yk_decoder {
namespace {

using yk_test::AffineSpec;
using yk_test::Rows;

// The cast is unchecked, so the caller must pass a layer read from an affine record.
const AffineTransform& as_affine(const std::unique_ptr<Component>& c) {
    return static_cast<const AffineTransform&>(*c);
}

// Runs the 16-bit overload of Propagate, chosen by the matrix types, and converts the 32-bit
// result back to real values.
Rows run16(const Component& layer, const Rows& x) {
    Matrix<int16_t> in = yk_test::quantized_input(x);
    Matrix<int32_t> out;
    EXPECT_TRUE(layer.Propagate(in, out));
    return yk_test::real_rows(out);
}

TEST(AffineTransformTest, LargestWeightQuantisesToFullScale) {
    // w = 1.5: weights × 2048 / 1.5, rounded half away from zero (worked by hand).
    const AffineSpec a{2, 3, {1.5f, -0.75f, 0.5f, -1.5f, 0.0f, 0.1f}, {0.3f, -3.0f}};
    const auto layer = yk_test::read_layer(yk_test::affine_record(a));
    // The scale is 2048 / 1.5 = 1365.33, set by the largest absolute weight. 0.5 becomes 682.67
    // and rounds to 683; 0.1 becomes 136.53 and rounds to 137.
    const Matrix<int16_t>& w = as_affine(layer).GetLinearityShort();
    const int16_t want[2][3] = {{2048, -1024, 683}, {-2048, 0, 137}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(w.Row(r)[c], want[r][c]) << r << " " << c;
    EXPECT_FLOAT_EQ(w.Mag(), 2048.0f / 1.5f);
    // The bias uses the scale of the weights but does not take part in choosing it, so −3.0
    // reaches −4096, beyond the ±2048 range of the weights.
    EXPECT_EQ(as_affine(layer).GetBiasInt().Data()[0], 410);    // 0.3 × 1365.33
    EXPECT_EQ(as_affine(layer).GetBiasInt().Data()[1], -4096);  // −3 × 1365.33
}

TEST(AffineTransformTest, SixteenBitOutputStaysNearTheExactProduct) {
    // Inputs and weights each carry 2048 levels of their largest value, so the relative
    // error of a sum of n terms stays below about n / 2048 of its largest term.
    const struct {
        int out, in, frames;
        double tolerance;
    } cases[] = {{4, 3, 2, 0.005}, {16, 40, 7, 0.02}, {33, 129, 3, 0.05}};
    std::mt19937 rng(3);
    for (const auto& k : cases) {
        const AffineSpec a = yk_test::random_affine(rng, k.out, k.in);
        const auto layer = yk_test::read_layer(yk_test::affine_record(a));
        const Rows x = yk_test::random_rows(rng, k.frames, k.in, 1.0f);
        const Rows want = yk_test::ref_affine(a, x);
        EXPECT_LT(yk_test::max_abs_diff(run16(*layer, x), want), k.tolerance) << k.out << "x" << k.in;
        // The float overload of the same layer is held to 1e-5, much finer than one quantisation
        // step of 1 / 2048, about 0.0005.
        Matrix<float> in = yk_test::to_matrix(x), out;
        ASSERT_TRUE(layer->Propagate(in, out));
        EXPECT_LT(yk_test::max_abs_diff(yk_test::real_rows(out), want), 1e-5);
    }
}

// The largest weight is 0 here, so 2048 divided by it gives no usable scale. The layer still has
// to carry the bias through the integer pass.
TEST(AffineTransformTest, AllZeroWeightsStillGiveTheBias) {
    const AffineSpec a{2, 2, {0, 0, 0, 0}, {0.25f, -1.0f}};
    const auto layer = yk_test::read_layer(yk_test::affine_record(a));
    const Rows got = run16(*layer, {{0.3, -0.4}});
    EXPECT_NEAR(got[0][0], 0.25, 1e-3);
    EXPECT_NEAR(got[0][1], -1.0, 1e-3);
}

TEST(AffineTransformTest, OptionalCoefficientsAreSkipped) {
    const AffineSpec a{2, 2, {1, 2, 3, 4}, {0, 1}};
    const Rows x = {{0.5, 1.0}};
    for (const auto& [coefs, norm] : {std::pair{false, false}, {true, false}, {true, true}}) {
        // The two flags choose which optional fields the record has; the output must be the same
        // for each accepted combination.
        const auto layer = yk_test::read_layer(yk_test::affine_record(a, coefs, norm));
        ASSERT_NE(layer, nullptr) << coefs << norm;
        EXPECT_LT(yk_test::max_abs_diff(run16(*layer, x), yk_test::ref_affine(a, x)), 0.01);
    }
    // The maximum norm only ever follows the coefficients.
    std::istringstream in(yk_test::affine_record(a, false, true));
    std::unique_ptr<Component> layer;
    const std::string said = yk_test::captured_stdout([&] { EXPECT_FALSE(Component::Read(in, true, layer)); });
    EXPECT_NE(said.find("Expected token \"<LearnRateCoef>\", got instead \"<MaxNorm>\"."), std::string::npos) << said;
}

TEST(AffineTransformTest, RecordShapeAndInputWidthAreChecked) {
    // Weights of 2 × 2 under a record that says 3 × 2.
    std::string bytes = yk_test::affine_record({2, 2, {1, 2, 3, 4}, {0, 1}});
    // After the marker's '>' come a space, a size byte and the output dimension, lowest byte
    // first. Offset 3 is that lowest byte, so the record says 3 outputs while its matrix still has
    // 2 rows.
    bytes[bytes.find('>') + 3] = 3;
    std::istringstream in(bytes);
    std::unique_ptr<Component> layer;
    std::string said = yk_test::captured_stdout([&] { EXPECT_FALSE(Component::Read(in, true, layer)); });
    EXPECT_NE(said.find("affine shape 2x2 bias 2 does not match the record 3x2"), std::string::npos) << said;

    const auto ok = yk_test::read_layer(yk_test::affine_record({2, 2, {1, 2, 3, 4}, {0, 1}}));
    Matrix<int16_t> wide;
    wide.Resize(1, 3);
    wide.SetZero();
    Matrix<int32_t> out;
    said = yk_test::captured_stdout([&] { EXPECT_FALSE(ok->Propagate(wide, out)); });
    // The message names the 2 inputs the layer expects, not the 3 columns it was given.
    EXPECT_NE(said.find("error input dim 2"), std::string::npos) << said;
}

TEST(SoftmaxTest, IntegerRowsBecomeLogPosteriors) {
    Softmax s(3, 3);
    Matrix<int32_t> in;
    in.Resize(2, 3);
    // With magnitude 4, the integers 4, 8 and −4 stand for 1, 2 and −1.
    in.SetMag(4.0f);
    const int32_t v[2][3] = {{4, 8, -4}, {0, 0, 0}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) in.Row(r)[c] = v[r][c];
    Matrix<float> out;
    ASSERT_TRUE(s.Propagate(in, out));
    const Rows want = yk_test::ref_log_softmax({{1, 2, -1}, {0, 0, 0}});
    EXPECT_LT(yk_test::max_abs_diff(yk_test::real_rows(out), want), 1e-6);
    // Three equal inputs have probability 1/3 each, so the output is −log 3, about −1.0986: a log,
    // not a probability.
    EXPECT_NEAR(out.Row(1)[0], -std::log(3.0), 1e-6);
}

}  // namespace
}  // namespace yk_decoder
