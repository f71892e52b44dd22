// Feature library throughput: ten seconds of a voiced signal through a handle of the
// stress detection's category and of the largest filter-bank category, as one block
// with the end flag (how the stress detection and the aligner call it). The counter
// "rtf" is processing time over audio time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/feature/yk_asr_feature.h"

namespace {

std::string voiced(int seconds) {
    const int rate = 16000;
    std::vector<int16_t> s(static_cast<size_t>(seconds) * rate);
    for (size_t t = 0; t < s.size(); ++t) {
        const double f0 = 120.0 + 30.0 * std::sin(2 * M_PI * 0.5 * t / rate);
        double v = 0;
        for (int h = 1; h <= 8; ++h) v += 4000.0 / h * std::sin(2 * M_PI * h * f0 * t / rate);
        s[t] = static_cast<int16_t>(v);
    }
    return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}

void extract(benchmark::State& state, const char* category) {
    const std::string audio = voiced(10);
    FE_Init();
    FE_HANDLE h = nullptr;
    if (FE_GetHandle(&h, category, nullptr, nullptr) != 0) {
        state.SkipWithError("cannot open the category");
        return;
    }
    for (auto _ : state) {
        FE_Reset(h);
        FeatData* d = nullptr;
        FE_ExtractFeat(h, audio.data(), audio.size(), &d, 1);
        benchmark::DoNotOptimize(d);
    }
    state.counters["rtf"] = benchmark::Counter(static_cast<double>(state.iterations()) * 10.0,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    FE_ReleaseHandle(&h);
}

void BM_PlpPitch14(benchmark::State& state) { extract(state, "PLP_16k_E_P_14"); }
void BM_FBankDeltasOffline120(benchmark::State& state) { extract(state, "FBank_16k_E_D2_C_120_Offline"); }

BENCHMARK(BM_PlpPitch14)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FBankDeltasOffline120)->Unit(benchmark::kMillisecond);

}  // namespace
