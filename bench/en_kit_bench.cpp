// The default English kit (YK_EN_KIT_DIR, made by tools/enkit/build_kit):
//  - the model's per-frame scoring cost: every GMM of en.jmbi scored on 12-frame blocks
//    of feature vectors (random normal values: the cost does not depend on them);
//  - the posterior normaliser of one frame (log-sum over all 5,126 state scores) on the
//    real frames of a held-out recording through the kit's own front end: the earlier
//    chain of Torch::logAdd against the vector log-sum, with their largest difference;
//  - the model's work per decoder frame with confidences on, over two passes of one
//    recording through the decodable, as the recogniser steps it;
//  - the whole-evaluation real-time factor of the example host's calls (Init once, then
//    per held-out recording mode, session, reference, 100 ms chunks, end, result), over
//    the ten held-out recordings of pocketsphinx-testdata, and of one paragraph of about
//    30 s made of them; both report the first search's peak of trace records held at once
//    and the bytes of its record pool.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "an4_features.h"
#include "bench/support/held_out_recordings.h"
#include "bench/support/scoring_block.h"
#include "eval/yk_asr_pron_eval.h"
#include "frontend/extractor_factory.h"
#include "recognizer/acoustic/htk_flat_models.h"
#include "recognizer/acoustic/log_sum_exp.h"
#include "recognizer/acoustic/simple_decodable.h"
#include "recognizer/decoding/trace_pool.h"
#include "recognizer/frame/file_config.h"
#include "recognizer/frame/resource_config.h"
#include "recognizer/frame/torch.h"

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

// The kit's model and the features of its first held-out librivox recording, made once.
struct RealFrames {
    DX_SR::GmmModelSet set;
    std::vector<float> features;  // frames × vecSize
    int frames = 0;
    std::string error;
};

const RealFrames& real_frames() {
    static const RealFrames r = [] {
        RealFrames out;
        if (out.set.read_binary(kKit + "/en.jmbi") != 0) {
            out.error = "no kit model: run scripts/setup";
            return out;
        }
        std::string wav;
        std::ifstream in(kKit + "/heldout/utterances.txt");
        for (std::string line; wav.empty() && std::getline(in, line);) {
            const size_t a = line.find('|'), b = line.find('|', a + 1);
            if (line.rfind("librivox", 0) == 0 && b != std::string::npos) wav = line.substr(a + 1, b - a - 1);
        }
        std::vector<int16_t> pcm;
        if (wav.empty() || an4kit::read_pcm16(wav, pcm, out.error) != 0) {
            out.error = "no held-out librivox recording: " + out.error;
            return out;
        }
        qbl::CFileConfig file;
        DX_SR::ExtractorFactory factory;
        std::unique_ptr<DX_SR::IExtractor> extractor;
        try {
            file.Init(kKit + "/sr.conf");
            if (factory.load_resource(DX_SR::ResourceConfig(file, kKit)) == 0) extractor = factory.get_extractor("en");
        } catch (const std::exception& e) {
            out.error = e.what();
        }
        std::string bytes, tail;
        if (!extractor ||
            extractor->extract(std::string(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2), bytes) != 0 ||
            extractor->extract(std::string(), tail) != 0) {
            out.error = "the kit's front end does not run: " + out.error;
            return out;
        }
        bytes += tail;
        const size_t dim = static_cast<size_t>(out.set.vecSize());
        out.frames = static_cast<int>(bytes.size() / 4 / dim);
        out.features.resize(static_cast<size_t>(out.frames) * dim);
        std::memcpy(out.features.data(), bytes.data(), out.features.size() * 4);
        return out;
    }();
    return r;
}

