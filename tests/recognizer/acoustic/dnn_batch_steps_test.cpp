#include "recognizer/acoustic/dnn_batch_steps.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <random>
#include <vector>

#include "recognizer/acoustic/fix_point_dnn_model.h"
#include "tests/support/dnn_model_kit.h"

namespace {

using namespace DX_SR::DNN;

// Computed frame k reads entries s − half + 2k … s + half + 2k; the counts below are worked
// by hand from that, so a frame whose window would leave the arrays is never computed.
TEST(DnnBatchSteps, ComputedFramesKeepTheirWindowInsideTheArrays) {
    struct Case {
        int window, length, start, end, calc_start, calc_end, computed;
    };
    const Case cases[] = {
        // A calc end past the end index, with frames 0 to 9 stored: frame 5's window
        // needs entry 10.
        {11, 10, 5, 5, 5, 6, 0},
        {11, 11, 5, 6, 5, 6, 1},
        {5, 4, 2, 2, 5, 6, 0},
        {3, 2, 1, 1, 5, 6, 0},
        {3, 3, 1, 2, 5, 6, 1},
        // Frames 5 to 35 of 40 stored: pairs from 5 to 33 fit, frame 35 would need 40.
        {11, 40, 5, 35, 5, 36, 15},
    };
    for (const Case& c : cases) {
        std::vector<float> frame(4, 0.0f);
        std::vector<float*> entries(static_cast<size_t>(c.length), frame.data());
        DX_SR::IModels::Batch b;
        b.frames = entries.data();
        b.scores = entries.data();
        b.start_index = c.start;
        b.end_index = c.end;
        b.array_length = c.length;
        b.calc_start = c.calc_start;
        b.calc_end = c.calc_end;
        BatchPlan plan;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(plan_batch(b, c.window, "test", plan));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(plan.computed, c.computed) << "window " << c.window << ", length " << c.length;
    }
}

// A frame whose window runs one entry past the arrays gets log zero; it must not be
// scored from whatever lies behind the last entry.
TEST(DnnBatchSteps, FixPointModelNeverReadsPastTheArrays) {
    constexpr int kDim = 8, kWindow = 5;
    std::mt19937 rng(7);
    DnnModelResource source;
    yk_test::random_dnn(source, rng, kDim, kWindow, {24, 20, 12});
    FPDnnModelResource q(source);
    FixPointDnnModel m(&q);
    const int outputs = m.gmm_count();
    // Five stored entries, of which the batch owns four: scored frame at entry 2 (half),
    // no frame after it inside the batch.
    yk_test::DnnBatch b(rng, kDim, kWindow, 1, outputs);
    b.batch.end_index = 2;
    b.batch.array_length = 4;
    b.batch.calc_end = b.batch.calc_start + 1;
    const std::vector<int> req(static_cast<size_t>(outputs), 1);
    testing::internal::CaptureStderr();
    m.update_batch(b.batch);
    m.calc(req.data(), 2);
    testing::internal::GetCapturedStderr();
    for (int o = 0; o < outputs; ++o) EXPECT_EQ(b.scores[2][o], -FLT_MAX) << o;
}

}  // namespace
