#pragma once

// Open-addressing map from 64-bit keys to small values, for caches that only grow
// between clears (the on-demand composition's arcs). The entries sit in one flat array
// (linear probing, power-of-two size, at most half full), so a look-up costs one hash
// and usually one cache line where a node-based map follows two or three pointers;
// clear() empties the table and keeps its memory. No erase.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace DX_SR {

template <class V>
class U64FlatMap {
 public:
  /// Room for expected entries before the first doubling.
  explicit U64FlatMap(std::size_t expected = 0) { rehash(slots_for(expected)); }

  /// The value stored under key, or null; valid until the next insert or clear.
  const V* find(std::uint64_t key) const {
    for (std::size_t i = home(key);; i = (i + 1) & mask_) {
      const Entry& e = entries_[i];
      if (!e.used) return nullptr;
      if (e.key == key) return &e.value;
    }
  }
  /// Stores value under key unless key already has a value; true when stored.
  /// Throws std::bad_alloc when the table cannot grow (nothing changed then).
  bool insert(std::uint64_t key, const V& value) {
    if (2 * (size_ + 1) > entries_.size()) rehash(2 * entries_.size());
    std::size_t i = home(key);
    for (;; i = (i + 1) & mask_) {
      const Entry& e = entries_[i];
      if (!e.used) break;
      if (e.key == key) return false;
    }
    entries_[i] = Entry{key, value, true};
    ++size_;
    return true;
  }
  /// Drops every entry; the memory stays.
  void clear() {
    if (size_ == 0) return;
    std::fill(entries_.begin(), entries_.end(), Entry{});
    size_ = 0;
  }
  std::size_t size() const { return size_; }
  /// Entries the table holds room for (twice the most it fills before doubling).
  std::size_t capacity() const { return entries_.size(); }

 private:
  struct Entry {
    std::uint64_t key = 0;
    V value{};
    bool used = false;
  };

  static std::size_t slots_for(std::size_t expected) {
    std::size_t n = 16;
    while (n < 2 * expected) n *= 2;
    return n;
  }
  std::size_t home(std::uint64_t key) const {
    // Keys pack a state above a label: a multiplicative mix spreads both over the high
    // bits, which the shift keeps.
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void rehash(std::size_t slots) {
    std::vector<Entry> old(slots);
    old.swap(entries_);
    mask_ = slots - 1;
    shift_ = 64;
    for (std::size_t n = slots; n > 1; n /= 2) --shift_;
    for (const Entry& e : old) {
      if (!e.used) continue;
      std::size_t i = home(e.key);
      while (entries_[i].used) i = (i + 1) & mask_;
      entries_[i] = e;
    }
  }

  std::vector<Entry> entries_;  // power-of-two size
  std::size_t mask_ = 0;        // entries_.size() - 1
  int shift_ = 64;              // 64 - log2(entries_.size())
  std::size_t size_ = 0;        // entries in use
};

}  // namespace DX_SR
