#pragma once

// Beam thresholds per network slot, updated at fixed points of every frame of the
// grammar decoder. A slot's main threshold is the higher of its histogram cut (see
// HistGroup) and its beam cuts below the best score of the previous frame. Scores are
// natural-log floats; a beam of 0 or less switches its threshold off (-FLT_MAX).

#include <cfloat>
#include <vector>

#include "recognizer/decoding/decoder_config.h"
#include "recognizer/decoding/hist_group.h"

namespace Juicer {
struct WFSTTransition;
}

namespace DX_SR {

class ThreshGroup {
 public:
  /// One slot's record: 13 floats in this order.
  struct Thresh {
    float base = 0.0f;               // best score of the previous frame; histogram scores are relative to it
    float best = -FLT_MAX;           // best score of the current frame
    float main_thresh = -FLT_MAX;    // tokens at or below it (plus a margin) are not emitted
    float start_thresh = -FLT_MAX;   // best start - phone start beam
    float end_thresh = -FLT_MAX;     // best end - phone end beam
    float word_thresh = -FLT_MAX;    // best end - word emit beam
    float best_start = -FLT_MAX;     // best score entering an HMM in the current propagation
    float best_end = -FLT_MAX;       // best exit-state score of the current frame
    float phone_end_beam = 0.0f;     // from the network set
    float phone_start_beam = 0.0f;   // from the network set
    float word_emit_beam = 0.0f;     // from the network set
    float config_main_beam = 0.0f;   // the set's main beam
    float main_beam = 0.0f;          // the main beam in force (set_main_beam)

    /// Scores and thresholds back to their start values; beams unchanged.
    void reset();
    void update_curr_start() { start_thresh = phone_start_beam > 0.0f ? best_start - phone_start_beam : -FLT_MAX; }
    void update_curr_end() { end_thresh = phone_end_beam > 0.0f ? best_end - phone_end_beam : -FLT_MAX; }
    void update_curr_word() { word_thresh = word_emit_beam > 0.0f ? best_end - word_emit_beam : -FLT_MAX; }
    float get_phone_end_prune_win() const { return phone_end_beam; }
  };

  /// slot_indexes holds slot_count entries: each slot's index in the settings'
  /// network table, or -1 for a network added at run time (its beams stay 0: off).
  /// Throws std::runtime_error(" error , max len should not be 0 ") when slot_count < 1.
  ThreshGroup(const int& slot_count, int slot_indexes[], DecoderConfigFactory::Decoder_config* settings);
  /// As above over a network table of table_size entries. An index outside the table
  /// or naming an empty entry is reported and leaves the slot's beams at 0.
  ThreshGroup(const int& slot_count, int slot_indexes[], WFSTPairFactory::WFST_pair* const table[], int table_size);
  ~ThreshGroup();
  ThreshGroup(const ThreshGroup&) = delete;
  ThreshGroup& operator=(const ThreshGroup&) = delete;

  /// available holds slot_count entries, non-null for a searched slot; kept, not
  /// owned. Until it is called no slot is available.
  void set_available(const Juicer::WFSTTransition* const* available);
  /// slot_count records, indexed by slot.
  Thresh** get_threshes() { return pointers_.data(); }
  int slot_count() const { return static_cast<int>(records_.size()); }

  /// Thresh::reset of every record.
  void reset();
  /// The main thresholds of a new frame from the histogram group (which is emptied)
  /// and the beams: base moves to the frame's best score. Without recorded scores
  /// every main threshold and best become -FLT_MAX and the bases stay.
  void update(HistGroup& group);
  // Per available slot: the record's update_curr_start / _end / _word.
  void update_curr_start();
  void update_curr_end();
  void update_curr_word();
  /// In every record.
  void reset_best_start();
  void reset_best_end();
  /// Per available slot: main beam := the configured one when beam < 1, else beam.
  void set_main_beam(int beam);

 private:
  bool is_available(int slot) const { return available_ != nullptr && available_[slot] != nullptr; }

  std::vector<Thresh> records_;                              // one per slot
  std::vector<Thresh*> pointers_;                            // records_ by slot, for get_threshes
  const Juicer::WFSTTransition* const* available_ = nullptr;  // not owned
};

}  // namespace DX_SR
