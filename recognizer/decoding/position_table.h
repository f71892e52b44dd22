#pragma once

// Open-addressing table from a search position (arc, return arc, language-model state)
// to a value pointer, for the decoders that look an instance up every time a token
// enters an HMM. The keys sit in one flat array (linear probing, power-of-two size,
// at most half full), so a look-up costs one hash and usually one cache line, and an
// insertion allocates only when the table doubles. Entries are never removed one by
// one: clear() empties the table and keeps its memory for the next utterance.
//
// Equality is that of GramWfstPositionEqual (the network slots are not compared).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "recognizer/decoding/gram_wfst_position.h"

namespace DX_SR {

template <class V>
class PositionTable {
 public:
  /// Room for expected entries before the first doubling.
  explicit PositionTable(std::size_t expected = 0) { rehash(slots_for(expected)); }

  /// The value stored under pos, or null.
  V* find(const GramWfstPosition& pos) const {
    for (std::size_t i = home(pos);; i = (i + 1) & mask_) {
      const Entry& e = entries_[i];
      if (e.value == nullptr) return nullptr;
      if (e.arc == pos.arc && e.lm_state == pos.lm_state && e.return_arc == pos.return_arc) return e.value;
    }
  }
  /// Stores value (not null) under pos unless pos already has a value; true when stored.
  /// Throws std::bad_alloc when the table cannot grow (nothing changed then).
  bool insert(const GramWfstPosition& pos, V* value) {
    if (2 * (size_ + 1) > entries_.size()) rehash(2 * entries_.size());
    std::size_t i = home(pos);
    for (;; i = (i + 1) & mask_) {
      const Entry& e = entries_[i];
      if (e.value == nullptr) break;
      if (e.arc == pos.arc && e.lm_state == pos.lm_state && e.return_arc == pos.return_arc) return false;
    }
    entries_[i] = Entry{pos.arc, pos.return_arc, pos.lm_state, value};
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
    const Juicer::WFSTTransition* arc = nullptr;
    const Juicer::WFSTTransition* return_arc = nullptr;
    uint32_t lm_state = 0;
    V* value = nullptr;  // null: free
  };

  static std::size_t slots_for(std::size_t expected) {
    std::size_t n = 16;
    while (n < 2 * expected) n *= 2;
    return n;
  }
  std::size_t home(const GramWfstPosition& pos) const {
    // Arc addresses step by the arc size: a multiplicative mix spreads them over the
    // high bits, which the shift keeps.
    const uint64_t k = reinterpret_cast<uintptr_t>(pos.arc) ^ (reinterpret_cast<uintptr_t>(pos.return_arc) << 17) ^
                       (static_cast<uint64_t>(pos.lm_state) << 32);
    return static_cast<std::size_t>((k * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void rehash(std::size_t slots) {
    std::vector<Entry> old(slots);
    old.swap(entries_);
    mask_ = slots - 1;
    shift_ = 64;
    for (std::size_t n = slots; n > 1; n /= 2) --shift_;
    for (const Entry& e : old) {
      if (e.value == nullptr) continue;
      std::size_t i = home(GramWfstPosition{e.arc, -1, e.return_arc, -1, e.lm_state});
      while (entries_[i].value != nullptr) i = (i + 1) & mask_;
      entries_[i] = e;
    }
  }

  std::vector<Entry> entries_;  // power-of-two size
  std::size_t mask_ = 0;        // entries_.size() - 1
  int shift_ = 64;              // 64 - log2(entries_.size())
  std::size_t size_ = 0;        // entries in use
};

}  // namespace DX_SR
