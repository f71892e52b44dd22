// GetHandle/ReleaseHandle through the exports: latency of one open-and-release cycle and
// the growth of resident memory over 1000 cycles. The neighbours are the scripted engine
// fakes until the real ones land, so the numbers cover the server, its engine base, the
// mode objects and the checker.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "eval/yk_asr_pron_eval.h"
#include "tests/support/eval_host_rig.h"

namespace {

// Resident set size in kilobytes (/proc/self/statm), 0 when unreadable.
long resident_kb() {
    long pages_total = 0, pages_resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    if (std::fscanf(f, "%ld %ld", &pages_total, &pages_resident) != 2) pages_resident = 0;
    std::fclose(f);
    return pages_resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_HandleCycle(benchmark::State& state) {
    const int lang = static_cast<int>(state.range(0));
    yk_test::host_rig rig(lang, false);
    if (rig.init() != 0) {
        state.SkipWithError("Init failed");
        return;
    }
    for (auto _ : state) {
        void* h = nullptr;
        if (MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h) != 0 ||
            MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h) != 0) {
            state.SkipWithError("handle cycle failed");
            break;
        }
        rig.fakes.journal.clear();  // the fakes' journal is not the engine's memory
    }
    state.SetLabel(lang == 0 ? "English" : "Chinese");
}
BENCHMARK(BM_HandleCycle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ResidentGrowthOver1000Cycles(benchmark::State& state) {
    yk_test::host_rig rig(0, false);
    if (rig.init() != 0) {
        state.SkipWithError("Init failed");
        return;
    }
    long growth = 0;
    for (auto _ : state) {
        const long before = resident_kb();
        for (int i = 0; i < 1000; ++i) {
            void* h = nullptr;
            MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h);
            MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h);
            rig.fakes.journal.clear();
        }
        growth = resident_kb() - before;
    }
    state.counters["rss_growth_kb"] = static_cast<double>(growth);
}
BENCHMARK(BM_ResidentGrowthOver1000Cycles)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
