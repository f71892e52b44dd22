// Throughput of the network library's matrix products: the 16-bit product (GOP/s, one
// multiply and one add per term) and the float product (GFLOP/s), each through the scalar
// reference and the vector path this processor takes. The context lines give the
// single-core peak for comparison, from the clock rate in /proc/cpuinfo:
//   16-bit: two 256-bit multiply-adds per cycle, 16 products + 16 sums each = 64 op/cycle;
//   float:  the fixed lane order forbids fused multiply-add, so two 8-wide multiplies and
//           adds per cycle = 32 FLOP/cycle (AVX), 16 with 128-bit SSE.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>

#include "recognizer/acoustic/nnet/cpu_features.h"
#include "recognizer/acoustic/nnet/float_kernels.h"
#include "recognizer/acoustic/nnet/int16_kernels.h"

namespace {

using namespace yk_decoder;

// A batch of frames through one LSTM-sized gate block.
constexpr int32_t kFrames = 20, kInputs = 512, kOutputs = 1024;

double clock_ghz() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("cpu MHz", 0) == 0) return std::stod(line.substr(line.find(':') + 1)) / 1000.0;
    return 0.0;
}

const bool kContext = [] {
    const double ghz = clock_ghz();
    benchmark::AddCustomContext("cpu_ghz", std::to_string(ghz));
    benchmark::AddCustomContext("avx2", cpu_has_avx2() ? "yes" : "no");
    benchmark::AddCustomContext("peak_int16_gops_per_core", std::to_string(64.0 * ghz));
    benchmark::AddCustomContext("peak_float_gflops_per_core_avx", std::to_string(32.0 * ghz));
    benchmark::AddCustomContext("peak_float_gflops_per_core_sse", std::to_string(16.0 * ghz));
    return true;
}();

template <typename T>
void fill(Matrix<T>& m, int32_t rows, int32_t cols, std::mt19937& rng) {
    m.Resize(rows, cols);
    std::uniform_int_distribution<int> d(-2048, 2048);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) m.Row(r)[c] = static_cast<T>(d(rng));
}

void set_rate(benchmark::State& state) {
    state.counters["ops"] = benchmark::Counter(2.0 * kFrames * kInputs * kOutputs,
                                               benchmark::Counter::kIsIterationInvariantRate,
                                               benchmark::Counter::OneK::kIs1000);
}

using DotFn = void (*)(const int16_t*, const int16_t*, int32_t*, uint64_t);

void int16_product(benchmark::State& state, DotFn dot) {
    std::mt19937 rng(1);
    Matrix<int16_t> in, w;
    fill(in, kFrames, kInputs, rng);
    fill(w, kOutputs, kInputs, rng);
    Matrix<int32_t> out;
    out.Resize(kFrames, kOutputs);
    for (auto _ : state) {
        for (int32_t i = 0; i < kFrames; ++i)
            for (int32_t j = 0; j < kOutputs; ++j) {
                int32_t d = 0;
                dot(in.Row(i), w.Row(j), &d, kInputs);
                out.Row(i)[j] = d;
            }
        benchmark::DoNotOptimize(out.Row(0));
    }
    set_rate(state);
}

void BM_Int16ProductScalar(benchmark::State& state) { int16_product(state, dotprod_ref); }
void BM_Int16ProductVector(benchmark::State& state) {
    if (!cpu_has_avx2()) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    int16_product(state, dotprod_avx2);
}
// The kernel as the layers call it (vector path plus the float accumulation).
void BM_Int16AddMatMat(benchmark::State& state) {
    std::mt19937 rng(1);
    Matrix<int16_t> in, w;
    fill(in, kFrames, kInputs, rng);
    fill(w, kOutputs, kInputs, rng);
    Matrix<int32_t> out;
    out.Resize(kFrames, kOutputs);
    for (auto _ : state) {
        AddMatMat(out, in, w, 0, 0);
        benchmark::DoNotOptimize(out.Row(0));
    }
    set_rate(state);
}

using ProductFn = void (*)(const float*, const float*, float&, int32_t);

void float_product(benchmark::State& state, ProductFn product) {
    std::mt19937 rng(2);
    Matrix<float> in, w;
    fill(in, kFrames, kInputs, rng);
    fill(w, kOutputs, kInputs, rng);
    Matrix<float> out;
    out.Resize(kFrames, kOutputs);
    for (auto _ : state) {
        for (int32_t i = 0; i < kFrames; ++i)
            for (int32_t j = 0; j < kOutputs; ++j) product(in.Row(i), w.Row(j), out(i, j), kInputs);
        benchmark::DoNotOptimize(out.Row(0));
    }
    set_rate(state);
}

void BM_FloatProductScalar(benchmark::State& state) { float_product(state, SSE::vector_product_ref); }
void BM_FloatProductSse(benchmark::State& state) { float_product(state, SSE::vector_product_sse); }
void BM_FloatProductAvx(benchmark::State& state) {
    if (!cpu_has_avx()) {
        state.SkipWithError("no AVX on this processor");
        return;
    }
    float_product(state, SSE::vector_product_avx);
}

BENCHMARK(BM_Int16ProductScalar);
BENCHMARK(BM_Int16ProductVector);
BENCHMARK(BM_Int16AddMatMat);
BENCHMARK(BM_FloatProductScalar);
BENCHMARK(BM_FloatProductSse);
BENCHMARK(BM_FloatProductAvx);

}  // namespace