// Per frame, the posterior normaliser over every state score of a real frame: arg 0 the
// earlier chain of Torch::logAdd, arg 1 log_sum_exp_computed. The counters give the cost
// per frame, the largest difference between the two over the recording's frames (nats,
// and relative), and the largest error of each against the sum in long double.
void BM_EnKitFrameNormaliser(benchmark::State& state) {
    const RealFrames& r = real_frames();
    if (!r.error.empty()) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    DX_SR::HTKFlatModels model;
    if (model.init(r.set) != 0) {
        state.SkipWithError("model init failed");
        return;
    }
    const int outputs = model.gmm_count();
    const size_t dim = static_cast<size_t>(r.set.vecSize());
    std::vector<std::vector<float>> scores(static_cast<size_t>(r.frames), std::vector<float>(static_cast<size_t>(outputs)));
    std::vector<float*> f, s;
    for (int t = 0; t < r.frames; ++t) {
        f.push_back(const_cast<float*>(r.features.data()) + static_cast<size_t>(t) * dim);
        s.push_back(scores[static_cast<size_t>(t)].data());
    }
    DX_SR::IModels::Batch batch;
    batch.frames = f.data();
    batch.scores = s.data();
    batch.start_index = 0;
    batch.end_index = batch.array_length = r.frames;
    model.update_batch(batch);
    const std::vector<int> all(static_cast<size_t>(outputs), 1);
    model.calc(all.data(), batch.start_index);

    auto chain = [outputs](const float* score) {
        float norm = DX_SR::GmmModelSet::kLogZero;
        for (int g = 0; g < outputs; ++g)
            if (score[g] != 0.0f) norm = Torch::logAdd(norm, score[g]);
        return norm;
    };
    const bool vector = state.range(0) == 1;
    size_t t = 0;
    for (auto _ : state) {
        const float* score = scores[t].data();
        benchmark::DoNotOptimize(vector ? DX_SR::log_sum_exp_computed(score, outputs) : chain(score));
        t = t + 1 == scores.size() ? 0 : t + 1;
    }
    // Differences: chain against vector, and each against the sum in long double.
    double largest = 0, largest_rel = 0, chain_err = 0, vector_err = 0;
    for (const auto& row : scores) {
        const double a = chain(row.data()), b = DX_SR::log_sum_exp_computed(row.data(), outputs);
        long double sum = 0;
        for (float v : row) sum += std::exp(static_cast<long double>(v));
        const double exact = static_cast<double>(std::log(sum));
        largest = std::max(largest, std::fabs(a - b));
        largest_rel = std::max(largest_rel, std::fabs(a - b) / std::max(1.0, std::fabs(a)));
        chain_err = std::max(chain_err, std::fabs(a - exact));
        vector_err = std::max(vector_err, std::fabs(b - exact));
    }
    state.counters["frames"] = r.frames;
    state.counters["states"] = outputs;
    state.counters["us_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["max_abs_diff"] = largest;
    state.counters["max_rel_diff"] = largest_rel;
    state.counters["chain_max_err"] = chain_err;
    state.counters["vector_max_err"] = vector_err;
}
BENCHMARK(BM_EnKitFrameNormaliser)->ArgName("vector")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// No pipeline: the decodable takes the ready-made features.
class FeaturesIn : public DX_SR::IExtractor {
public:
    explicit FeaturesIn(int dim) : dim_(dim) {}
    int32_t extract(const std::string&, std::string& out) override {
        out.clear();
        return 0;
    }
    int32_t input_feature_size() override { return dim_ * 4; }
    int32_t feature_size() override { return dim_ * 4; }
    int32_t reset() override { return 0; }

private:
    int dim_;
};

// The earlier way: the same scoring, then on every call a chain of Torch::logAdd over
// every state for each frame of the 12-frame block, nothing kept between calls.
class EarlierNormaliser : public DX_SR::HTKFlatModels {
public:
    void update_batch(Batch& batch) override {
        batch_ = batch;
        Batch scoring = batch;
        scoring.posteriors = nullptr;  // scores only: the posteriors are made below
        HTKFlatModels::update_batch(scoring);
    }
    void calc(const int* requested, const int& index) override {
        HTKFlatModels::calc(requested, index);
        const int n = gmm_count();
        for (int t = batch_.start_index; t < batch_.end_index; ++t) {
            float* post = batch_.posteriors[t];
            if (post == nullptr) continue;
            const float* score = batch_.scores[t];
            float norm = DX_SR::GmmModelSet::kLogZero;
            for (int g = 0; g < n; ++g)
                if (score[g] != 0.0f) norm = Torch::logAdd(norm, score[g]);
            for (int g = 0; g < n; ++g)
                if (requested[g] > 0) post[g] = score[g] != 0.0f ? score[g] - norm : DX_SR::GmmModelSet::kLogZero;
        }
    }

private:
    Batch batch_;
};

// The model's work with confidences on, as the recogniser steps a decodable over the
// recording: every state requested at every frame (what the decoders ask for with
// confidences on), first pass then a second one from frame 0 (reset_frame, as the
// alignment passes do). Args: passes, and 1 for the earlier way (EarlierNormaliser). The
// counters give the cost per decoder frame and the frames normalised per frame of the
// recording (kept normalisers only).
void BM_EnKitConfidencePasses(benchmark::State& state) {
    const RealFrames& r = real_frames();
    if (!r.error.empty()) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    const int passes = static_cast<int>(state.range(0));
    auto* model = state.range(1) == 1 ? new EarlierNormaliser : new DX_SR::HTKFlatModels;
    if (model->init(r.set) != 0) {
        delete model;
        state.SkipWithError("model init failed");
        return;
    }
    model->set_conf_type(DX_SR::IModels::CONF_POSTERIOR);
    DX_SR::SimpleDecodable<DX_SR::ObservationStream> dec(model, new FeaturesIn(r.set.vecSize()));
    dec.SetInputType(DX_SR::IDecoderable::INPUT_FEATURES);
    const std::vector<int> all(static_cast<size_t>(model->gmm_count()), 1);
    double stepped = 0;
    int64_t normalised = 0;
    for (auto _ : state) {
        dec.reset();
        std::vector<float> copy = r.features;
        dec.add_voice(reinterpret_cast<unsigned char*>(copy.data()), static_cast<int>(copy.size() * 4));
        dec.add_voice(nullptr, 0);
        const int64_t before = model->normalisations();
        for (int p = 0; p < passes; ++p) {
            if (p > 0) dec.reset_frame(0);
            while (dec.next_frame() == 0) {
                dec.set_pre_calc(all.data());
                stepped += 1;
            }
        }
        normalised += model->normalisations() - before;
    }
    state.counters["us_per_decoder_frame"] =
        benchmark::Counter(stepped * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["normalised_per_frame"] =
        static_cast<double>(normalised) / (static_cast<double>(state.iterations()) * r.frames);
}
BENCHMARK(BM_EnKitConfidencePasses)
    ->ArgNames({"passes", "earlier"})
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

using Held = yk_bench::HeldOutRecording;

// One session in the mode through the example host's calls, audio in 100 ms chunks.
bool evaluate(void* h, YKASR_ParamID mode, const Held& r) {
    const char* words = nullptr;
    std::uint64_t words_len = 0;
    const char* json = nullptr;
    std::uint64_t len = 0;
    bool ok = MINGW_YK_VOICE_ASR_PronEval_SetParam(h, mode, nullptr) == 0 &&
              MINGW_YK_VOICE_ASR_PronEval_BeginSession(h) == 0 &&
              MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, r.reference.data(), r.reference.size(), &words,
                                                           &words_len) == 0;
    for (size_t at = 0; ok && at < r.pcm.size(); at += 3200)
        ok = MINGW_YK_VOICE_ASR_PronEval_Process(h, r.pcm.data() + at, std::min<size_t>(3200, r.pcm.size() - at)) == 0;
    ok = ok && MINGW_YK_VOICE_ASR_PronEval_EndSession(h) == 0 && MINGW_YK_VOICE_ASR_PronEval_GetResult(h, &json, &len) == 0;
    benchmark::DoNotOptimize(json);
    return ok;
}

// The first search's trace records: the most one decoder held at once and the most
// bytes its pool took, over the handle's whole life (read after its release).
void count_trace_peaks(benchmark::State& state) {
    const DX_SR::TracePoolPeaks peaks = DX_SR::trace_pool_peaks();
    state.counters["trace_records_peak"] = static_cast<double>(peaks.records);
    state.counters["trace_pool_MB"] = static_cast<double>(peaks.bytes) / (1 << 20);
}

// Starts the engine on the kit with one handle, the trace peaks counted from here; null
// (the benchmark marked failed) when the ten held-out recordings or the kit are missing.
void* open_kit(benchmark::State& state, std::size_t held) {
    void* h = nullptr;
    DX_SR::reset_trace_pool_peaks();
    if (held != 10 || MINGW_YK_VOICE_ASR_PronEval_Init((kKit + "/eval.cfg").c_str(), "en") != 0 ||
        MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h) != 0) {
        state.SkipWithError("the kit does not start: run scripts/setup");
        return nullptr;
    }
    return h;
}

