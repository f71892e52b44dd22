/*
 * Turns small float networks into their fixed-point form and compares the results with numbers
 * worked by hand. One helper builds a single layer for the two quantising tests. The other tests
 * take random networks of three layers, either to see check() pass them or name what is wrong with
 * them, or to compare a converted model with its source. The generators have fixed seeds, so a
 * failure repeats.
 */
#include "recognizer/acoustic/fp_dnn_model_resource.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "tests/support/dnn_model_kit.h"

namespace {

using namespace DX_SR::DNN;

// w is read row by row: entry (r, j) is w[r * cols + j]. It must hold at least rows * cols values,
// and b at least rows.
Component layer(int rows, int cols, const std::vector<float>& w, const std::vector<float>& b, int type) {
    Component c;
    c.type = type;
    c.weights.resize(rows, cols);
    c.bias.resize(1, rows);
    for (int r = 0; r < rows; ++r) {
        for (int j = 0; j < cols; ++j) c.weights.row(r)[j] = w[static_cast<size_t>(r * cols + j)];
        c.bias.row(0)[r] = b[static_cast<size_t>(r)];
    }
    return c;
}

TEST(FPDnnModelResource, QuantisesWeightsToTheRangeAndBiasTo32385) {
    // Largest |w| 0.5: 0.25 → 63.5 → 64, −0.5 → −127, bias 0.25 → 16192.5 → 16193.
    const FixPointComponent q = quantize_component(layer(2, 3, {0.25f, -0.5f, 0.0f, 0.1f, 0.5f, -0.25f}, {0.25f, -1.0f}, 0));
    EXPECT_EQ(q.weight_range, 0.5f);
    EXPECT_EQ(q.weights.row(0)[0], 64);
    EXPECT_EQ(q.weights.row(0)[1], -127);
    EXPECT_EQ(q.weights.row(1)[0], 25);  // 25.4
    EXPECT_EQ(q.weights.row(1)[1], 127);
    EXPECT_EQ(q.weights.row(1)[2], -64);
    EXPECT_EQ(q.bias.row(0)[0], 16193);
    // A bias is scaled by 32385 over the weight range, so -1.0 gives -32385 / 0.5 = -64770, which
    // would not fit in 16 bits.
    EXPECT_EQ(q.bias.row(0)[1], -64770);
    // Columns from 3 up to the stride are padding and must hold zero.
    for (int c = 3; c < q.weights.stride(); ++c) EXPECT_EQ(q.weights.row(0)[c], 0) << c;
}

TEST(FPDnnModelResource, AllZeroLayerQuantisesToZerosWithRangeOne) {
    const FixPointComponent q = quantize_component(layer(1, 2, {0.0f, 0.0f}, {0.5f}, 0));
    // With no weight to set it, the range falls back to 1 and the bias becomes 0.5 * 32385 / 1 =
    // 16192.5, rounded to 16193.
    EXPECT_EQ(q.weight_range, 1.0f);
    EXPECT_EQ(q.weights.row(0)[0], 0);
    EXPECT_EQ(q.weights.row(0)[1], 0);
    EXPECT_EQ(q.bias.row(0)[0], 16193);
}

TEST(FPDnnModelResource, CheckRefusesModelsItCannotScore) {
    std::mt19937 rng(3);
    const auto good = [&rng](DnnModelResource& r) { yk_test::random_dnn(r, rng, 4, 3, {6, 5, 6}); };
    {
        DnnModelResource r;
        good(r);
        EXPECT_EQ(FPDnnModelResource::check(r), "");
    }
    struct Case {
        std::function<void(DnnModelResource&)> damage;
        std::string reason;
    };
    const Case cases[] = {
        {[](DnnModelResource& r) { r.components.pop_back(); }, "a model needs at least 3 layers, this one has 2"},
        {[](DnnModelResource& r) { r.components[1].type = 1; }, "layer 1 has type 1, expected 0"},
        {[](DnnModelResource& r) { r.components[2].type = 0; }, "layer 2 has type 0, expected 1"},
        {[](DnnModelResource& r) { r.input_vec_size = 6; }, "input_vec_size 6 is not a positive multiple of 4"},
        {[](DnnModelResource& r) { r.frame_window = 0; }, "frame window 0 below 1"},
    };
    for (const Case& c : cases) {
        // A fresh network for each case keeps one damage from hiding the next.
        DnnModelResource r;
        good(r);
        c.damage(r);
        EXPECT_EQ(FPDnnModelResource::check(r), c.reason);
    }
}

TEST(FPDnnModelResource, CopiesTheModelAround) {
    std::mt19937 rng(9);
    DnnModelResource r;
    yk_test::random_dnn(r, rng, 4, 3, {8, 7, 6});
    r.scale = 0.7f;
    r.calc_confidence = 1;
    const FPDnnModelResource q(r);
    // Three layers go in; the first is kept apart with its float weights, so two are counted here.
    EXPECT_EQ(q.layer_count, 2);
    EXPECT_EQ(q.dnn_output_cnt(), 6);
    EXPECT_EQ(q.scale, 0.7f);
    EXPECT_EQ(q.calc_confidence, 1);
    EXPECT_EQ(q.input_vec_size, 4);
    EXPECT_EQ(q.frame_window, 3);
    EXPECT_EQ(q.first_layer.weights.row(3)[5], r.components[0].weights.row(3)[5]);
    EXPECT_EQ(q.hmm_dnn_map.hmm_cnt(), 2);
    ASSERT_EQ(q.transition_rows.size(), 1u);
    EXPECT_EQ(q.transition_rows[0][0][4], -2.0f);
    EXPECT_EQ(q.state_output.row(0)[5], r.state_output.row(0)[5]);
}

}  // namespace
