// GMM scoring speed: a synthetic set of 3000 GMMs of 16 components in 39 dimensions,
// scored in 12-frame blocks with every output requested. Reports Gaussians evaluated
// per second and the real-time factor (scoring time / audio time, 10 ms per frame).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/support/scoring_block.h"
#include "recognizer/acoustic/htk_flat_models.h"

namespace {

constexpr int kDim = 39, kComps = 16, kBlock = 12;

void BM_GmmBlockScoring(benchmark::State& state) {
    const int gmms = static_cast<int>(state.range(0));
    DX_SR::GmmModelSet set;
    set.set_vec_size(kDim);
    std::mt19937 rng(7);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::uniform_real_distribution<float> var(0.2f, 2.0f);
    for (int g = 0; g < gmms; ++g) {
        std::vector<int32_t> mi, vi;
        for (int c = 0; c < kComps; ++c) {
            std::vector<float> m(kDim), v(kDim);
            for (int d = 0; d < kDim; ++d) {
                m[d] = normal(rng);
                v[d] = var(rng);
            }
            mi.push_back(set.addMeanVec("", m));
            vi.push_back(set.addVarVec("", v));
        }
        set.addMixture("", mi, vi);
        set.addGMM("", g, std::vector<float>(kComps, 1.0f / kComps));
    }
    if (set.finish() != 0) {
        state.SkipWithError("model set invalid");
        return;
    }
    DX_SR::HTKFlatModels model;
    if (model.init(set) != 0) {
        state.SkipWithError("init failed");
        return;
    }
    yk_bench::ScoringBlock block(kBlock, kDim, gmms, rng);
    const double frames_done = yk_bench::score_every_iteration(state, model, block);
    state.counters["gaussians_per_s"] =
        benchmark::Counter(frames_done * gmms * kComps, benchmark::Counter::kIsRate);
    // Seconds of audio scored per second of work, and its inverse, the real-time factor.
    state.counters["audio_s_per_s"] = benchmark::Counter(frames_done * 0.01, benchmark::Counter::kIsRate);
    state.counters["real_time_factor"] =
        benchmark::Counter(frames_done * 0.01, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GmmBlockScoring)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