void close_kit(benchmark::State& state, void* h) {
    MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h);
    MINGW_YK_VOICE_ASR_PronEval_UnInit();
    count_trace_peaks(state);
}

void BM_EnKitWholeEvaluation(benchmark::State& state) {
    const std::vector<Held> held = yk_bench::held_out_recordings(kKit);
    void* h = open_kit(state, held.size());
    if (h == nullptr) return;
    double audio = 0;
    for (const Held& r : held) audio += r.seconds();
    for (auto _ : state) {
        for (const Held& r : held) {
            if (!evaluate(h, YKASR_PARAM_MODE_SENTENCE, r)) {
                state.SkipWithError("an evaluation failed");
                break;
            }
        }
    }
    state.counters["audio_s"] = audio;
    state.counters["real_time_factor"] = benchmark::Counter(static_cast<double>(state.iterations()) * audio,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    close_kit(state, h);
}
BENCHMARK(BM_EnKitWholeEvaluation)->Unit(benchmark::kSecond)->Iterations(1);

// One paragraph of about 30 s: the longest held-out recordings joined, longest first,
// as long as the whole stays within 30 s (the sentence mode's limit is 64 words).
void BM_EnKitLongParagraph(benchmark::State& state) {
    std::vector<Held> held = yk_bench::held_out_recordings(kKit);
    void* h = open_kit(state, held.size());
    if (h == nullptr) return;
    std::stable_sort(held.begin(), held.end(), [](const Held& a, const Held& b) { return a.pcm.size() > b.pcm.size(); });
    Held joined;
    for (const Held& r : held) {
        if (joined.pcm.size() + r.pcm.size() > 30 * 32000) continue;
        joined.pcm += r.pcm;
        joined.reference += (joined.reference.empty() ? "" : " ") + r.reference;
    }
    for (auto _ : state) {
        if (!evaluate(h, YKASR_PARAM_MODE_PARAGRAPH, joined)) {
            state.SkipWithError("the evaluation failed");
            break;
        }
    }
    state.counters["audio_s"] = joined.seconds();
    close_kit(state, h);
}
BENCHMARK(BM_EnKitLongParagraph)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
