#pragma once

// Sorted flat map used by the language-model tree. Keys stay in ascending order and
// may repeat (insert does not look for duplicates). Capacity grows 5 pairs at a time,
// and look-ups compare with the last key first, so loading keys in ascending order
// appends without shifting.

#include <cstdint>
#include <utility>
#include <vector>

namespace DX_SR {

template <class K, class V>
class binary_map {
 public:
  using value_type = std::pair<K, V>;
  static constexpr std::uint32_t kGrowth = 5;

  explicit binary_map(std::uint32_t capacity = 0) {
    if (capacity > 0) pairs_.reserve(capacity);
  }

  /// Inserts before every pair whose key is >= the new key; returns the new pair.
  value_type* insert(value_type pair) {
    if (pairs_.size() == pairs_.capacity()) pairs_.reserve(pairs_.capacity() + kGrowth);
    std::size_t lo = 0, hi = pairs_.size();
    while (lo < hi) {  // first pair whose key is not below the new one
      const std::size_t mid = lo + (hi - lo) / 2;
      if (pairs_[mid].first < pair.first) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return &*pairs_.insert(pairs_.begin() + static_cast<std::ptrdiff_t>(lo), std::move(pair));
  }

  /// Appends a pair known to sort last (used by readers that checked the order).
  value_type* append(value_type pair) {
    if (pairs_.size() == pairs_.capacity()) pairs_.reserve(pairs_.capacity() + kGrowth);
    pairs_.push_back(std::move(pair));
    return &pairs_.back();
  }

  /// Compares with the last key first, then searches [0, last].
  value_type* end_find(const K& key, bool& found) {
    found = false;
    if (pairs_.empty()) return data();
    const std::size_t last = pairs_.size() - 1;
    if (pairs_[last].first == key) {
      found = true;
      return &pairs_[last];
    }
    if (pairs_[last].first < key) return end();
    return bsearch(key, 0, static_cast<long long>(last), found);
  }

  value_type* bsearch(const K& key, long long lo, long long hi, bool& found) {
    found = false;
    while (lo <= hi) {
      const long long mid = lo + (hi - lo) / 2;
      value_type& p = pairs_[static_cast<std::size_t>(mid)];
      if (p.first == key) {
        found = true;
        return &p;
      }
      if (p.first < key) {
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
    return end();
  }

  value_type* find(const K& key) {
    bool found = false;
    value_type* p = end_find(key, found);
    return found ? p : end();
  }
  const value_type* find(const K& key) const { return const_cast<binary_map*>(this)->find(key); }

  value_type* data() { return pairs_.data(); }
  const value_type* data() const { return pairs_.data(); }
  value_type* begin() { return data(); }
  value_type* end() { return data() + pairs_.size(); }
  const value_type* begin() const { return data(); }
  const value_type* end() const { return data() + pairs_.size(); }
  std::uint32_t size() const { return static_cast<std::uint32_t>(pairs_.size()); }
  std::uint32_t capacity() const { return static_cast<std::uint32_t>(pairs_.capacity()); }

 private:
  std::vector<value_type> pairs_;  // sorted by key
};

}  // namespace DX_SR
