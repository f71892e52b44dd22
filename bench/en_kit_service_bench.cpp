// What a server host gets from the default English kit (YK_EN_KIT_DIR), over the ten
// held-out recordings of pocketsphinx-testdata in sentence mode (session, reference,
// 100 ms chunks, end, result):
//  - throughput: audio seconds evaluated per wall second by one handle on one thread,
//    then by eight handles on eight threads at once, each evaluating all ten recordings,
//    and the ratio of the two; every thread's results must equal the single-threaded
//    ones (a difference is a thread-safety fault and fails the run);
//  - latency: with the chunks fed as fast as they go, the time of EndSession+GetResult
//    after the last chunk per recording, its median and largest, and the share of the
//    whole evaluation's time spent before the last chunk (the work done while
//    streaming). With the default kit's whole-recording feature normalisation no frame
//    reaches the recogniser before the end, so its first pass runs in EndSession;
//    YK_EN_KIT_BENCH_DIR names a kit copy with other front end settings to compare.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "bench/support/held_out_recordings.h"
#include "eval/yk_asr_pron_eval.h"

namespace {

const std::string kKit = std::getenv("YK_EN_KIT_BENCH_DIR") != nullptr ? std::getenv("YK_EN_KIT_BENCH_DIR") : YK_EN_KIT_DIR;
constexpr size_t kChunkBytes = 3200;  // 100 ms of 16 kHz 16-bit audio

using Held = yk_bench::HeldOutRecording;

std::vector<Held> held_out() { return yk_bench::held_out_recordings(kKit); }

using Clock = std::chrono::steady_clock;

double seconds_between(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// One sentence evaluation of `r` on `h`; the result document goes to `json`, the time
// from the session's start to the last chunk fed to `streaming_s`, the time of
// EndSession+GetResult to `end_s`. False when a call fails.
bool evaluate(void* h, const Held& r, std::string& json, double& streaming_s, double& end_s) {
    const char* words = nullptr;
    std::uint64_t words_len = 0;
    const Clock::time_point start = Clock::now();
    bool ok = MINGW_YK_VOICE_ASR_PronEval_SetParam(h, YKASR_PARAM_MODE_SENTENCE, nullptr) == 0 &&
              MINGW_YK_VOICE_ASR_PronEval_BeginSession(h) == 0 &&
              MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, r.reference.data(), r.reference.size(), &words, &words_len) == 0;
    for (size_t at = 0; ok && at < r.pcm.size(); at += kChunkBytes)
        ok = MINGW_YK_VOICE_ASR_PronEval_Process(h, r.pcm.data() + at, std::min(kChunkBytes, r.pcm.size() - at)) == 0;
    const Clock::time_point last_chunk = Clock::now();
    const char* doc = nullptr;
    std::uint64_t len = 0;
    ok = ok && MINGW_YK_VOICE_ASR_PronEval_EndSession(h) == 0 && MINGW_YK_VOICE_ASR_PronEval_GetResult(h, &doc, &len) == 0;
    const Clock::time_point done = Clock::now();
    if (!ok) return false;
    json.assign(doc, len);
    streaming_s = seconds_between(start, last_chunk);
    end_s = seconds_between(last_chunk, done);
    return true;
}

// Starts the engine and opens `count` handles; false (and no handle open) on failure.
bool open_handles(std::vector<void*>& handles, int count) {
    if (MINGW_YK_VOICE_ASR_PronEval_Init((kKit + "/eval.cfg").c_str(), "en") != 0) return false;
    handles.assign(static_cast<size_t>(count), nullptr);
    for (void*& h : handles) {
        if (MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h) == 0) continue;
        for (void*& open : handles)
            if (open != nullptr) MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&open);
        MINGW_YK_VOICE_ASR_PronEval_UnInit();
        return false;
    }
    return true;
}

void close_handles(std::vector<void*>& handles) {
    for (void*& h : handles) MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h);
    MINGW_YK_VOICE_ASR_PronEval_UnInit();
}

