/*
 * Keeps a score histogram per slot and turns the collected counts into one threshold per slot.
 * set_available selects the slots that take part and derives the shared budget from their limits.
 * Scores then arrive through add_score, and calc_thresh divides the budget by score count and
 * empties the histograms it used.
 */
#include "recognizer/decoding/hist_group.h"

#include <algorithm>
#include <cfloat>
#include <stdexcept>

namespace DX_SR {

HistGroup::HistGroup(const int& slot_count, float beams[], int limits[]) {
  if (slot_count <= 0) throw std::runtime_error(" hist cnt should be larger than 0 ");
  slot_count_ = slot_count;
  const std::size_t k = static_cast<std::size_t>(slot_count);
  histograms_.resize(k);
  thresholds_.assign(k, 0.0f);
  limits_.assign(k, 0);
  shares_.assign(k, 0);
  for (std::size_t i = 0; i < k; ++i) {
    // A slot without a positive beam, or whose histogram is not valid, keeps a null entry that the
    // other methods must test for.
    if (beams[i] > 0.0f) {
      auto h = std::make_unique<Juicer::Histogram>(1, -800.0f - beams[i], 200.0f, limits[i]);
      if (h->valid()) histograms_[i] = std::move(h);
    }
    budget_ = std::max(budget_, limits[i]);
    limits_[i] = limits[i];
  }
}

HistGroup::~HistGroup() = default;

void HistGroup::set_available(const Juicer::WFSTTransition* const* available) {
  available_ = available;
  // The budget is the largest limit among the available slots, not their sum.
  budget_ = 0;
  for (int i = 0; i < slot_count_; ++i) {
    if (is_available(i)) budget_ = std::max(budget_, limits_[static_cast<std::size_t>(i)]);
  }
}

void HistGroup::reset() {
  for (std::size_t i = 0; i < histograms_.size(); ++i) {
    if (histograms_[i]) histograms_[i]->reset();
    thresholds_[i] = 0.0f;
  }
}

void HistGroup::add_score(const int& slot, const float& score) {
  Juicer::Histogram* h = histogram(slot);
  if (h != nullptr) h->addScore2(score);
}

void HistGroup::calc_thresh(float*& out) {
  int64_t total = 0;
  for (int i = 0; i < slot_count_; ++i) {
    const Juicer::Histogram* h = histograms_[static_cast<std::size_t>(i)].get();
    if (is_available(i) && h != nullptr) total += h->count;
  }
  // With no scores counted, out and the stored thresholds stay as they were.
  if (total <= 0) return;
  for (int i = 0; i < slot_count_; ++i) {
    const std::size_t s = static_cast<std::size_t>(i);
    Juicer::Histogram* h = histograms_[s].get();
    shares_[s] = 0;
    if (!is_available(i)) {
      thresholds_[s] = 0.0f;
      continue;
    }
    if (h == nullptr) {
      thresholds_[s] = -FLT_MAX;
      continue;
    }
    // With a budget of 1000 and counts of 300 and 100, the shares are 750 and 250 before the
    // kMinShare floor, which can lift the total above the budget.
    const double exact = static_cast<double>(h->count) / static_cast<double>(total) * budget_;
    const int32_t share = std::max(static_cast<int32_t>(exact), static_cast<int32_t>(kMinShare));
    shares_[s] = share;
    h->update();
    thresholds_[s] = h->calcThresh(share);
    h->reset();
  }
  out = thresholds_.data();
}

}  // namespace DX_SR
