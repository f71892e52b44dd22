#pragma once

// Process-wide cache of built reference networks, keyed by the reference's words
// (`word_t::to_string` of each, then one blank; groups joined by "/"). Shared by every
// handle: look-ups take the read lock, insertions the write lock. When a new key
// arrives at a full cache the item found or added longest ago leaves (ties: the first
// key in order).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>

namespace yk_asr_pronunciation_evaluate {

class pron_evaluate_dynet_cache {
 public:
  struct net_item_t {
    std::string net;         // network bytes from the builder
    std::string expand_str;  // expanded-alphabet string built with it
    // Calendar seconds of the addition or last hit; hits under the shared lock write it.
    std::atomic<std::int64_t> time{0};
  };

  /// Seconds for item times; the default is the calendar clock.
  using clock_fn = std::function<std::int64_t()>;

  /// The process's cache, built on first use (thread-safe) with capacity 1000.
  static pron_evaluate_dynet_cache* instance();

  /// A cache of its own (tests and benchmarks); `clock` empty means the calendar clock.
  explicit pron_evaluate_dynet_cache(std::size_t capacity = 1000, clock_fn clock = clock_fn());
  ~pron_evaluate_dynet_cache();
  pron_evaluate_dynet_cache(const pron_evaluate_dynet_cache&) = delete;
  pron_evaluate_dynet_cache& operator=(const pron_evaluate_dynet_cache&) = delete;

  /// Capacity := size, or 100 (with a warning, result false) for a size below 100.
  bool set_cache_size(int size);
  /// Empties both outputs; on a hit copies the item out, stamps it now and returns 1;
  /// 0 on a miss.
  int ping_net(const std::string& key, std::string& net, std::string& expand);
  /// Adds the item unless the key is present (then nothing changes); a cache holding
  /// capacity items or more first drops its oldest item. Returns 1.
  int add_net(const std::string& key, const std::string& net, const std::string& expand);
  /// Logs every item at debug level.
  void print_cache();
  /// Drops every item (networks of another resource set must not be served).
  void clear();

  std::size_t size() const;
  std::size_t capacity() const;
  bool contains(const std::string& key) const;
  /// The item's time, or -1 when the key is absent.
  std::int64_t item_time(const std::string& key) const;

 private:
  /// Drops the oldest item when the cache is full; the write lock must be held.
  int lru_remove_item();
  std::int64_t now() const;

  mutable std::shared_mutex dyn_net_cache_rwlock;  // guards m_items and m_capacity
  std::map<std::string, std::unique_ptr<net_item_t>> m_items;
  std::uint64_t m_capacity;
  clock_fn m_clock;
};

}  // namespace yk_asr_pronunciation_evaluate
