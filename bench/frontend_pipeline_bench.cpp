// Throughput of the recogniser's feature pipeline and of the pitch tracker on a
// 60-second 16 kHz recording. Counters: frames per second, seconds of audio per
// second of processing, and the real-time factor (seconds of processing per
// second of audio).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "frontend/extractor_config.h"
#include "frontend/pipeline_builder.h"
#include "frontend/pitch_track.h"

namespace {

constexpr int kRate = 16000;
constexpr int kSeconds = 60;

// Real speech repeated to 60 s when the test recordings are installed, else a
// synthetic voiced signal with noise.
const std::vector<int16_t>& recording() {
    // Built once, on the first call. Both benchmarks call recording() before their loops, so
    // neither reading the file nor synthesising the signal is timed.
    static const std::vector<int16_t> samples = [] {
        std::vector<int16_t> speech;
        std::ifstream in("/usr/share/pocketsphinx/test/data/something.raw", std::ios::binary);
        std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A missing file leaves raw empty, hence speech empty, which selects the synthetic signal
        // below. The division drops an odd last byte.
        speech.resize(raw.size() / 2);
        if (!speech.empty()) std::memcpy(speech.data(), raw.data(), speech.size() * 2);
        std::vector<int16_t> s(kRate * kSeconds);
        // The fixed seed gives the same noise on each run, so results stay comparable.
        std::mt19937 rng(1);
        std::normal_distribution<double> noise(0, 200);
        for (size_t t = 0; t < s.size(); ++t)
            s[t] = speech.empty() ? static_cast<int16_t>(3000 * std::sin(2 * M_PI * 140 * t / kRate) + noise(rng))
                                  : speech[t % speech.size()];
        return s;
    }();
    return samples;
}

// frames is the count of a single pass, which is multiplied here by the number of passes. kIsRate
// divides by the measured time and kInvert takes the reciprocal: 10 passes in 2 s are 600 s of
// audio, so 300 audio seconds per second and a real-time factor of about 0.0033.
void report(benchmark::State& state, double frames) {
    const double runs = static_cast<double>(state.iterations());
    state.counters["frames_per_s"] = benchmark::Counter(frames * runs, benchmark::Counter::kIsRate);
    state.counters["audio_s_per_s"] = benchmark::Counter(kSeconds * runs, benchmark::Counter::kIsRate);
    state.counters["real_time_factor"] =
        benchmark::Counter(kSeconds * runs, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StaticDeltaNormalisationPipeline(benchmark::State& state) {
    DX_SR::ExtractorConfig c;
    c.which_remover = 0;
    c.only_fbank = static_cast<int32_t>(state.range(0));
    // The width follows the chosen feature kind, so only_fbank must be set first. With 12 cepstral
    // coefficients, for example, it would be (12 + 1) * 3 = 39.
    const int dim = (c.only_fbank ? c.num_chans + 1 : c.num_cep_coef + 1) * 3;
    c.cms_data.assign(dim, 0.0f);
    // cms_data ends up with 2 * dim values, dim zeros followed by dim ones, so its length has to
    // change together with dim.
    c.cms_data.insert(c.cms_data.end(), dim, 1.0f);
    auto pipeline = DX_SR::FeatExtractors::build_feature_pipeline(c, "bench");
    if (!pipeline) {
        state.SkipWithError("pipeline refused its settings");
        return;
    }
    const auto& s = recording();
    const std::string audio(reinterpret_cast<const char*>(s.data()), s.size() * 2);
    std::string out;
    double frames = 0;
    for (auto _ : state) {
        pipeline->reset();
        // Restarted in each pass because report() multiplies by the iterations itself; a running
        // total would be counted many times over.
        frames = 0;
        // Positions are bytes here: 3200 bytes are 1600 samples, and the 1,920,000 bytes of the
        // recording make exactly 600 blocks.
        for (size_t pos = 0; pos < audio.size(); pos += 3200) {  // 100 ms blocks
            pipeline->extract(audio.substr(pos, 3200), out);
            frames += static_cast<double>(out.size()) / pipeline->feature_size();
        }
        // An empty block follows the last audio, and whatever it returns is added to the count
        // too.
        pipeline->extract(std::string(), out);
        frames += static_cast<double>(out.size()) / pipeline->feature_size();
        benchmark::DoNotOptimize(out.data());
    }
    report(state, frames);
}
BENCHMARK(BM_StaticDeltaNormalisationPipeline)->Arg(0)->Arg(1)->ArgName("fbank")->Unit(benchmark::kMillisecond);

void BM_PitchTracker(benchmark::State& state) {
    DX_SR::PitchTrack tracker(625, 250000, 100000);
    const auto& s = recording();
    const int32_t* values = nullptr;
    double frames = 0;
    for (auto _ : state) {
        tracker.reset();
        frames = 0;
        // Positions are samples here, not bytes. Each call passes a fixed 1600 without checking
        // what is left, which stays in bounds only because 960,000 samples divide evenly into 600
        // blocks.
        for (size_t pos = 0; pos < s.size(); pos += 1600) {
            const int32_t n = tracker.do_utterance(400, s.data() + pos, 1600, &values, DX_SR::PitchTrack::MORE);
            // Only positive returns count as frames, so a zero or negative result cannot lower the
            // total.
            frames += n > 0 ? n : 0;
        }
        const int32_t n = tracker.do_utterance(400, nullptr, 0, &values, DX_SR::PitchTrack::END);
        frames += n > 0 ? n : 0;
        benchmark::DoNotOptimize(values);
    }
    report(state, frames);
}
BENCHMARK(BM_PitchTracker)->Unit(benchmark::kMillisecond);

}  // namespace
