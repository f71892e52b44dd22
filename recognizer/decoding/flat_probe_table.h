#pragma once

// The storage under the decoders' flat tables: entries in one array of power-of-two
// size, at most half full, linear probing from a home slot taken from the high bits of
// a multiplicative mix of the key, growth by doubling. Traits::used(entry) tells a
// taken slot from a free one (a default-constructed entry is free) and
// Traits::key(entry) gives the 64-bit key an entry was placed under; the tables on top
// compare their keys themselves.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace DX_SR {

template <class Entry, class Traits>
class FlatProbeTable {
 public:
  /// Room for expected entries before the first doubling.
  explicit FlatProbeTable(std::size_t expected) { rehash(slots_for(expected)); }

  /// The slot of the first entry of key's run that `matches` accepts, or of the free
  /// slot that ends the run.
  template <class Match>
  std::size_t probe(std::uint64_t key, Match matches) const {
    for (std::size_t i = home(key);; i = (i + 1) & mask_) {
      const Entry& e = entries_[i];
      if (!Traits::used(e) || matches(e)) return i;
    }
  }
  /// Stores e under key unless an entry that `matches` accepts is there; true when
  /// stored. Throws std::bad_alloc when the array cannot grow (nothing changed then).
  template <class Match>
  bool insert(std::uint64_t key, Match matches, const Entry& e) {
    if (2 * (size_ + 1) > entries_.size()) rehash(2 * entries_.size());
    const std::size_t i = probe(key, matches);
    if (Traits::used(entries_[i])) return false;
    entries_[i] = e;
    ++size_;
    return true;
  }
  /// Empties slot i and closes the gap: an entry further along the run moves back
  /// unless its home lies cyclically within (gap, entry], where a probe would never
  /// pass the gap. No tombstones.
  void remove(std::size_t i) {
    for (std::size_t j = (i + 1) & mask_; Traits::used(entries_[j]); j = (j + 1) & mask_) {
      const std::size_t k = home(Traits::key(entries_[j]));
      const bool stays = i < j ? (i < k && k <= j) : (i < k || k <= j);
      if (stays) continue;
      entries_[i] = entries_[j];
      i = j;
    }
    entries_[i] = Entry{};
    --size_;
  }
  /// Starts fetching the home slot of key; a hint only.
  void prefetch(std::uint64_t key) const { __builtin_prefetch(&entries_[home(key)]); }
  /// Drops every entry; the memory stays.
  void clear() {
    if (size_ == 0) return;
    std::fill(entries_.begin(), entries_.end(), Entry{});
    size_ = 0;
  }
  const Entry& operator[](std::size_t i) const { return entries_[i]; }
  std::size_t size() const { return size_; }
  /// Entries the table holds room for (twice the most it fills before doubling).
  std::size_t capacity() const { return entries_.size(); }

 private:
  static std::size_t slots_for(std::size_t expected) {
    std::size_t n = 16;
    while (n < 2 * expected) n *= 2;
    return n;
  }
  std::size_t home(std::uint64_t key) const {
    // Keys pack pointers or a state above a label: a multiplicative mix spreads them
    // over the high bits, which the shift keeps.
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void rehash(std::size_t slots) {
    std::vector<Entry> old(slots);
    old.swap(entries_);
    mask_ = slots - 1;
    shift_ = 64;
    for (std::size_t n = slots; n > 1; n /= 2) --shift_;
    for (const Entry& e : old) {
      if (!Traits::used(e)) continue;
      std::size_t i = home(Traits::key(e));
      while (Traits::used(entries_[i])) i = (i + 1) & mask_;
      entries_[i] = e;
    }
  }

  std::vector<Entry> entries_;  // power-of-two size
  std::size_t mask_ = 0;        // entries_.size() - 1
  int shift_ = 64;              // 64 - log2(entries_.size())
  std::size_t size_ = 0;        // entries in use
};

}  // namespace DX_SR
