#pragma once

// One pass over a state table that checks the arc ranges of its states lie one after
// the other in state order: each state with arcs starts where the previous one ended
// and the last one ends at the arc count. The network builders leave the arcs that
// leave the final state in the table but give the final state no arcs, so a gap is
// accepted right after a final state without arcs, and only there. Ranges that pass
// are disjoint, so checking every arc of every state stays linear in the arc count.

#include <cstdint>

namespace DX_SR {

class ArcRangeCheck {
 public:
  explicit ArcRangeCheck(std::uint64_t arc_count) : arc_count_(arc_count) {}

  /// Next state in order; false when its range breaks the rule.
  bool next_state(std::uint64_t first, std::uint64_t count, bool final_state) {
    if (count == 0) {
      if (final_state) gap_allowed_ = true;
      return true;
    }
    if (first != end_ && !(gap_allowed_ && first > end_)) return false;
    if (first + count > arc_count_) return false;
    end_ = first + count;
    gap_allowed_ = false;
    return true;
  }
  /// After the last state: true when the ranges cover the arc table.
  bool complete() const { return end_ == arc_count_ || (gap_allowed_ && end_ <= arc_count_); }
  /// Where the next state with arcs must start.
  std::uint64_t expected_first() const { return end_; }

 private:
  std::uint64_t arc_count_;    // arcs in the table
  std::uint64_t end_ = 0;      // end of the ranges seen so far
  bool gap_allowed_ = false;   // a final state without arcs was passed since then
};

}  // namespace DX_SR
