// Phone aligner speed: the an4 continuous model of the CMU Sphinx test data (34 phones of
// three 39-dimensional states), converted to an aligner set, aligning the features of
// goforward.raw (2.75 s) through HSEG_DecodeFeat. Reports the alignment time per second
// of audio ("per_audio_s") for one word's phone list ("forward") and for the empty list,
// which puts every model between the silences.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "an4_features.h"
#include "hseg_model.h"
#include "recognizer/acoustic/aligner/hseg.h"

namespace {

namespace fs = std::filesystem;

struct rig {
    HSEG_HANDLE handle = nullptr;
    std::vector<float> frames;
    std::string error;
    fs::path dir;

    rig() {
        dir = fs::temp_directory_path() / ("yk_hseg_bench_" + std::to_string(getpid()));
        fs::create_directories(dir);
        HmmModelSet set;
        if (sphinx2hseg::convert_model_dir("/usr/share/pocketsphinx/test/data/an4_ci_cont", {}, set, error) != 0) return;
        const std::string model = (dir / "an4.bin").string(), config = (dir / "eval.cfg").string();
        if (!set.WriteFile(model.c_str(), true)) {
            error = "cannot write " + model;
            return;
        }
        std::ofstream(config) << "[a.hmmalign]\nhmm_model = " << model
                              << "\nwave.sample.rate = 16000\nfeature.name = FBank_16k_E_40\n";
        if (HSEG_GetHandle(&handle, config.c_str(), "a.hmmalign") != 0) {
            error = "cannot open the aligner";
            return;
        }
        std::vector<int16_t> pcm;
        if (an4kit::read_pcm16("/usr/share/pocketsphinx/test/data/goforward.raw", pcm, error) != 0) return;
        for (const auto& f : an4kit::sphinx_features(an4kit::sphinx_cepstra(pcm))) frames.insert(frames.end(), f.begin(), f.end());
    }
    ~rig() {
        if (handle != nullptr) HSEG_ReleaseHandle(&handle);
        fs::remove_all(dir);
    }
};

void run(benchmark::State& state, const HSEG_PhoneLists& phones) {
    static rig r;
    if (r.handle == nullptr || r.frames.empty()) {
        state.SkipWithError(("an4 aligner set unavailable: " + r.error).c_str());
        return;
    }
    FeatData feat{39 * 4, 16000, 25, 10, static_cast<int32_t>(r.frames.size() / 39), 39 * 4, r.frames.data()};
    std::vector<align_mono_t> out;
    for (auto _ : state) {
        if (HSEG_DecodeFeat(r.handle, &feat, phones, out) != 0) {
            state.SkipWithError("alignment failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    const double audio_s = feat.frame_num * 0.01;
    state.counters["per_audio_s"] =
        benchmark::Counter(audio_s * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate |
                                                                                   benchmark::Counter::kInvert);
}

void BM_AlignWordPhones(benchmark::State& state) { run(state, {{"F", "AO", "R", "W", "ER", "D"}}); }
void BM_AlignEveryModel(benchmark::State& state) { run(state, {}); }

BENCHMARK(BM_AlignWordPhones)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlignEveryModel)->Unit(benchmark::kMillisecond);

}  // namespace
