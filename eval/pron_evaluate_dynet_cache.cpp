/*
 * Keeps reference networks with their expansion strings in a map bounded by a capacity, dropping
 * the item unused for longest when a new one needs room. A lookup copies the strings out and
 * renews the item's time, which the eviction scan later compares. One reader-writer lock guards
 * the map and the capacity: lookups and queries share it, while adding, clearing and resizing hold
 * it alone.
 */
#include "eval/pron_evaluate_dynet_cache.h"

#include <ctime>
#include <iterator>
#include <mutex>

#include "base/logger.h"

namespace yk_asr_pronunciation_evaluate {

namespace {
constexpr const char* kSource = "src/yk_asr_pron_eval_server_base";
constexpr int kMinCacheSize = 100;
}  // namespace

// A macro rather than a function, so that __FUNCTION__ and __LINE__ name the place that logs.
#define CACHE_LOG(level, ...) YK_RICH_LOG(level, kSource, __FUNCTION__, __LINE__, __VA_ARGS__)

pron_evaluate_dynet_cache* pron_evaluate_dynet_cache::instance() {
  static pron_evaluate_dynet_cache cache(1000);
  return &cache;
}

pron_evaluate_dynet_cache::pron_evaluate_dynet_cache(std::size_t capacity, clock_fn clock)
    : m_capacity(capacity), m_clock(std::move(clock)) {}

pron_evaluate_dynet_cache::~pron_evaluate_dynet_cache() = default;

std::int64_t pron_evaluate_dynet_cache::now() const {
  return m_clock ? m_clock() : static_cast<std::int64_t>(std::time(nullptr));
}

// False means the size was raised to the minimum, not that nothing changed: 99 sets 100 and
// returns false, 100 returns true. Lowering the capacity removes no items by itself.
bool pron_evaluate_dynet_cache::set_cache_size(int size) {
  std::unique_lock<std::shared_mutex> guard(dyn_net_cache_rwlock);
  if (size < kMinCacheSize) {
    m_capacity = kMinCacheSize;
    CACHE_LOG(2, "%s : cache size too small: %d ,using defalut: %d", "set_cache_size", size, kMinCacheSize);
    return false;
  }
  m_capacity = static_cast<std::uint64_t>(size);
  CACHE_LOG(1, "dynet cache size: %d", size);
  return true;
}

void pron_evaluate_dynet_cache::clear() {
  std::unique_lock<std::shared_mutex> guard(dyn_net_cache_rwlock);
  m_items.clear();
}

int pron_evaluate_dynet_cache::ping_net(const std::string& key, std::string& net, std::string& expand) {
  // Clearing first means a miss leaves both outputs empty instead of holding an earlier result.
  net.clear();
  expand.clear();
  std::shared_lock<std::shared_mutex> guard(dyn_net_cache_rwlock);
  auto it = m_items.find(key);
  if (it == m_items.end()) return 0;
  // Copied while the lock is held, since a writer may erase the item as soon as it is released.
  net = it->second->net;
  expand = it->second->expand_str;
  // Several readers may store here at once under the shared lock, which works because the time is
  // atomic. Relaxed order is enough, as the time publishes no other data.
  it->second->time.store(now(), std::memory_order_relaxed);
  CACHE_LOG(0, "dynet cache ping ok");
  return 1;
}

int pron_evaluate_dynet_cache::add_net(const std::string& key, const std::string& net, const std::string& expand) {
  // The copies are made before the lock so that writers hold it only for the map work.
  auto item = std::make_unique<net_item_t>();
  item->net = net;
  item->expand_str = expand;
  std::unique_lock<std::shared_mutex> guard(dyn_net_cache_rwlock);
  // Checked before evicting, so a duplicate key costs no other item its place. The network already
  // stored stays, and its time is not renewed.
  if (m_items.find(key) != m_items.end()) return 1;
  lru_remove_item();
  const std::int64_t t = now();
  item->time.store(t, std::memory_order_relaxed);
  m_items.emplace(key, std::move(item));
  CACHE_LOG(0, "cache add itme : time: %lld wfst size: %zu", static_cast<long long>(t), net.size());
  return 1;
}

// The caller must hold the lock exclusively; taking it here would deadlock add_net. At most one
// item goes per call: with capacity 1000, 999 items are left alone, while 1000 become 999 and the
// add restores 1000.
int pron_evaluate_dynet_cache::lru_remove_item() {
  // The empty test matters for a capacity of 0, where the size test alone would let begin() of an
  // empty map be dereferenced.
  if (m_items.size() < m_capacity || m_items.empty()) return 1;
  CACHE_LOG(0, "begin lru remove cache item");
  auto oldest = m_items.begin();
  std::int64_t oldest_time = oldest->second->time.load(std::memory_order_relaxed);
  for (auto it = std::next(m_items.begin()); it != m_items.end(); ++it) {
    const std::int64_t t = it->second->time.load(std::memory_order_relaxed);
    // The strict comparison keeps the first item met when times are equal.
    if (t < oldest_time) {
      oldest = it;
      oldest_time = t;
    }
  }
  CACHE_LOG(0, "find cache min time : %lld", static_cast<long long>(oldest_time));
  m_items.erase(oldest);
  return 1;
}

void pron_evaluate_dynet_cache::print_cache() {
  std::shared_lock<std::shared_mutex> guard(dyn_net_cache_rwlock);
  for (const auto& [key, item] : m_items)
    CACHE_LOG(0, "key:%s  net_size:%zu expword_size:%zu", key.c_str(), item->net.size(), item->expand_str.size());
}

std::size_t pron_evaluate_dynet_cache::size() const {
  std::shared_lock<std::shared_mutex> guard(dyn_net_cache_rwlock);
  return m_items.size();
}

std::size_t pron_evaluate_dynet_cache::capacity() const {
  std::shared_lock<std::shared_mutex> guard(dyn_net_cache_rwlock);
  return static_cast<std::size_t>(m_capacity);
}

// Unlike ping_net, this does not renew the item's time, so asking does not protect it from
// eviction.
bool pron_evaluate_dynet_cache::contains(const std::string& key) const {
  std::shared_lock<std::shared_mutex> guard(dyn_net_cache_rwlock);
  return m_items.find(key) != m_items.end();
}

std::int64_t pron_evaluate_dynet_cache::item_time(const std::string& key) const {
  std::shared_lock<std::shared_mutex> guard(dyn_net_cache_rwlock);
  auto it = m_items.find(key);
  return it == m_items.end() ? -1 : it->second->time.load(std::memory_order_relaxed);
}

}  // namespace yk_asr_pronunciation_evaluate
