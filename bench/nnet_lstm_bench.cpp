// Frames per second of a 3-layer projected LSTM (512 cells, projection 256, 120 input
// values: 40 features × 3 stacked frames) over blocks of 200 frames: the 16-bit fixed-
// point form the recogniser runs against the float form of the same layers, and the
// whole 16-bit forward pass with a 3000-output affine and softmax layer on top.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "recognizer/acoustic/nnet/component.h"
#include "recognizer/acoustic/nnet/component_group.h"
#include "recognizer/acoustic/nnet/lstm_projected_streams.h"
#include "recognizer/acoustic/nnet/matrix_util.h"
#include "recognizer/acoustic/nnet/nnet.h"
#include "tests/support/nnet_files.h"

namespace {

using namespace yk_decoder;

// kInput feeds only the first layer. kProj is the output width of each LSTM layer and so the input
// width of the next one and of the affine layer.
constexpr int kInput = 120, kCells = 512, kProj = 256, kLayers = 3, kFrames = 200, kOutputs = 3000;

// Builds the layers by writing them as records into one byte string and reading that back through
// ComponentGroup. The fixed seed gives the fixed-point and the float benchmark the same weights.
struct Network {
    ComponentGroup group;

    explicit Network(bool with_output) {
        std::mt19937 rng(1);
        std::string bytes;
        // Layer 0 takes 120 values, layers 1 and 2 take the 256 projected values of the layer
        // below.
        for (int l = 0; l < kLayers; ++l)
            bytes += yk_test::lstm_record(yk_test::random_lstm(rng, l == 0 ? kInput : kProj, kCells, kProj, 0.1f));
        if (with_output)
            bytes += yk_test::affine_record(yk_test::random_affine(rng, kOutputs, kProj, 0.1f)) +
                     yk_test::softmax_record(kOutputs);
        std::istringstream in(bytes);
        group.Read(in, true);
        std::istringstream prior(yk_test::prior_file(std::vector<float>(kOutputs, -8.0f)));
        group.ReadPrior(prior, true);
    }
};

Matrix<float> frames() {
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> d(-3.0f, 3.0f);
    Matrix<float> m;
    m.Resize(kFrames, kInput);
    for (int r = 0; r < kFrames; ++r)
        for (int c = 0; c < kInput; ++c) m.Row(r)[c] = d(rng);
    return m;
}

// One single-row state matrix per LSTM layer, sized by the layer itself. The cast is unchecked: it
// relies on the first kLayers components being the LSTM layers, which Network ensures by writing
// them before the output layers.
std::vector<Matrix<float>> zero_states(const ComponentGroup& g) {
    std::vector<Matrix<float>> states(kLayers);
    for (int l = 0; l < kLayers; ++l) {
        states[l].Resize(1, static_cast<const LstmProjectedStreams&>(g.Comp(l)).GetPrevStateDim());
        states[l].SetZero();
    }
    return states;
}

void BM_Lstm3x512Fixed16(benchmark::State& state) {
    const Network net(false);
    const Matrix<float> in = frames();
    Matrix<int16_t> a, b, ss;
    Matrix<int32_t> is;
    // Set up once, outside the timed loop, so the states are not zeroed again between iterations.
    auto states = zero_states(net.group);
    for (auto _ : state) {
        // Has to run in each iteration, because layer 1 writes its output into a and so overwrites
        // the quantized input.
        LinearQuantize(a, in, in.MaxAbs(), 2048.0f);
        for (int l = 0; l < kLayers; ++l) {
            // The two buffers swap roles by layer: 0 goes a to b, 1 goes b to a, 2 goes a to b.
            // With three layers the result ends in b; an even kLayers would leave it in a.
            net.group.Comp(l).Propagate(l % 2 == 0 ? a : b, l % 2 == 0 ? b : a, ss, is, states[l]);
        }
        benchmark::DoNotOptimize(b.Data());
    }
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Lstm3x512Fixed16)->Unit(benchmark::kMillisecond);

void BM_Lstm3x512Float(benchmark::State& state) {
    const Network net(false);
    const Matrix<float> in = frames();
    Matrix<float> a, b, scratch;
    auto states = zero_states(net.group);
    for (auto _ : state) {
        const Matrix<float>* src = &in;
        for (int l = 0; l < kLayers; ++l) {
            // Here the input stays in its own matrix, so layer 0 writes a, layer 1 writes b and
            // layer 2 writes a, which holds the final output.
            Matrix<float>& dst = l % 2 == 0 ? a : b;
            net.group.Comp(l).Propagate(*src, dst, scratch, states[l]);
            src = &dst;
        }
        benchmark::DoNotOptimize(a.Data());
    }
    // The rate multiplies the 200 frames by the iteration count and divides by the time: 10 ms per
    // block would show as 20,000 frames per second.
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Lstm3x512Float)->Unit(benchmark::kMillisecond);

void BM_ForwardPass16WithOutputLayer(benchmark::State& state) {
    const Network net(true);
    Nnet nnet;
    // Takes the address of net.group; net is declared before nnet and is therefore destroyed after
    // it.
    nnet.LoadComponent(&net.group, -1);
    nnet.ResetLstmStreams({1});
    const Matrix<float> in = frames();
    Matrix<float> out, raw;
    for (auto _ : state) {
        nnet.Propagate(in, &out, &raw);
        benchmark::DoNotOptimize(out.Data());
    }
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ForwardPass16WithOutputLayer)->Unit(benchmark::kMillisecond);

}  // namespace
