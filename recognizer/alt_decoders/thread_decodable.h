#pragma once

// Per-worker view of a channel's decodable for the parallel mix decoder. The calling
// thread copies what the workers need out of the shared decodable while no worker runs
// (the model topology once, the scores of every output of each new frame); a worker's
// ThreadDecodable then only reads those copies through its own frame cursor, so the
// workers never touch the shared decodable and their results do not depend on timing.

#include <cfloat>
#include <cstdint>
#include <deque>
#include <vector>

#include "recognizer/acoustic/i_decoderable.h"

namespace DX_SR {

/// Frame scores and topology shared read-only by the workers of one mix decoder.
class SharedFrames {
 public:
  /// Takes the topology of the decodable's model (HMMs, states, outputs, transitions).
  void bind_topology(IDecoderable& shared);
  bool has_topology() const { return hmm_count_ > 0 || bound_; }
  /// Scores every output of the shared decodable's current frame and stores them under
  /// that frame number (calling thread only, while no worker runs).
  void store_current_frame(IDecoderable& shared);
  void clear() {
    frames_.clear();
    first_ = -1;
  }

  /// Frames [first_frame, end_frame) are stored.
  int first_frame() const { return first_; }
  /// First stored frame at or after `frame` that the shared decodable offered, or -1. A
  /// model with a frame jump offers only every jump-th frame; the frames between are
  /// stored unscored and must not be decoded.
  int offered_from(int frame) const;
  int end_frame() const { return first_ < 0 ? 0 : first_ + static_cast<int>(frames_.size()); }
  /// Output of an emitting state; -1 outside the topology.
  int output(int hmm, int state) const;
  /// Score of the output at a stored frame; the lowest float when not stored.
  float score(int frame, int output, float& posterior) const;
  int hmm_count() const { return hmm_count_; }
  int state_count(int hmm) const { return valid(hmm) ? states_[static_cast<std::size_t>(hmm)] : 0; }
  float tee_weight(int hmm) const { return valid(hmm) ? tees_[static_cast<std::size_t>(hmm)] : -FLT_MAX; }
  const float* const* trans_mat(int hmm) const { return valid(hmm) ? trans_[static_cast<std::size_t>(hmm)] : nullptr; }
  int output_count() const { return output_count_; }
  /// Whether the shared decodable computed posteriors for the stored frames.
  bool confidence() const { return confidence_; }

 private:
  struct Frame {
    std::vector<float> scores;
    std::vector<float> posteriors;
    bool offered = false;  // false: a frame the shared decodable skipped
  };
  bool valid(int hmm) const { return hmm >= 0 && hmm < hmm_count_; }

  bool bound_ = false;
  bool confidence_ = false;
  int hmm_count_ = 0;
  int max_states_ = 0;
  int output_count_ = 0;
  std::vector<int> states_;                    // per HMM
  std::vector<float> tees_;                    // per HMM
  std::vector<const float* const*> trans_;     // per HMM, owned by the model
  std::vector<int> outputs_;                   // HMM x max_states_: output or -1
  std::vector<int> owner_hmm_, owner_state_;   // per output: one state that uses it
  std::vector<int> all_marks_;                 // every output requested
  std::deque<Frame> frames_;                   // from first_ on
  int first_ = -1;
};

class ThreadDecodable : public IDecoderable {
 public:
  /// Frames before this are context and never delivered.
  static constexpr int kFirstFrame = 5;

  /// Binds the worker's view: model questions go to `frames`, the rest to `shared`;
  /// the cursor starts at the shared decodable's current frame.
  void set_sync_decodable(IDecoderable* shared, const SharedFrames* frames);

  // Scores are already computed for every output: nothing to request.
  void set_pre_calc(const int*) override {}
  void set_pre_calc(const int*, int) override {}
  int32_t gmm_index(int hmm, int state) override { return frames_ ? frames_->output(hmm, state) : -1; }
  float log_likelihood(int hmm, int state, float& posterior) override;
  int32_t state_count(int hmm) override { return frames_ ? frames_->state_count(hmm) : 0; }
  float tee_weight(int hmm) override { return frames_ ? frames_->tee_weight(hmm) : -FLT_MAX; }
  const float* const* trans_mat(int hmm) override { return frames_ ? frames_->trans_mat(hmm) : nullptr; }
  int32_t next_frame() override;
  int32_t reverse_next_frame() override;
  int32_t curr_frame() override { return cursor_; }
  int32_t set_resource(IExtractor*, IModels*) override { return 0; }
  int32_t add_voice(unsigned char*, int length) override {
    if (length == 0) end_of_voice_ = true;
    return 0;
  }
  IModels* get_model() override { return shared_ ? shared_->get_model() : nullptr; }
  int32_t reset() override {
    cursor_ = -1;
    reverse_ = false;
    return 0;
  }
  int32_t reset_frame(int frame) override;
  int32_t num_hmms() override { return frames_ ? frames_->hmm_count() : 0; }
  bool do_calc_confidence() override { return shared_ ? shared_->do_calc_confidence() : false; }

  bool reversed() const { return reverse_; }

 private:
  bool end_of_voice_ = false;
  int cursor_ = -1;
  bool reverse_ = false;
  IDecoderable* shared_ = nullptr;         // not owned
  const SharedFrames* frames_ = nullptr;   // not owned
};

}  // namespace DX_SR
