// The engine's hot paths in one run:
//  - the core's fused multiply-add peak, measured here by a loop of independent FMAs
//    (256-bit and, where present, 512-bit);
//  - Gaussian-mixture scoring of every output of the default English kit's model
//    (YK_EN_KIT_DIR, made by scripts/setup) on 12-frame blocks, per kernel, as a
//    real-time factor and as a fraction of the measured peaks (4 flops per frame,
//    component and dimension: (x·s − a)² accumulated by two FMAs);
//  - alignment of 15, 200 and 800 recognised words with the English comparer;
//  - the static filter-bank stage per frame, beside the earlier way of computing it.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/support/alignment_texts.h"
#include "bench/support/scoring_block.h"
#include "bench/support/static_stage_reference.h"
#include "frontend/static_feature_math.h"
#include "recognizer/acoustic/htk_flat_models.h"
#include "text/edit_distance.h"

#if defined(__x86_64__)
// GCC 12's AVX-512 intrinsics pass an undefined vector as the unmasked source.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#endif

namespace {

using Kernel = DX_SR::HTKFlatModels::Kernel;

// ---- FMA peak ----

#if defined(__x86_64__)
// Twelve independent chains cover the latency of two FMA ports.
__attribute__((target("avx2,fma"))) float fma_loop_avx2(int64_t iters) {
    __m256 acc[12];
    for (int k = 0; k < 12; ++k) acc[k] = _mm256_set1_ps(1.0f + 0.01f * k);
    const __m256 m = _mm256_set1_ps(0.99999f), c = _mm256_set1_ps(1e-6f);
    for (int64_t i = 0; i < iters; ++i)
        for (int k = 0; k < 12; ++k) acc[k] = _mm256_fmadd_ps(acc[k], m, c);
    __m256 s = acc[0];
    for (int k = 1; k < 12; ++k) s = _mm256_add_ps(s, acc[k]);
    return _mm256_cvtss_f32(s);
}

__attribute__((target("avx512f,avx2,fma"))) float fma_loop_avx512(int64_t iters) {
    __m512 acc[12];
    for (int k = 0; k < 12; ++k) acc[k] = _mm512_set1_ps(1.0f + 0.01f * k);
    const __m512 m = _mm512_set1_ps(0.99999f), c = _mm512_set1_ps(1e-6f);
    for (int64_t i = 0; i < iters; ++i)
        for (int k = 0; k < 12; ++k) acc[k] = _mm512_fmadd_ps(acc[k], m, c);
    __m512 s = acc[0];
    for (int k = 1; k < 12; ++k) s = _mm512_add_ps(s, acc[k]);
    return _mm_cvtss_f32(_mm512_castps512_ps128(s));
}
#endif

double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Flops per CPU second of the FMA loop of `lanes` (8 or 16), best of five runs: CPU
// time, like the benchmarks' rates, so that other load on the machine counts less.
double measured_peak(int lanes) {
#if defined(__x86_64__)
    if (lanes == 16 ? !DX_SR::HTKFlatModels::kernel_supported(Kernel::kAvx512)
                    : !DX_SR::HTKFlatModels::kernel_supported(Kernel::kAvx2))
        return 0.0;
    const int64_t iters = 2'000'000;
    double best = 0.0;
    for (int run = 0; run < 5; ++run) {
        const double t0 = thread_cpu_seconds();
        float sink = lanes == 16 ? fma_loop_avx512(iters) : fma_loop_avx2(iters);
        benchmark::DoNotOptimize(sink);
        const double s = thread_cpu_seconds() - t0;
        best = std::max(best, static_cast<double>(iters) * 12 * lanes * 2 / s);
    }
    return best;
#else
    (void)lanes;
    return 0.0;
#endif
}

double peak_avx2() {
    static const double p = measured_peak(8);
    return p;
}
double peak_avx512() {
    static const double p = measured_peak(16);
    return p;
}

// The peaks that the scoring fractions below divide by.
void BM_FmaPeak(benchmark::State& state) {
    const int lanes = static_cast<int>(state.range(0));
    double peak = 0.0;
    for (auto _ : state) peak = lanes == 16 ? peak_avx512() : peak_avx2();
    if (peak == 0.0) {
        state.SkipWithError("this processor lacks the instructions");
        return;
    }
    state.counters["gflops"] = peak * 1e-9;
}
BENCHMARK(BM_FmaPeak)->Arg(8)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- GMM scoring ----

const std::string kKit = YK_EN_KIT_DIR;
constexpr int kBlock = 12;

// Scores every output of `set` on 12-frame blocks with `kernel`; fills the counters.
void score_all_outputs(benchmark::State& state, const DX_SR::GmmModelSet& set, Kernel kernel) {
    if (!DX_SR::HTKFlatModels::kernel_supported(kernel)) {
        state.SkipWithError("this processor lacks the kernel's instructions");
        return;
    }
    DX_SR::HTKFlatModels model;
    if (model.init(set) != 0 || model.use_kernel(kernel) != 0) {
        state.SkipWithError("model init failed");
        return;
    }
    const int dim = set.vecSize();
    const int gmms = static_cast<int>(set.gmms().size());
    const double frames = yk_bench::score_set_every_iteration(state, model, set, kBlock);
    if (frames == 0.0) return;
    const double flops = frames * model.component_slots() * dim * 4.0;
    state.counters["gmms"] = gmms;
    state.counters["components"] = model.component_slots();
    state.counters["real_time_factor"] =
        benchmark::Counter(frames * 0.01, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["gflops"] = benchmark::Counter(flops * 1e-9, benchmark::Counter::kIsRate);
    // Fractions of the measured peaks: flops per second over peak flops per second.
    if (peak_avx2() > 0)
        state.counters["of_avx2_peak"] = benchmark::Counter(flops / peak_avx2(), benchmark::Counter::kIsRate);
    if (peak_avx512() > 0)
        state.counters["of_avx512_peak"] = benchmark::Counter(flops / peak_avx512(), benchmark::Counter::kIsRate);
}

// The kit's model: 5,126 tied states of 1 to 16 components over 39 values.
void BM_GmmScoringKitModel(benchmark::State& state) {
    static DX_SR::GmmModelSet set;
    static const bool loaded = set.read_binary(kKit + "/en.jmbi") == 0;
    if (!loaded) {
        state.SkipWithError("no kit model: run scripts/setup");
        return;
    }
    score_all_outputs(state, set, static_cast<Kernel>(state.range(0)));
}

// 5,000 GMMs of 16 components over 39 values, random means and variances.
void BM_GmmScoring5000x16x39(benchmark::State& state) {
    static DX_SR::GmmModelSet set;
    static const bool built = [] {
        constexpr int kGmms = 5000, kComps = 16, kDim = 39;
        std::mt19937 rng(5);
        std::normal_distribution<float> normal(0.0f, 1.0f);
        std::uniform_real_distribution<float> var(0.2f, 2.0f);
        set.set_vec_size(kDim);
        std::vector<float> m(kDim), v(kDim);
        std::vector<int32_t> inds(kComps);
        for (int g = 0; g < kGmms; ++g) {
            for (int c = 0; c < kComps; ++c) {
                for (auto& x : m) x = normal(rng);
                for (auto& x : v) x = var(rng);
                set.addMeanVec("", m);
                inds[c] = set.addVarVec("", v);
            }
            set.addMixture("", inds, inds);
            set.addGMM("", g, std::vector<float>(kComps, 1.0f / kComps));
        }
        set.addTransMatrix("t", 3, {0, 1, 0, 0, 0.5f, 0.5f, 0, 0, 0});
        set.addHMM("h", {-1, 0, -1}, 0);
        return set.finish() == 0;
    }();
    if (!built) {
        state.SkipWithError("the set was not built");
        return;
    }
    score_all_outputs(state, set, static_cast<Kernel>(state.range(0)));
}

#define YK_KERNEL_ARGS                                 \
    ArgName("kernel")                                  \
        ->Arg(static_cast<int>(Kernel::kScalar))       \
        ->Arg(static_cast<int>(Kernel::kAvx2))         \
        ->Arg(static_cast<int>(Kernel::kAvx512))       \
        ->Unit(benchmark::kMillisecond)
BENCHMARK(BM_GmmScoringKitModel)->YK_KERNEL_ARGS;
BENCHMARK(BM_GmmScoring5000x16x39)->YK_KERNEL_ARGS;

// ---- alignment ----

void BM_AlignEnglishWords(benchmark::State& state) {
    std::vector<yk_bench::word_t> ref, hyp;
    yk_bench::make_texts(static_cast<size_t>(state.range(0)), ref, hyp);
    const auto sim = yk_asr_txt_pron_eval::English_Comparer::Instance()->Comp2();
    std::vector<std::string> ref_out, hyp_out;
    std::vector<yk_asr_txt_pron_eval::MatchStatus> status;
    for (auto _ : state) {
        float total = yk_asr_txt_pron_eval::EditDistance::Instance()->Process(ref, hyp, &ref_out, &hyp_out, &status, sim);
        benchmark::DoNotOptimize(total);
    }
    state.counters["ref_words"] = static_cast<double>(ref.size());
    state.counters["hyp_words"] = static_cast<double>(hyp.size());
}
BENCHMARK(BM_AlignEnglishWords)->ArgName("words")->Arg(15)->Arg(200)->Arg(800)->Unit(benchmark::kMicrosecond);

// ---- static filter-bank stage ----

std::vector<int16_t> voiced_second() {
    const int rate = 16000;
    std::vector<int16_t> s(rate);
    for (size_t t = 0; t < s.size(); ++t) {
        const double f0 = 120.0 + 30.0 * std::sin(2 * M_PI * 0.5 * t / rate);
        double v = 0;
        for (int h = 1; h <= 8; ++h) v += 4000.0 / h * std::sin(2 * M_PI * h * f0 * t / rate);
        s[t] = static_cast<int16_t>(v);
    }
    return s;
}

// 24 channels over 400-sample frames every 160 samples (25 ms / 10 ms at 16 kHz).
void static_frames(benchmark::State& state, bool earlier) {
    DX_SR::FeatExtractors::StaticFeatParams p;
    p.only_fbank = 1;
    DX_SR::FeatExtractors::StaticFeatMath math;
    if (math.init(p, true) != 0) {
        state.SkipWithError("stage init failed");
        return;
    }
    const auto audio = voiced_second();
    std::vector<float> out(static_cast<size_t>(math.feature_dim()));
    std::vector<float> wave, x, chan, ham;
    int64_t frames = 0;
    for (auto _ : state) {
        for (size_t at = 0; at + 400 <= audio.size(); at += 160, ++frames) {
            if (earlier)
                yk_bench::reference_fbank_frame(math, audio.data() + at, wave, x, chan, ham, out.data());
            else
                math.compute(audio.data() + at, out.data());
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["us_per_frame"] = benchmark::Counter(static_cast<double>(frames) * 1e-6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_StaticFBankFrame(benchmark::State& state) { static_frames(state, false); }
void BM_StaticFBankFrameEarlierWay(benchmark::State& state) { static_frames(state, true); }
BENCHMARK(BM_StaticFBankFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StaticFBankFrameEarlierWay)->Unit(benchmark::kMillisecond);

}  // namespace
