// What opening the default English kit (YK_EN_KIT_DIR) costs a host: the time of Init, of
// the first GetHandle and of each further one, and the resident memory (VmRSS) after
// Init, after one handle and after eight. The whole sequence runs once in a fresh
// process: a second Init in the same process would find the shared models loaded.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "eval/yk_asr_pron_eval.h"

namespace {

const std::string kKit = YK_EN_KIT_DIR;

// VmRSS of this process in megabytes (/proc/self/status), 0 when unreadable.
double resident_mb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            kb = std::strtol(line + 6, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return static_cast<double>(kb) / 1024.0;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_EnKitOpenHandles(benchmark::State& state) {
    constexpr int kHandles = 8;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (MINGW_YK_VOICE_ASR_PronEval_Init((kKit + "/eval.cfg").c_str(), "en") != 0) {
            state.SkipWithError("the kit does not start: run scripts/setup");
            return;
        }
        state.counters["init_s"] = seconds_since(start);
        state.counters["rss_init_mb"] = resident_mb();
        std::vector<void*> handles(kHandles, nullptr);
        double further = 0;
        for (int i = 0; i < kHandles; ++i) {
            start = std::chrono::steady_clock::now();
            if (MINGW_YK_VOICE_ASR_PronEval_GetHandle(&handles[i]) != 0) {
                state.SkipWithError("GetHandle failed");
                return;
            }
            const double took = seconds_since(start);
            if (i == 0) {
                state.counters["first_handle_s"] = took;
                state.counters["rss_1_handle_mb"] = resident_mb();
            } else {
                further += took;
            }
        }
        state.counters["further_handle_s"] = further / (kHandles - 1);
        state.counters["rss_8_handles_mb"] = resident_mb();
        for (void*& h : handles) MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h);
        MINGW_YK_VOICE_ASR_PronEval_UnInit();
    }
}
BENCHMARK(BM_EnKitOpenHandles)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
