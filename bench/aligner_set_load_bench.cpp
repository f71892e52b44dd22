// Loading the phone aligner's HMM set in its text form:
//  - the default English kit's set (YK_EN_KIT_DIR/en_align.hmm, written by the kit trainer);
//  - the an4 continuous model of the CMU Sphinx test data converted to an aligner set and
//    written in the text form (34 phones of three 39-dimensional states, no shared states);
//  - a made set in the HTK macro style whose models name shared states ("~s"): 24 shared
//    states of 32 mixtures over 39 dimensions, named by 3 states of each of 4000 models
//    (12,000 references to 24 states of about 15 KB each).
// Reports the load time, the file size and the heap the loaded set holds ("heap_MB",
// malloc's count of bytes in use with the set alive, less the count before the load).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "hseg_model.h"
#include "recognizer/acoustic/aligner/hmm_model_set.h"

namespace {

namespace fs = std::filesystem;

double heap_bytes() { return static_cast<double>(mallinfo2().uordblks); }

void load(benchmark::State& state, const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) {
        state.SkipWithError(("no set at " + path + ": run scripts/setup").c_str());
        return;
    }
    double held = 0;
    uint32_t models = 0;
    for (auto _ : state) {
        const double before = heap_bytes();
        HmmModelSet set;
        if (!set.ReadFileTxt(path.c_str())) {
            state.SkipWithError("the set does not load");
            return;
        }
        held = heap_bytes() - before;
        models = set.GetHmmModelNum();
        benchmark::DoNotOptimize(models);
    }
    state.counters["file_MB"] = static_cast<double>(size) / (1 << 20);
    state.counters["heap_MB"] = held / (1 << 20);
    state.counters["models"] = models;
}

// The environment's YK_EN_KIT_DIR, when set, names another kit folder.
void BM_KitAlignerSetLoad(benchmark::State& state) {
    const char* dir = std::getenv("YK_EN_KIT_DIR");
    load(state, std::string(dir != nullptr && *dir != '\0' ? dir : YK_EN_KIT_DIR) + "/en_align.hmm");
}
BENCHMARK(BM_KitAlignerSetLoad)->Unit(benchmark::kMillisecond);

// The an4 set in the text form; empty when it cannot be made.
std::string an4_text_file() {
    HmmModelSet set;
    std::string error;
    if (sphinx2hseg::convert_model_dir("/usr/share/pocketsphinx/test/data/an4_ci_cont", {}, set, error) != 0) return "";
    const std::string path = (fs::temp_directory_path() / ("yk_an4_set_" + std::to_string(getpid()) + ".txt")).string();
    return set.WriteFile(path.c_str(), false) ? path : "";
}

std::string shared_set_file() {
    const std::string path = (fs::temp_directory_path() / ("yk_shared_set_" + std::to_string(getpid()) + ".txt")).string();
    std::ofstream out(path);
    constexpr int kShared = 24, kMix = 32, kDim = 39, kModels = 4000;
    for (int s = 0; s < kShared; ++s) {
        out << "~s \"s" << s << "\"\n<NUMMIXES> " << kMix << "\n";
        for (int m = 1; m <= kMix; ++m) {
            out << "<MIXTURE> " << m << " " << 1.0 / kMix << "\n<MEAN> " << kDim << "\n";
            for (int d = 0; d < kDim; ++d) out << 0.01 * (s + m + d) << ' ';
            out << "\n<VARIANCE> " << kDim << "\n";
            for (int d = 0; d < kDim; ++d) out << 1.0 + 0.01 * d << ' ';
            out << "\n";
        }
    }
    for (int h = 0; h < kModels; ++h) {
        out << "~h \"h" << h << "\"\n<BEGINHMM>\n<NUMSTATES> 5\n";
        for (int k = 2; k <= 4; ++k) out << "<STATE> " << k << "\n~s \"s" << (h + k) % kShared << "\"\n";
        out << "<TRANSP> 5\n0 1 0 0 0\n0 0.5 0.5 0 0\n0 0 0.5 0.5 0\n0 0 0 0.5 0.5\n0 0 0 0 0\n<ENDHMM>\n";
    }
    return path;
}

// A made file, removed at exit.
struct made_file {
    std::string path;
    ~made_file() {
        std::error_code ec;
        if (!path.empty()) fs::remove(path, ec);
    }
};

void BM_An4TextSetLoad(benchmark::State& state) {
    static const made_file file{an4_text_file()};
    load(state, file.path);
}
BENCHMARK(BM_An4TextSetLoad)->Unit(benchmark::kMillisecond);

void BM_SharedStateSetLoad(benchmark::State& state) {
    static const made_file file{shared_set_file()};
    load(state, file.path);
}
BENCHMARK(BM_SharedStateSetLoad)->Unit(benchmark::kMillisecond);

}  // namespace
