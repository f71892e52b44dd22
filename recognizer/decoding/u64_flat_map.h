#pragma once

// Open-addressing map from 64-bit keys to small values, for caches that only grow
// between clears (the on-demand composition's arcs). The entries sit in one flat array
// (flat_probe_table.h), so a look-up costs one hash and usually one cache line where a
// node-based map follows two or three pointers; clear() empties the table and keeps
// its memory. No erase.

#include <cstddef>
#include <cstdint>

#include "recognizer/decoding/flat_probe_table.h"

namespace DX_SR {

template <class V>
class U64FlatMap {
 public:
  /// Room for expected entries before the first doubling.
  explicit U64FlatMap(std::size_t expected = 0) : table_(expected) {}

  /// The value stored under key, or null; valid until the next insert or clear.
  const V* find(std::uint64_t key) const {
    const Entry& e = table_[slot(key)];
    return e.used ? &e.value : nullptr;
  }
  /// Stores value under key unless key already has a value; true when stored.
  /// Throws std::bad_alloc when the table cannot grow (nothing changed then).
  bool insert(std::uint64_t key, const V& value) { return table_.insert(key, same(key), Entry{key, value, true}); }
  /// Drops every entry; the memory stays.
  void clear() { table_.clear(); }
  std::size_t size() const { return table_.size(); }
  /// Entries the table holds room for (twice the most it fills before doubling).
  std::size_t capacity() const { return table_.capacity(); }

 private:
  struct Entry {
    std::uint64_t key = 0;
    V value{};
    bool used = false;
  };
  struct Traits {
    static bool used(const Entry& e) { return e.used; }
    static std::uint64_t key(const Entry& e) { return e.key; }
  };
  static auto same(std::uint64_t key) {
    return [key](const Entry& e) { return e.key == key; };
  }
  std::size_t slot(std::uint64_t key) const { return table_.probe(key, same(key)); }

  FlatProbeTable<Entry, Traits> table_;
};

}  // namespace DX_SR
