#pragma once

// Heap bytes live at once, counted by replacing the global operator new/delete. Include
// from exactly one file of a benchmark program. Sanitizer builds keep their own
// allocator's operator new (it must see every allocation): there YK_BENCH_NO_COUNTING
// is defined and the counts stay 0.

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define YK_BENCH_NO_COUNTING 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define YK_BENCH_NO_COUNTING 1
#endif

namespace yk_bench {

inline std::atomic<long long> g_live{0};  // heap bytes live now
inline std::atomic<long long> g_peak{0};  // most of g_live since the last reset

/// Starts a peak measurement; returns the bytes live now, for heap_peak_since.
inline long long heap_peak_start() {
  const long long live = g_live.load();
  g_peak = live;
  return live;
}

/// The most bytes live at once since heap_peak_start returned `start`, above `start`.
inline long long heap_peak_since(long long start) { return g_peak.load() - start; }

}  // namespace yk_bench

#ifndef YK_BENCH_NO_COUNTING
namespace yk_bench {

inline void* counted_alloc(std::size_t size) {
  void* p = std::malloc(size != 0 ? size : 1);
  if (p == nullptr) throw std::bad_alloc();
  const long long now = g_live += static_cast<long long>(malloc_usable_size(p));
  long long peak = g_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return p;
}

inline void counted_free(void* p) noexcept {
  if (p == nullptr) return;
  g_live -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}

}  // namespace yk_bench

void* operator new(std::size_t size) { return yk_bench::counted_alloc(size); }
void* operator new[](std::size_t size) { return yk_bench::counted_alloc(size); }
void operator delete(void* p) noexcept { yk_bench::counted_free(p); }
void operator delete[](void* p) noexcept { yk_bench::counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { yk_bench::counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { yk_bench::counted_free(p); }
#endif