// What one thread used: CPU seconds, and the times it gave up its CPU (waiting for a lock,
// the kernel or input) and had it taken (the machine busy).
struct ThreadUse {
    double cpu_s = 0, waits = 0, preempted = 0;
    static ThreadUse now() {
        ThreadUse u;
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        u.cpu_s = static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
        rusage r{};
        getrusage(RUSAGE_THREAD, &r);
        u.waits = static_cast<double>(r.ru_nvcsw);
        u.preempted = static_cast<double>(r.ru_nivcsw);
        return u;
    }
    ThreadUse since(const ThreadUse& start) const {
        return {cpu_s - start.cpu_s, waits - start.waits, preempted - start.preempted};
    }
};

// Every handle evaluates every recording once, handle k on thread k, all starting
// together. Returns the wall seconds from the start to the last thread's end, or a
// negative value when an evaluation failed; results[k] holds handle k's documents,
// use[k] what thread k used.
double evaluate_on_threads(const std::vector<void*>& handles, const std::vector<Held>& held,
                           std::vector<std::vector<std::string>>& results, std::vector<ThreadUse>& use) {
    const size_t n = handles.size();
    results.assign(n, std::vector<std::string>(held.size()));
    use.assign(n, ThreadUse());
    std::vector<char> failed(n, 0);
    std::barrier start(static_cast<std::ptrdiff_t>(n + 1));
    std::vector<std::thread> threads;
    for (size_t k = 0; k < n; ++k)
        threads.emplace_back([&, k] {
            start.arrive_and_wait();
            const ThreadUse before = ThreadUse::now();
            double streaming = 0, end = 0;
            for (size_t i = 0; i < held.size() && failed[k] == 0; ++i)
                failed[k] = evaluate(handles[k], held[i], results[k][i], streaming, end) ? 0 : 1;
            use[k] = ThreadUse::now().since(before);
        });
    start.arrive_and_wait();
    const Clock::time_point begin = Clock::now();
    for (std::thread& t : threads) t.join();
    const double wall = seconds_between(begin, Clock::now());
    return std::count(failed.begin(), failed.end(), 1) > 0 ? -1.0 : wall;
}

