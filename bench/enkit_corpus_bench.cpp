// Training-corpus build rate: two minutes of synthetic speech in one job per iteration, reported as
// audio seconds made per second of synthesis and of teacher alignment.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "corpus_builder.h"

static void BM_CorpusBuild(benchmark::State& state) {
    enkit::CorpusOptions options;
    options.out_dir = (std::filesystem::temp_directory_path() / ("enkit_corpus_bench_" + std::to_string(getpid())))
                          .string();
    options.seconds = 120;
    options.jobs = 1;
    enkit::CorpusSummary summary;
    double audio = 0, synthesis = 0, alignment = 0;
    for (auto _ : state) {
        std::string error;
        if (!enkit::build_corpus(options, summary, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        audio += summary.audio_seconds;
        synthesis += summary.synthesis_seconds;
        alignment += summary.alignment_seconds;
    }
    std::filesystem::remove_all(options.out_dir);
    state.counters["audio_s"] = benchmark::Counter(audio, benchmark::Counter::kAvgIterations);
    state.counters["synthesis_audio_s_per_s"] = synthesis > 0 ? audio / synthesis : 0;
    state.counters["alignment_audio_s_per_s"] = alignment > 0 ? audio / alignment : 0;
}
BENCHMARK(BM_CorpusBuild)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
