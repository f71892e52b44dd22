// The default English kit (YK_EN_KIT_DIR, made by tools/enkit/build_kit):
//  - the model's per-frame scoring cost: every GMM of en.jmbi scored on 12-frame blocks
//    of feature vectors (random normal values: the cost does not depend on them);
//  - the whole-evaluation real-time factor of the example host's calls (Init once, then
//    per held-out recording mode, session, reference, 100 ms chunks, end, result), over
//    the ten held-out recordings of pocketsphinx-testdata.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "an4_features.h"
#include "bench/support/scoring_block.h"
#include "eval/yk_asr_pron_eval.h"
#include "recognizer/acoustic/htk_flat_models.h"

namespace {

// YK_EN_KIT_BENCH_DIR names another kit folder (a copy with other search settings, say).
const std::string kKit = std::getenv("YK_EN_KIT_BENCH_DIR") != nullptr ? std::getenv("YK_EN_KIT_BENCH_DIR") : YK_EN_KIT_DIR;
constexpr int kBlock = 12;

void BM_EnModelFrameScoring(benchmark::State& state) {
    DX_SR::GmmModelSet set;
    if (set.read_binary(kKit + "/en.jmbi") != 0) {
        state.SkipWithError("no kit model: run scripts/setup");
        return;
    }
    DX_SR::HTKFlatModels model;
    if (model.init(set) != 0) {
        state.SkipWithError("model init failed");
        return;
    }
    const int gmms = static_cast<int>(set.gmms().size());
    const double frames_done = yk_bench::score_set_every_iteration(state, model, set, kBlock);
    if (frames_done == 0.0) return;
    state.counters["gmms"] = gmms;
    state.counters["us_per_frame"] =
        benchmark::Counter(frames_done * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["real_time_factor"] =
        benchmark::Counter(frames_done * 0.01, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EnModelFrameScoring)->Unit(benchmark::kMillisecond);

struct Held {
    std::string reference, pcm;
};

void BM_EnKitWholeEvaluation(benchmark::State& state) {
    std::vector<Held> held;
    std::ifstream in(kKit + "/heldout/utterances.txt");
    for (std::string line; std::getline(in, line);) {
        const size_t a = line.find('|'), b = line.find('|', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        std::vector<int16_t> samples;
        std::string error;
        if (an4kit::read_pcm16(line.substr(a + 1, b - a - 1), samples, error) != 0) continue;
        held.push_back({line.substr(b + 1), std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2)});
    }
    void* h = nullptr;
    if (held.size() != 10 || MINGW_YK_VOICE_ASR_PronEval_Init((kKit + "/eval.cfg").c_str(), "en") != 0 ||
        MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h) != 0) {
        state.SkipWithError("the kit does not start: run scripts/setup");
        return;
    }
    double audio = 0;
    for (const Held& r : held) audio += static_cast<double>(r.pcm.size()) / 32000.0;
    for (auto _ : state) {
        for (const Held& r : held) {
            const char* words = nullptr;
            std::uint64_t words_len = 0;
            const char* json = nullptr;
            std::uint64_t len = 0;
            bool ok = MINGW_YK_VOICE_ASR_PronEval_SetParam(h, YKASR_PARAM_MODE_SENTENCE, nullptr) == 0 &&
                      MINGW_YK_VOICE_ASR_PronEval_BeginSession(h) == 0 &&
                      MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, r.reference.data(), r.reference.size(), &words,
                                                                   &words_len) == 0;
            for (size_t at = 0; ok && at < r.pcm.size(); at += 3200)
                ok = MINGW_YK_VOICE_ASR_PronEval_Process(h, r.pcm.data() + at, std::min<size_t>(3200, r.pcm.size() - at)) == 0;
            ok = ok && MINGW_YK_VOICE_ASR_PronEval_EndSession(h) == 0 &&
                 MINGW_YK_VOICE_ASR_PronEval_GetResult(h, &json, &len) == 0;
            if (!ok) {
                state.SkipWithError("an evaluation failed");
                break;
            }
            benchmark::DoNotOptimize(json);
        }
    }
    state.counters["audio_s"] = audio;
    state.counters["real_time_factor"] = benchmark::Counter(static_cast<double>(state.iterations()) * audio,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h);
    MINGW_YK_VOICE_ASR_PronEval_UnInit();
}
BENCHMARK(BM_EnKitWholeEvaluation)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
