/*
 * Splits decoding input between one writer and many readers. bind_topology comes first, because it
 * fixes the number of outputs and so the size of each stored frame; store_current_frame then
 * appends scores frame by frame. Each ThreadDecodable turns an HMM state into an output number and
 * reads that output's score at its own cursor.
 */
#include "recognizer/alt_decoders/thread_decodable.h"

#include <algorithm>

namespace DX_SR {

void SharedFrames::bind_topology(IDecoderable& shared) {
  bound_ = true;
  hmm_count_ = std::max(shared.num_hmms(), 0);
  states_.assign(static_cast<std::size_t>(hmm_count_), 0);
  tees_.assign(static_cast<std::size_t>(hmm_count_), -FLT_MAX);
  trans_.assign(static_cast<std::size_t>(hmm_count_), nullptr);
  max_states_ = 0;
  for (int h = 0; h < hmm_count_; ++h) {
    states_[static_cast<std::size_t>(h)] = std::max(shared.state_count(h), 0);
    tees_[static_cast<std::size_t>(h)] = shared.tee_weight(h);
    trans_[static_cast<std::size_t>(h)] = shared.trans_mat(h);
    max_states_ = std::max(max_states_, states_[static_cast<std::size_t>(h)]);
  }
  // One row of max_states_ entries per HMM: with 5 states at most, state 3 of HMM 2 sits at 2 * 5
  // + 3 = 13. Entry and exit states keep -1.
  outputs_.assign(static_cast<std::size_t>(hmm_count_) * static_cast<std::size_t>(max_states_), -1);
  int largest = -1;
  for (int h = 0; h < hmm_count_; ++h)
    for (int s = 1; s + 1 < states_[static_cast<std::size_t>(h)]; ++s) {
      const int o = shared.gmm_index(h, s);
      outputs_[static_cast<std::size_t>(h) * static_cast<std::size_t>(max_states_) + static_cast<std::size_t>(s)] = o;
      largest = std::max(largest, o);
    }
  IModels* models = shared.get_model();
  // Covers both the outputs the HMMs name and those the model counts: a largest index of 7 with a
  // count of 10 gives 10. Outputs that no state uses keep the lowest score.
  output_count_ = std::max(largest + 1, models != nullptr ? std::max(models->gmm_count(), 0) : 0);
  owner_hmm_.assign(static_cast<std::size_t>(output_count_), -1);
  owner_state_.assign(static_cast<std::size_t>(output_count_), -1);
  for (int h = 0; h < hmm_count_; ++h)
    for (int s = 1; s + 1 < states_[static_cast<std::size_t>(h)]; ++s) {
      const int o = output(h, s);
      // The first state found for an output shared by several states stands for them all, so the
      // output is scored once per frame.
      if (o >= 0 && owner_hmm_[static_cast<std::size_t>(o)] < 0) {
        owner_hmm_[static_cast<std::size_t>(o)] = h;
        owner_state_[static_cast<std::size_t>(o)] = s;
      }
    }
  all_marks_.assign(static_cast<std::size_t>(output_count_), 1);
  clear();
}

int SharedFrames::output(int hmm, int state) const {
  if (!valid(hmm) || state < 1 || state + 1 >= states_[static_cast<std::size_t>(hmm)]) return -1;
  return outputs_[static_cast<std::size_t>(hmm) * static_cast<std::size_t>(max_states_) + static_cast<std::size_t>(state)];
}

void SharedFrames::store_current_frame(IDecoderable& shared) {
  const int frame = shared.curr_frame();
  if (frame < 0) return;
  if (first_ < 0) first_ = frame;
  // Frames are stored densely; a frame the decodable skipped (a model's frame jump) is
  // filled unscored and never offered to the workers.
  const std::size_t n = static_cast<std::size_t>(output_count_);
  // With frames 5 and 6 stored and frame 9 current, this adds 7 and 8 as fillers, so that a
  // frame's index stays its number minus first_.
  while (end_frame() < frame)
    frames_.push_back(Frame{std::vector<float>(n, -FLT_MAX), std::vector<float>(n, 0.0f), false});
  // A frame already stored is not scored again, so a repeated call for it changes nothing.
  if (frame < first_ || frame < end_frame()) return;
  confidence_ = shared.do_calc_confidence();
  shared.set_pre_calc(all_marks_.data(), output_count_);
  Frame f{std::vector<float>(n, -FLT_MAX), std::vector<float>(n, 0.0f), true};
  for (int o = 0; o < output_count_; ++o) {
    const int h = owner_hmm_[static_cast<std::size_t>(o)];
    if (h < 0) continue;
    float posterior = 0.0f;
    f.scores[static_cast<std::size_t>(o)] = shared.log_likelihood(h, owner_state_[static_cast<std::size_t>(o)], posterior);
    f.posteriors[static_cast<std::size_t>(o)] = posterior;
  }
  frames_.push_back(std::move(f));
}

int SharedFrames::offered_from(int frame) const {
  if (first_ < 0) return -1;
  for (int f = std::max(frame, first_); f < end_frame(); ++f)
    if (frames_[static_cast<std::size_t>(f - first_)].offered) return f;
  return -1;
}

// On the early return the caller's posterior is left untouched.
float SharedFrames::score(int frame, int output, float& posterior) const {
  if (first_ < 0 || frame < first_ || frame >= end_frame() || output < 0 || output >= output_count_) return -FLT_MAX;
  const Frame& f = frames_[static_cast<std::size_t>(frame - first_)];
  posterior = f.posteriors[static_cast<std::size_t>(output)];
  return f.scores[static_cast<std::size_t>(output)];
}

void ThreadDecodable::set_sync_decodable(IDecoderable* shared, const SharedFrames* frames) {
  shared_ = shared;
  frames_ = frames;
  cursor_ = shared != nullptr ? shared->curr_frame() : -1;
  reverse_ = false;
}

float ThreadDecodable::log_likelihood(int hmm, int state, float& posterior) {
  if (frames_ == nullptr) return -FLT_MAX;
  float post = 0.0f;
  const float score = frames_->score(cursor_, frames_->output(hmm, state), post);
  // The posterior is written only for a real score with confidence switched on; otherwise the
  // caller's value stands.
  if (score > -FLT_MAX && frames_->confidence()) posterior = post;
  return score;
}

int32_t ThreadDecodable::next_frame() {
  reverse_ = false;
  if (frames_ == nullptr) return -1;
  // From a cursor of -1 the search starts at frame 5, not 0. When nothing is found the cursor
  // stays put, so a later call can succeed once more frames are stored.
  const int next = frames_->offered_from(std::max(cursor_ + 1, kFirstFrame));
  if (next < 0) return -1;
  cursor_ = next;
  return 0;
}

int32_t ThreadDecodable::reverse_next_frame() {
  reverse_ = true;
  if (cursor_ < 0) return -1;
  --cursor_;
  return 0;
}

// Accepts -1 as the position before the first frame; a refused number leaves the cursor where it
// was.
int32_t ThreadDecodable::reset_frame(int frame) {
  const int end = frames_ != nullptr ? frames_->end_frame() : 0;
  if (frame < -1 || frame >= end) return -1;
  cursor_ = frame;
  return 0;
}

}  // namespace DX_SR