// Arg: the handles (threads) of the parallel run; see the runs below. The counters give
// the audio seconds per wall second of one handle alone and of all at once, their ratio,
// and the results of the parallel runs and the second lone run that differ from the
// first lone run's (0, or the run fails). To tell contention from a busy machine: the
// CPU seconds of the lone thread and the mean of the parallel ones (more CPU for the
// same work: contended caches, memory or kernel) and the ratio they allow with a free
// CPU per thread, the parallel threads' mean share of the wall time spent on a CPU
// (below 1: waiting for a lock or for a CPU), and their mean counts of waits (voluntary
// switches: locks, the kernel) and of preemptions (the machine busy) against the lone
// thread's.
void BM_EnKitParallelThroughput(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const std::vector<Held> held = held_out();
    std::vector<void*> handles;
    if (held.size() != 10 || !open_handles(handles, threads)) {
        state.SkipWithError("the kit does not start or lacks its held-out recordings: run scripts/setup");
        return;
    }
    double audio = 0;
    for (const Held& r : held) audio += r.seconds();
    double one_rate = 0, all_rate = 0;
    ThreadUse one, all;
    size_t differing = 0;
    for (auto _ : state) {
        // Runs: all at once untimed (a service runs warm: pools grown, networks cached),
        // handle 0 alone, all at once, handle 0 alone again. The lone figures are the
        // mean of the runs before and after the parallel one, so that a change of the
        // machine's load between them counts half.
        std::vector<std::vector<std::vector<std::string>>> results(4);
        std::vector<std::vector<ThreadUse>> use(4);
        double wall[4] = {};
        bool ok = true;
        for (size_t run = 0; run < 4 && ok; ++run) {
            const std::vector<void*> on = run % 2 == 0 ? handles : std::vector<void*>{handles[0]};
            wall[run] = evaluate_on_threads(on, held, results[run], use[run]);
            ok = wall[run] >= 0;
        }
        if (!ok) {
            state.SkipWithError("an evaluation failed");
            break;
        }
        one_rate = 2 * audio / (wall[1] + wall[3]);
        all_rate = audio * threads / wall[2];
        for (size_t run : {1, 3}) {
            one.cpu_s += use[run][0].cpu_s / 2;
            one.waits += use[run][0].waits / 2;
            one.preempted += use[run][0].preempted / 2;
        }
        for (const ThreadUse& u : use[2]) {
            all.cpu_s += u.cpu_s / threads;
            all.waits += u.waits / threads;
            all.preempted += u.preempted / threads;
        }
        state.counters["on_cpu_n"] = all.cpu_s / wall[2];
        for (size_t run : {0, 2, 3})
            for (const auto& documents : results[run])
                for (size_t i = 0; i < held.size(); ++i) differing += documents[i] != results[1][0][i] ? 1 : 0;
    }
    close_handles(handles);
    if (differing > 0) {
        state.SkipWithError("results on several threads differ from the single-threaded ones: a thread-safety fault");
        return;
    }
    state.counters["audio_s"] = audio;
    state.counters["audio_per_s_1"] = one_rate;
    state.counters["audio_per_s_n"] = all_rate;
    state.counters["ratio"] = all_rate / one_rate;
    state.counters["cpu_ratio"] = threads * one.cpu_s / all.cpu_s;
    state.counters["cpu_s_1"] = one.cpu_s;
    state.counters["cpu_s_n"] = all.cpu_s;
    state.counters["waits_1"] = one.waits;
    state.counters["waits_n"] = all.waits;
    state.counters["preempted_1"] = one.preempted;
    state.counters["preempted_n"] = all.preempted;
    state.counters["differing"] = static_cast<double>(differing);
}
BENCHMARK(BM_EnKitParallelThroughput)->ArgName("threads")->Arg(8)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// Arg: rounds over the ten recordings on one handle; a recording's figures are its
// medians over the rounds. Counters: EndSession+GetResult after the last chunk in
// milliseconds (median and largest over the recordings, and for the recording nearest
// 5 s), and the share of an evaluation's time spent before the last chunk (setting the
// reference and Process: the streamed work) over all recordings.
void BM_EnKitResultLatency(benchmark::State& state) {
    const int rounds = static_cast<int>(state.range(0));
    const std::vector<Held> held = held_out();
    std::vector<void*> handles;
    if (held.size() != 10 || !open_handles(handles, 1)) {
        state.SkipWithError("the kit does not start or lacks its held-out recordings: run scripts/setup");
        return;
    }
    size_t five = 0;
    for (size_t i = 1; i < held.size(); ++i)
        if (std::abs(held[i].seconds() - 5.0) < std::abs(held[five].seconds() - 5.0)) five = i;
    std::vector<std::vector<double>> streaming(held.size()), end(held.size());
    for (auto _ : state) {
        std::string json;
        for (int k = 0; k < rounds; ++k)
            for (size_t i = 0; i < held.size(); ++i) {
                double s = 0, e = 0;
                if (!evaluate(handles[0], held[i], json, s, e)) {
                    state.SkipWithError("an evaluation failed");
                    close_handles(handles);
                    return;
                }
                streaming[i].push_back(s);
                end[i].push_back(e);
            }
    }
    close_handles(handles);
    std::vector<double> end_ms;
    double streamed = 0, ended = 0;
    for (size_t i = 0; i < held.size(); ++i) {
        end_ms.push_back(median(end[i]) * 1e3);
        state.counters["end_ms_" + held[i].name] = end_ms.back();
        streamed += median(streaming[i]);
        ended += median(end[i]);
    }
    state.counters["end_ms_median"] = median(end_ms);
    state.counters["end_ms_max"] = *std::max_element(end_ms.begin(), end_ms.end());
    state.counters["end_ms_5s"] = end_ms[five];
    state.counters["audio_s_5s"] = held[five].seconds();
    state.counters["streamed_share"] = streamed / (streamed + ended);
}
BENCHMARK(BM_EnKitResultLatency)->ArgName("rounds")->Arg(3)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
