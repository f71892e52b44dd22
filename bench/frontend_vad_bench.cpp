// Real-time factor of the online detector (YK_ASR_VAD_OnlineProcess over 640-byte
// blocks) with the WebRTC classifier and with the network classifier, over
// goforward.raw of pocketsphinx-testdata. "rtf" is processing time / audio time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "frontend/vad/yk_asr_vad.h"
#include "frontend/vad/yk_corvath_dnn.h"

namespace {

using namespace yk_corvath_asr_acoustic::dnn;

// A file that cannot be opened gives an empty string rather than an error, so the caller has to
// check the size.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A 200-64-2 network (4 frames before, none after, 40 filter-bank values a frame).
void write_network(const std::string& path) {
    DnnModelResource res;
    res.layers.resize(2);
    // Neighbouring entries are the input and output widths of a layer: weights are sizes[l + 1]
    // rows by sizes[l] columns, here 64 x 200 and then 2 x 64.
    const uint64_t sizes[3] = {200, 64, 2};
    for (int l = 0; l < 2; ++l) {
        Component& c = res.layers[l];
        c.type = l == 0 ? 0 : 1;
        c.weights.resize(sizes[l + 1], sizes[l]);
        c.bias.resize(1, sizes[l + 1]);
        // The weights come from a fixed formula, so each run gets the same network. They lie
        // between -0.06 and 0.06: row 0, column 1 gives 17 % 13 = 4, hence 0.04 - 0.06 = -0.02.
        for (uint64_t r = 0; r < sizes[l + 1]; ++r)
            for (uint64_t k = 0; k < sizes[l]; ++k) c.weights.row(r)[k] = static_cast<float>((r * 31 + k * 17) % 13) * 0.01f - 0.06f;
    }
    res.layer_count = 2;
    res.input_vec_size = 200;
    std::ofstream out(path, std::ios::binary);
    res.write_ostream(out);
}

void run_online(benchmark::State& state, const char* classifier_keys) {
    const std::string audio = read_all("/usr/share/pocketsphinx/test/data/goforward.raw");
    // Covers a missing file as well as one shorter than a block, and so keeps usable, and with it
    // the divisor of rtf, above zero.
    if (audio.size() < 640) {
        state.SkipWithError("goforward.raw missing: install pocketsphinx-testdata");
        return;
    }
    std::string dir_pattern = (std::filesystem::temp_directory_path() / "yk_vad_bench_XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer, and dir may
    // be taken from it only afterwards.
    if (mkdtemp(dir_pattern.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path dir = dir_pattern;
    write_network((dir / "vad.net").string());
    const std::string cfg = (dir / "vad.cfg").string();
    // classifier_keys ends by opening the section [b.online_frame_classifier], so the model line
    // written after it belongs to that section and not to [b]. The temporary stream closes at the
    // end of the statement, so the file is complete before the detector opens it.
    std::ofstream(cfg) << "[b]\nvad_mode = online\n" << classifier_keys << "model = " << (dir / "vad.net").string()
                       << "\n";
    void* vad = nullptr;
    if (YK_ASR_VAD_GetHandle(&vad, cfg.c_str(), "b") != 0) {
        state.SkipWithError("detector did not open");
        std::filesystem::remove_all(dir);
        return;
    }
    // Rounds down to whole blocks, as the loop passes 640 bytes each time; 1000 bytes would leave
    // 640.
    const size_t usable = audio.size() / 640 * 640;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        YK_ASR_VAD_Reset(vad, 0);
        const char* out = nullptr;
        size_t n = 0;
        for (size_t off = 0; off < usable; off += 640)
            benchmark::DoNotOptimize(YK_ASR_VAD_OnlineProcess(vad, audio.data() + off, 640, 0, &out, &n));
        YK_ASR_VAD_OnlineProcess(vad, nullptr, 0, 1, &out, &n);
    }
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 16000 samples of two bytes make 32000 bytes a second, so a block is 20 ms.
    const double audio_seconds = static_cast<double>(usable) / 32000.0 * static_cast<double>(state.iterations());
    state.counters["rtf"] = spent / audio_seconds;
    YK_ASR_VAD_Release(&vad);
    std::filesystem::remove_all(dir);
}

void BM_OnlineDetectorGmmRtc(benchmark::State& state) {
    run_online(state, "online_frame_classifier.type = gmm_rtc\nonline_frame_classifier.stringent = 2\n[b.online_frame_classifier]\n");
}

void BM_OnlineDetectorDnn(benchmark::State& state) {
    // net_input_win and the feature must agree with write_network: 4 + 1 + 0 frames of 40 values
    // fill its 200 inputs.
    run_online(state,
               "online_frame_classifier.type = dnn\n[b.online_frame_classifier]\nsil_thresh = 0.5\n"
               "net_input_win = 4:1:0\nclassifier_frame_mtm = 20\nfeature.name = FBank_16k_E_40\n");
}

}  // namespace

BENCHMARK(BM_OnlineDetectorGmmRtc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnlineDetectorDnn)->Unit(benchmark::kMillisecond);
