#pragma once

// Open-addressing table from a search position (arc, return arc, language-model state)
// to a value pointer, for the decoders that look an instance up every time a token
// enters an HMM. The keys sit in one flat array (linear probing, power-of-two size,
// at most half full), so a look-up costs one hash and usually one cache line, and an
// insertion allocates only when the table doubles. erase() closes the gap it leaves by
// moving later entries of the probe run back, so no tombstones accumulate; clear()
// empties the table and keeps its memory for the next utterance.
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
  /// Starts fetching the slot where a look-up of (arc, return_arc, lm_state) begins;
  /// a hint only, for callers that know their next look-ups ahead.
  void prefetch(const Juicer::WFSTTransition* arc, const Juicer::WFSTTransition* return_arc,
                uint32_t lm_state) const {
    __builtin_prefetch(&entries_[home(arc, return_arc, lm_state)]);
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
  /// Removes the entry of pos; true when there was one.
  bool erase(const GramWfstPosition& pos) {
    std::size_t i = home(pos);
    for (;; i = (i + 1) & mask_) {
      const Entry& e = entries_[i];
      if (e.value == nullptr) return false;
      if (e.arc == pos.arc && e.lm_state == pos.lm_state && e.return_arc == pos.return_arc) break;
    }
    // Backward shift: an entry further along the run moves into the gap unless its home
    // lies cyclically within (gap, entry], where a probe would never pass the gap.
    for (std::size_t j = (i + 1) & mask_; entries_[j].value != nullptr; j = (j + 1) & mask_) {
      const std::size_t k = home(entries_[j]);
      const bool stays = i < j ? (i < k && k <= j) : (i < k || k <= j);
      if (stays) continue;
      entries_[i] = entries_[j];
      i = j;
    }
    entries_[i] = Entry{};
    --size_;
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
  std::size_t home(const GramWfstPosition& pos) const { return home(pos.arc, pos.return_arc, pos.lm_state); }
  std::size_t home(const Entry& e) const { return home(e.arc, e.return_arc, e.lm_state); }
  std::size_t home(const Juicer::WFSTTransition* arc, const Juicer::WFSTTransition* return_arc,
                   uint32_t lm_state) const {
    // Arc addresses step by the arc size: a multiplicative mix spreads them over the
    // high bits, which the shift keeps.
    const uint64_t k = reinterpret_cast<uintptr_t>(arc) ^ (reinterpret_cast<uintptr_t>(return_arc) << 17) ^
                       (static_cast<uint64_t>(lm_state) << 32);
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
      std::size_t i = home(e);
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
