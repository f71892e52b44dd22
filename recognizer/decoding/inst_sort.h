#pragma once

// Reorders a decoder's active list once per frame: instances whose exit token scores
// above a threshold first, best exit score first, then the others in reverse walking
// order. Relinks in place; the vector keeps its capacity between frames.
//
// The exit score is read once per instance and sorted beside the instance's number in
// a side array, 8 bytes an element. Equal scores are common (tokens copied from one
// predecessor) and keep their walking order, so the order is fully defined; that lets a
// long list be ordered by a radix sort on the scores' bits in linear time.

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <vector>

#include "recognizer/decoding/inst_access.h"

namespace DX_SR {

template <class T>
class InstSort {
 public:
  /// On return head starts the reordered list and tail designates its last instance
  /// (both null for an empty list).
  void sort(T*& head, T*& tail, const float& threshold) {
    begin();
    for (T* inst = head; inst != nullptr;) {
      T* following = InstAccess<T>::next(inst);
      add(inst, threshold);
      inst = following;
    }
    finish(head, tail);
  }

  /// The same in steps, for a decoder that walks its list anyway: begin, then add for
  /// every instance in walking order (add may overwrite the instance's link), then
  /// finish, which gives the list sort would have given.
  void begin() {
    passed_.clear();
    insts_.clear();
    others_walked_.clear();
    others_ = nullptr;
    others_tail_ = nullptr;
    others_best_ = -FLT_MAX;
  }
  void add(T* inst, const float& threshold) {
    // A NaN exit score fails this test and so never reaches std::sort.
    const float score = exit_score(inst);
    if (score > threshold) {
      passed_.push_back(Keyed{score, static_cast<uint32_t>(insts_.size())});
      insts_.push_back(inst);
    } else {
      InstAccess<T>::next(inst) = others_;
      others_ = inst;
      others_walked_.push_back(inst);
      if (others_tail_ == nullptr) others_tail_ = inst;
      if (score > others_best_) others_best_ = score;
    }
  }
  void finish(T*& head, T*& tail) {
    order_passed();
    const std::size_t n = passed_.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
      // The instances lie in no memory order: their links are fetched ahead.
      if (i + 8 < n) __builtin_prefetch(insts_[passed_[i + 8].index], 1);
      InstAccess<T>::next(insts_[passed_[i].index]) = insts_[passed_[i + 1].index];
    }
    if (n > 0) InstAccess<T>::next(insts_[passed_.back().index]) = others_;
    head = n == 0 ? others_ : insts_[passed_.front().index];
    tail = others_tail_ != nullptr ? others_tail_ : n == 0 ? nullptr : insts_[passed_.back().index];
  }

  /// Of the last sort: the instances above the threshold, which lead the list.
  std::size_t passed_count() const { return passed_.size(); }
  /// Of the last sort: out := the list from head, one instance after the other (for a
  /// caller that fetches instances ahead of its walk, which links cannot give it).
  void list_order(std::vector<T*>& out) const {
    out.clear();
    for (const Keyed& k : passed_) out.push_back(insts_[k.index]);
    out.insert(out.end(), others_walked_.rbegin(), others_walked_.rend());
  }
  /// Of the last sort: the best exit score among the other instances (-FLT_MAX for
  /// none; NaN scores are left out).
  float others_best() const { return others_best_; }

  /// True when a's exit token scores higher than b's.
  static bool comp_inst(const T* a, const T* b) { return exit_score(a) > exit_score(b); }

 private:
  static float exit_score(const T* inst) {
    const int n = InstAccess<T>::state_count(inst);
    return n > 0 ? InstAccess<T>::score(inst, n - 1) : -FLT_MAX;
  }

  struct Keyed {
    float score;     // exit score when the frame's list was walked
    uint32_t index;  // the instance in insts_
  };

  // Best first, equal scores in walking order: what std::stable_sort gives, which short
  // lists use. Longer ones go through an LSD radix sort of 11, 11 and 10 bits on a key
  // whose unsigned order is the scores' descending order; a digit all keys share costs
  // no pass. -0 is keyed as +0, as the comparison holds them equal.
  void order_passed() {
    const std::size_t n = passed_.size();
    if (n < kRadixFrom) {
      std::stable_sort(passed_.begin(), passed_.end(), [](const Keyed& a, const Keyed& b) { return a.score > b.score; });
      return;
    }
    keys_.resize(n);
    scratch_.resize(n);
    std::array<std::array<uint32_t, kBuckets>, 3> counts{};
    for (std::size_t i = 0; i < n; ++i) {
      const uint32_t bits = std::bit_cast<uint32_t>(passed_[i].score + 0.0f);
      const uint32_t ascending = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
      const uint32_t key = ~ascending;
      keys_[i] = Radix{key, passed_[i].index};
      ++counts[0][key & 0x7FF];
      ++counts[1][(key >> 11) & 0x7FF];
      ++counts[2][key >> 22];
    }
    for (int pass = 0; pass < 3; ++pass) {
      std::array<uint32_t, kBuckets>& c = counts[static_cast<std::size_t>(pass)];
      const int shift = 11 * pass;
      if (c[(keys_[0].key >> shift) & 0x7FF] == n) continue;
      uint32_t at = 0;
      for (uint32_t& bucket : c) {
        const uint32_t here = bucket;
        bucket = at;
        at += here;
      }
      for (const Radix& r : keys_) scratch_[c[(r.key >> shift) & 0x7FF]++] = r;
      keys_.swap(scratch_);
    }
    for (std::size_t i = 0; i < n; ++i) {
      const uint32_t ascending = ~keys_[i].key;
      const uint32_t bits = (ascending & 0x80000000u) != 0 ? ascending & 0x7FFFFFFFu : ~ascending;
      passed_[i] = Keyed{std::bit_cast<float>(bits), keys_[i].index};
    }
  }

  struct Radix {
    uint32_t key;    // descending order of the score as unsigned order
    uint32_t index;  // the instance in insts_
  };
  static constexpr std::size_t kRadixFrom = 64;  // below, the comparison sort is quicker
  static constexpr std::size_t kBuckets = 2048;

  std::vector<Keyed> passed_;  // instances above the threshold, reused every frame
  std::vector<T*> insts_;      // the same instances in walking order
  std::vector<T*> others_walked_;  // the other instances in walking order
  std::vector<Radix> keys_, scratch_;  // radix sort buffers, reused every frame
  T* others_ = nullptr;        // the instances at or below it, last walked first
  T* others_tail_ = nullptr;   // the first of them walked
  float others_best_ = -FLT_MAX;  // their best exit score
};

}  // namespace DX_SR
