#pragma once

// Per-frame score cache of a token-passing decoder: for every HMM of the acoustic
// model the state count, the model output (mixture) of each emitting state and the
// transition matrix (the model's layout, shared by decoders over one model set); and, once per frame, the marks of the
// outputs that surviving states will need, which the decoder hands to the decodable's
// set_pre_calc so that only those are computed.
//
// The marks array has one entry per model output (IModels::gmm_count, the length the
// models read), or more when the topology names a higher output; never fewer. HMM
// numbers and states of instances are checked against the tables, so a stray instance
// cannot reach outside them.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "recognizer/acoustic/i_decoderable.h"
#include "recognizer/acoustic/i_models.h"
#include "recognizer/decoding/hmm_layout.h"
#include "recognizer/decoding/inst_access.h"
#include "recognizer/frame/sr_report.h"

namespace DX_SR {

class Alphabet;

template <class T>
class PreCalcCache {
 public:
  /// Takes the topology of the decodable's model (both kept, neither owned).
  PreCalcCache(Alphabet* alphabet, IDecoderable* decodable) : alphabet_(alphabet), decodable_(decodable) {
    alloc_inst_gmm();
    compute_all_ = decodable_->do_calc_confidence();
  }
  PreCalcCache(const PreCalcCache&) = delete;
  PreCalcCache& operator=(const PreCalcCache&) = delete;

  /// Transition matrix of the instance's HMM (rows source, columns target, log
  /// weights, -FLT_MAX for none; owned by the model); null for an unknown HMM.
  const float* const* get_trans_mat(const T* inst) const { return get_trans_mat(InstAccess<T>::hmm_index(inst)); }
  /// The same by HMM number.
  const float* const* get_trans_mat(int hmm) const {
    return hmm >= 0 && hmm < hmm_count_ ? layout_->trans_mats[static_cast<std::size_t>(hmm)] : nullptr;
  }
  /// Largest state count over all HMMs.
  int max_state_cnt() const { return max_state_cnt_; }
  /// States of the HMM, entry and exit included; 0 for an unknown HMM.
  int state_count(const int& hmm) const { return hmm >= 0 && hmm < hmm_count_ ? row(hmm)[0] : 0; }
  /// Output of an emitting state (1 .. state_count - 2); -1 outside.
  int gmm_of(int hmm, int state) const {
    if (hmm < 0 || hmm >= hmm_count_ || state < 1 || state > row(hmm)[0] - 2) return -1;
    return row(hmm)[state];
  }
  int hmm_count() const { return hmm_count_; }
  /// The HMM's row: [0] its state count, [s] the output of emitting state s (-1: none);
  /// null for an unknown HMM. For a decoder that reads several states of one HMM.
  const int* outputs(int hmm) const { return hmm >= 0 && hmm < hmm_count_ ? row(hmm) : nullptr; }
  /// True when collect_pre_calc reads the scores of the list's instances, so that it
  /// must run after the HMM-internal moves; false when it marks every output (or has
  /// none to mark) and may run before them.
  bool marks_read_list() const { return !marks_.empty() && !decodable_->do_calc_confidence(); }
  /// The marks of the last collect_pre_calc, mark_count() entries.
  int* pre_calc_cache() { return marks_.data(); }
  int mark_count() const { return static_cast<int>(marks_.size()); }

  /// Marks, for the frame about to be scored, the outputs of every emitting state
  /// scoring above threshold in the list from first: each mark counts such states.
  /// When the decodable computes confidences every mark is set (bytes of 1) and the
  /// list is not walked.
  void collect_pre_calc(T* first, const float& threshold) {
    compute_all_ = decodable_->do_calc_confidence();
    if (marks_.empty()) return;
    if (compute_all_) {
      std::memset(marks_.data(), 1, marks_.size() * sizeof(int));
      return;
    }
    std::fill(marks_.begin(), marks_.end(), 0);
    for (T* inst = first; inst != nullptr; inst = InstAccess<T>::next(inst)) {
      const int h = InstAccess<T>::hmm_index(inst);
      if (h < 0 || h >= hmm_count_) continue;
      const int* r = row(h);
      const int emitting_end = std::min(InstAccess<T>::state_count(inst), r[0]) - 1;
      for (int s = 1; s < emitting_end; ++s) {
        if (InstAccess<T>::score(inst, s) > threshold && r[s] >= 0) ++marks_[static_cast<std::size_t>(r[s])];
      }
    }
  }

 private:
  const int* row(int hmm) const { return layout_->row(hmm); }

  void alloc_inst_gmm() {
    layout_ = hmm_layout_of(*decodable_);
    hmm_count_ = layout_->hmm_count;
    max_state_cnt_ = layout_->max_state_cnt;
    // The models read one mark per output, whatever the topology uses.
    IModels* models = decodable_->get_model();
    const int outputs = models != nullptr ? std::max(models->gmm_count(), 0) : 0;
    marks_.assign(static_cast<std::size_t>(std::max(outputs, layout_->largest_output + 1)), 0);
  }

  Alphabet* alphabet_;                          // kept for the decoder, not used here
  IDecoderable* decodable_;                     // not owned
  int hmm_count_ = 0;                           // HMMs of the model
  int max_state_cnt_ = 0;                       // largest state count (at least 1)
  bool compute_all_ = false;                    // the decodable computes every output
  std::shared_ptr<const HmmLayout> layout_;     // per HMM: states, outputs, transitions
  std::vector<int> marks_;                      // per output: surviving states that need it
};

}  // namespace DX_SR
