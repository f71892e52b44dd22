#pragma once

// Open-addressing table from a search position (arc, return arc, language-model state)
// to a value pointer, for the decoders that look an instance up every time a token
// enters an HMM. The keys sit in one flat array (linear probing, power-of-two size,
// at most half full; flat_probe_table.h), so a look-up costs one hash and usually one
// cache line, and an insertion allocates only when the table doubles. erase() leaves no
// tombstone; clear() empties the table and keeps its memory for the next utterance.
//
// Equality is that of GramWfstPositionEqual (the network slots are not compared).
//
// A value that holds its own position (a member pos, as the search's instances have)
// is stored beside its key's hash only: 16 bytes an entry instead of 32, so the table
// takes half the cache; the position is compared through the value, which a hit is
// about to read anyway.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "recognizer/decoding/flat_probe_table.h"
#include "recognizer/decoding/gram_wfst_position.h"

namespace DX_SR {

/// A value whose member pos is its position in the table.
template <class V>
concept HoldsPosition = requires(const V& v) {
  { v.pos } -> std::convertible_to<GramWfstPosition>;
};

template <class V>
class PositionTable {
 public:
  /// Room for expected entries before the first doubling.
  explicit PositionTable(std::size_t expected = 0) : table_(expected) {}

  /// The value stored under pos, or null.
  V* find(const GramWfstPosition& pos) const { return table_[slot(pos)].value; }
  /// Starts fetching the slot where a look-up of (arc, return_arc, lm_state) begins;
  /// a hint only, for callers that know their next look-ups ahead.
  void prefetch(const Juicer::WFSTTransition* arc, const Juicer::WFSTTransition* return_arc, uint32_t lm_state) const {
    table_.prefetch(mix(arc, return_arc, lm_state));
  }
  /// Stores value (not null) under pos unless pos already has a value; true when stored.
  /// A value that holds its position must hold pos, and keep it while it is stored.
  /// Throws std::bad_alloc when the table cannot grow (nothing changed then).
  bool insert(const GramWfstPosition& pos, V* value) {
    const uint64_t key = mix(pos.arc, pos.return_arc, pos.lm_state);
    if constexpr (kOwnPosition)
      return table_.insert(key, same(pos, key), Entry{key, value});
    else
      return table_.insert(key, same(pos, key), Entry{pos.arc, pos.return_arc, pos.lm_state, value});
  }
  /// Removes the entry of pos; true when there was one.
  bool erase(const GramWfstPosition& pos) {
    const std::size_t i = slot(pos);
    if (table_[i].value == nullptr) return false;
    table_.remove(i);
    return true;
  }
  /// Drops every entry; the memory stays.
  void clear() { table_.clear(); }
  std::size_t size() const { return table_.size(); }
  /// Entries the table holds room for (twice the most it fills before doubling).
  std::size_t capacity() const { return table_.capacity(); }

 private:
  static constexpr bool kOwnPosition = HoldsPosition<V>;
  struct KeyedEntry {
    const Juicer::WFSTTransition* arc = nullptr;
    const Juicer::WFSTTransition* return_arc = nullptr;
    uint32_t lm_state = 0;
    V* value = nullptr;  // null: free
  };
  struct HashedEntry {
    uint64_t key = 0;    // mix of the value's position
    V* value = nullptr;  // null: free
  };
  using Entry = std::conditional_t<kOwnPosition, HashedEntry, KeyedEntry>;
  static_assert(!kOwnPosition || sizeof(Entry) == 16, "an entry of a value with its own position takes 16 bytes");
  static uint64_t mix(const Juicer::WFSTTransition* arc, const Juicer::WFSTTransition* return_arc, uint32_t lm_state) {
    return reinterpret_cast<uintptr_t>(arc) ^ (reinterpret_cast<uintptr_t>(return_arc) << 17) ^
           (static_cast<uint64_t>(lm_state) << 32);
  }
  struct Traits {
    static bool used(const Entry& e) { return e.value != nullptr; }
    static uint64_t key(const Entry& e) {
      if constexpr (kOwnPosition)
        return e.key;
      else
        return mix(e.arc, e.return_arc, e.lm_state);
    }
  };
  // Matches pos's entry; key is pos's mix.
  static auto same(const GramWfstPosition& pos, uint64_t key) {
    return [&pos, key](const Entry& e) {
      if constexpr (kOwnPosition) {
        // Different positions may mix alike: the value's own position decides.
        return e.key == key && GramWfstPositionEqual()(e.value->pos, pos);
      } else {
        (void)key;
        return e.arc == pos.arc && e.lm_state == pos.lm_state && e.return_arc == pos.return_arc;
      }
    };
  }
  // pos's entry, or the free slot that ends its run.
  std::size_t slot(const GramWfstPosition& pos) const {
    const uint64_t key = mix(pos.arc, pos.return_arc, pos.lm_state);
    return table_.probe(key, same(pos, key));
  }

  FlatProbeTable<Entry, Traits> table_;
};

}  // namespace DX_SR
