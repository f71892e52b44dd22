// Reference-network cache under load: 8 and 16 threads request distinct references
// (every request misses, is added and evicts the oldest item) or repeated ones (every
// request hits) against a full cache of 10,000 items. Reports requests per second
// (items_per_second), the 99th percentile of one request's time including its wait on
// the lock (p99_us), and the time of one eviction from a full cache.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "eval/pron_evaluate_dynet_cache.h"

using yk_asr_pronunciation_evaluate::pron_evaluate_dynet_cache;

namespace {

constexpr int kCacheItems = 10000;

// A key shaped like a reference of a few words ("word::-ph-ph   ->tag: 100 ").
std::string reference_key(std::uint64_t n) {
  std::string key;
  for (int w = 0; w < 4; ++w) key += "word" + std::to_string(n * 4 + w) + "::-h-eh-l-ow   ->tag: 100 ";
  return key;
}

const std::string& network_bytes() {
  static const std::string bytes(2048, 'n');
  return bytes;
}

std::unique_ptr<pron_evaluate_dynet_cache> g_cache;
std::atomic<std::uint64_t> g_next_key{0};

void fill_cache() {
  g_cache = std::make_unique<pron_evaluate_dynet_cache>(kCacheItems);
  for (int i = 0; i < kCacheItems; ++i) g_cache->add_net(reference_key(static_cast<std::uint64_t>(i)), network_bytes(), "exp");
  g_next_key = kCacheItems;
}

void report_p99(benchmark::State& state, std::vector<double>& samples) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  const double p99 = samples[static_cast<std::size_t>(static_cast<double>(samples.size() - 1) * 0.99)];
  state.counters["p99_us"] = benchmark::Counter(p99, benchmark::Counter::kAvgThreads);
}

// Every request is a reference seen before: a hit under the read lock.
void BM_RepeatedReferences(benchmark::State& state) {
  if (state.thread_index() == 0) fill_cache();
  std::vector<double> samples;
  std::string net, expand;
  std::uint64_t n = static_cast<std::uint64_t>(state.thread_index()) * 7919;
  for (auto _ : state) {
    const std::string key = reference_key(n++ % kCacheItems);
    const auto t0 = std::chrono::steady_clock::now();
    const int hit = g_cache->ping_net(key, net, expand);
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(hit);
    samples.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  state.SetItemsProcessed(state.iterations());
  report_p99(state, samples);
}
BENCHMARK(BM_RepeatedReferences)->Threads(8)->Threads(16)->UseRealTime();

// Every request is a new reference: a miss, then an insertion that evicts from the full
// cache under the write lock.
void BM_DistinctReferences(benchmark::State& state) {
  if (state.thread_index() == 0) fill_cache();
  std::vector<double> samples;
  std::string net, expand;
  for (auto _ : state) {
    const std::string key = reference_key(g_next_key.fetch_add(1));
    const auto t0 = std::chrono::steady_clock::now();
    if (g_cache->ping_net(key, net, expand) == 0) g_cache->add_net(key, network_bytes(), "exp");
    const auto t1 = std::chrono::steady_clock::now();
    samples.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  state.SetItemsProcessed(state.iterations());
  report_p99(state, samples);
}
BENCHMARK(BM_DistinctReferences)->Threads(8)->Threads(16)->UseRealTime();

// One insertion into a full cache of 10,000 items: the scan for the oldest item and
// its removal dominate.
void BM_EvictionFromFullCache(benchmark::State& state) {
  fill_cache();
  for (auto _ : state) g_cache->add_net(reference_key(g_next_key.fetch_add(1)), network_bytes(), "exp");
  state.counters["items"] = static_cast<double>(g_cache->size());
}
BENCHMARK(BM_EvictionFromFullCache)->Unit(benchmark::kMicrosecond);

}  // namespace
