#pragma once

// Histogram pruning per network slot: one histogram per slot and a shared hypothesis
// budget, divided among the available slots in proportion to what each recorded in
// the last frame (at least kMinShare each).
//
// Scores given to add_score are relative to the slot's base score (its best score of
// the previous frame); each histogram covers trunc(-801 - beam) .. 201 in bins of
// width 1. A slot whose beam is 0 or less has no histogram: it records nothing and
// gets no histogram cut (threshold -FLT_MAX).

#include <cstdint>
#include <memory>
#include <vector>

#include "recognizer/decoding/histogram.h"

namespace Juicer {
struct WFSTTransition;
}

namespace DX_SR {

class HistGroup {
 public:
  /// Smallest number of hypotheses a slot keeps.
  static constexpr int kMinShare = 200;

  /// beams and limits hold slot_count entries: each slot's main beam and hypothesis
  /// limit. Throws std::runtime_error(" hist cnt should be larger than 0 ") when
  /// slot_count < 1. A histogram whose construction fails is reported and left out
  /// (as if the beam were off).
  HistGroup(const int& slot_count, float beams[], int limits[]);
  ~HistGroup();
  HistGroup(const HistGroup&) = delete;
  HistGroup& operator=(const HistGroup&) = delete;

  /// available holds slot_count entries, non-null for a searched slot (the
  /// collection's start arcs); kept, not owned. Budget := the largest limit of the
  /// available slots (0 when none). Until it is called no slot is available.
  void set_available(const Juicer::WFSTTransition* const* available);
  /// Empties every histogram; every threshold 0.0.
  void reset();
  /// Records a score of the slot (relative to its base); ignored for a slot without
  /// histogram or outside 0 .. slot_count - 1.
  void add_score(const int& slot, const float& score);
  /// When anything was recorded in an available slot: out := the per-slot thresholds
  /// (relative to each slot's base; 0.0 for unavailable slots, -FLT_MAX for available
  /// slots without histogram) and the histograms are emptied. Otherwise out is left as
  /// it was.
  void calc_thresh(float*& out);

  int budget() const { return budget_; }
  int slot_count() const { return slot_count_; }
  /// Hypotheses each slot was allowed in the last calc_thresh (0 when not computed).
  const int* last_shares() const { return shares_.data(); }
  /// The slot's histogram, or null.
  Juicer::Histogram* histogram(int slot) const {
    return slot >= 0 && slot < slot_count_ ? histograms_[static_cast<std::size_t>(slot)].get() : nullptr;
  }

 private:
  bool is_available(int slot) const { return available_ != nullptr && available_[slot] != nullptr; }

  int32_t budget_ = 0;                                     // largest limit among available slots
  int32_t slot_count_ = 0;
  std::vector<std::unique_ptr<Juicer::Histogram>> histograms_;  // null when the beam is off
  std::vector<float> thresholds_;                          // of the last calc_thresh
  std::vector<int32_t> limits_;                            // per-slot hypothesis limit
  std::vector<int32_t> shares_;                            // of the last calc_thresh
  const Juicer::WFSTTransition* const* available_ = nullptr;  // not owned
};

}  // namespace DX_SR
