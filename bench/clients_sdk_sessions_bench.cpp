// The SDK front over a scripted shim that answers at once: what five idle sessions
// cost in CPU over ten seconds (their workers and watchdogs should sleep), and the
// time from handing over a session's last chunk to its report.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "clients/sdk/oral_score_host.h"
#include "tests/support/scripted_shim.h"

namespace {

// CPU time summed over the process's threads, so work on background threads counts while sleeping
// adds nothing.
double process_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct waiter {
  std::mutex lock;
  std::condition_variable done;
  int reports = 0;
  static void callback(int, const char*, const YKASR_PronEvalRes*, void* user) {
    auto* self = static_cast<waiter*>(user);
    {
      // The count changes under the mutex the benchmark waits with, so a report landing between
      // its check and its sleep is not missed.
      std::lock_guard<std::mutex> guard(self->lock);
      ++self->reports;
    }
    self->done.notify_all();
  }
};

void send(const std::string& id, bool last) {
  static const char audio[3200] = {};
  // The 11 is the length of "hello world" without its terminating zero.
  QELEvaluationParam p{id.c_str(), 3, "1", "hello world", 11};
  QELEvaluationData d{reinterpret_cast<const unsigned char*>(audio), sizeof audio, last};
  QELOralEvaluation(&p, &d);
}

// Registers the address of w with the SDK, so w has to outlive the session work; both benchmarks
// call QELUnInitSDK while it is still in scope.
void start_sdk(waiter& w) {
  yk_test::scripted_shim::get().reset();
  QELSetEvaluationCallBack(&waiter::callback, &w);
  QELEvaluationConfig cfg{"eval.cfg"};
  QELInitSDK(&cfg);
}

void BM_FiveIdleSessionsTenSeconds(benchmark::State& state) {
  for (auto _ : state) {
    waiter w;
    start_sdk(w);
    for (int s = 0; s < 5; ++s) send("idle" + std::to_string(s), false);
    // Read after the five sends, which keeps CPU time spent before this point out of the figure;
    // 0.002 s used would show as 2 ms.
    const double before = process_cpu_seconds();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double used = process_cpu_seconds() - before;
    state.counters["cpu_ms_per_10s"] = used * 1000.0;
    QELUnInitSDK();
  }
}
BENCHMARK(BM_FiveIdleSessionsTenSeconds)->Iterations(1)->Unit(benchmark::kSecond);

void BM_LastChunkToCallback(benchmark::State& state) {
  waiter w;
  start_sdk(w);
  int n = 0;
  for (auto _ : state) {
    const std::string id = "s" + std::to_string(n++);
    send(id, false);
    const auto start = std::chrono::steady_clock::now();
    send(id, true);
    std::unique_lock<std::mutex> lock(w.lock);
    // Reports add up across sessions, so the third session, with n at 3, waits for a total of
    // three. A report that came before the wait satisfies it at once.
    w.done.wait(lock, [&] { return w.reports >= n; });
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  QELUnInitSDK();
}
BENCHMARK(BM_LastChunkToCallback)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
