#pragma once

// Open-addressing table from a search position (arc, return arc, language-model state)
// to a value pointer, for the decoders that look an instance up every time a token
// enters an HMM. The keys sit in one flat array (linear probing, power-of-two size,
// at most half full; flat_probe_table.h), so a look-up costs one hash and usually one
// cache line, and an insertion allocates only when the table doubles. erase() leaves no
// tombstone; clear() empties the table and keeps its memory for the next utterance.
//
// Equality is that of GramWfstPositionEqual (the network slots are not compared).

#include <cstddef>
#include <cstdint>

#include "recognizer/decoding/flat_probe_table.h"
#include "recognizer/decoding/gram_wfst_position.h"

namespace DX_SR {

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
  /// Throws std::bad_alloc when the table cannot grow (nothing changed then).
  bool insert(const GramWfstPosition& pos, V* value) {
    return table_.insert(mix(pos.arc, pos.return_arc, pos.lm_state), same(pos),
                         Entry{pos.arc, pos.return_arc, pos.lm_state, value});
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
  struct Entry {
    const Juicer::WFSTTransition* arc = nullptr;
    const Juicer::WFSTTransition* return_arc = nullptr;
    uint32_t lm_state = 0;
    V* value = nullptr;  // null: free
  };
  static uint64_t mix(const Juicer::WFSTTransition* arc, const Juicer::WFSTTransition* return_arc, uint32_t lm_state) {
    return reinterpret_cast<uintptr_t>(arc) ^ (reinterpret_cast<uintptr_t>(return_arc) << 17) ^
           (static_cast<uint64_t>(lm_state) << 32);
  }
  struct Traits {
    static bool used(const Entry& e) { return e.value != nullptr; }
    static uint64_t key(const Entry& e) { return mix(e.arc, e.return_arc, e.lm_state); }
  };
  static auto same(const GramWfstPosition& pos) {
    return [&pos](const Entry& e) {
      return e.arc == pos.arc && e.lm_state == pos.lm_state && e.return_arc == pos.return_arc;
    };
  }
  // pos's entry, or the free slot that ends its run.
  std::size_t slot(const GramWfstPosition& pos) const {
    return table_.probe(mix(pos.arc, pos.return_arc, pos.lm_state), same(pos));
  }

  FlatProbeTable<Entry, Traits> table_;
};

}  // namespace DX_SR
