// Frames per second of the feed-forward DNN acoustic model: 40 features × 11 frames in,
// 4 hidden layers of 1024, 3000 outputs, batches of 200 frames. The 8-bit fixed-point
// model with every output requested and with 10% requested, on the scalar and the SSE
// kernels, and the float model on the SSE kernels.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "recognizer/acoustic/dnn_kernels.h"
#include "recognizer/acoustic/dnn_model.h"
#include "recognizer/acoustic/fix_point_dnn_model.h"
#include "tests/support/dnn_model_kit.h"

namespace {

using namespace DX_SR::DNN;

constexpr int kDim = 40, kWindow = 11, kFrames = 200, kOutputs = 3000;

const DnnModelResource& model() {
    static DnnModelResource r;
    static bool made = false;
    if (!made) {
        std::mt19937 rng(1);
        yk_test::random_dnn(r, rng, kDim, kWindow, {1024, 1024, 1024, 1024, kOutputs}, 0.05f);
        made = true;
    }
    return r;
}

std::vector<int> requested(int every) {
    std::vector<int> r(kOutputs, 0);
    for (int o = 0; o < kOutputs; o += every) r[static_cast<size_t>(o)] = 1;
    return r;
}

template <typename Model>
void run(benchmark::State& state, Model& m) {
    std::mt19937 rng(2);
    yk_test::DnnBatch b(rng, kDim, kWindow, kFrames, kOutputs);
    const std::vector<int> req = requested(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        m.update_batch(b.batch);
        for (int f = b.batch.start_index; f < b.batch.end_index; ++f) m.calc(req.data(), f);
        benchmark::DoNotOptimize(b.scores[static_cast<size_t>(b.batch.start_index)][0]);
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(kFrames) * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    force_kernel_path(KernelPath::Sse);
}

void BM_FixedPoint(benchmark::State& state) {
    force_kernel_path(state.range(1) == 0 ? KernelPath::Scalar : KernelPath::Sse);
    static FPDnnModelResource q(model());
    FixPointDnnModel m(&q);
    run(state, m);
}

void BM_Float(benchmark::State& state) {
    force_kernel_path(KernelPath::Sse);
    DnnModel m(const_cast<DnnModelResource*>(&model()));
    run(state, m);
}

}  // namespace

// Args: every n-th output requested (1: all, 10: 10%), kernel path (0 scalar, 1 SSE).
BENCHMARK(BM_FixedPoint)->Args({1, 0})->Args({1, 1})->Args({10, 0})->Args({10, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Float)->Args({1, 1})->Args({10, 1})->Unit(benchmark::kMillisecond);
