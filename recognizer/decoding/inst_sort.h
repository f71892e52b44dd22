#pragma once

// Reorders a decoder's active list once per frame: instances whose exit token scores
// above a threshold first, best exit score first, then the others in reverse walking
// order. Relinks in place; the vector keeps its capacity between frames.
//
// The exit score is read once per instance and sorted beside its pointer: the
// comparisons then touch one array instead of two instance cache lines each. std::sort
// sees the same comparison outcomes as when it compared the instances themselves, so
// the order (that of equal scores included) is the one it always gave.

#include <algorithm>
#include <cfloat>
#include <vector>

#include "recognizer/decoding/inst_access.h"

namespace DX_SR {

template <class T>
class InstSort {
 public:
  /// On return head starts the reordered list and tail designates its last instance
  /// (both null for an empty list).
  void sort(T*& head, T*& tail, const float& threshold) {
    tail = nullptr;
    if (head == nullptr) return;
    passed_.clear();
    T* others = nullptr;
    for (T* inst = head; inst != nullptr;) {
      T* following = InstAccess<T>::next(inst);
      // A NaN exit score fails this test and so never reaches std::sort.
      const float score = exit_score(inst);
      if (score > threshold) {
        passed_.push_back(Keyed{score, inst});
      } else {
        InstAccess<T>::next(inst) = others;
        others = inst;
        if (tail == nullptr) tail = inst;
      }
      inst = following;
    }
    std::sort(passed_.begin(), passed_.end(), [](const Keyed& a, const Keyed& b) { return a.score > b.score; });
    for (std::size_t i = 0; i + 1 < passed_.size(); ++i) InstAccess<T>::next(passed_[i].inst) = passed_[i + 1].inst;
    if (!passed_.empty()) InstAccess<T>::next(passed_.back().inst) = others;
    head = passed_.empty() ? others : passed_.front().inst;
    if (tail == nullptr) tail = passed_.back().inst;
  }

  /// True when a's exit token scores higher than b's.
  static bool comp_inst(const T* a, const T* b) { return exit_score(a) > exit_score(b); }

 private:
  static float exit_score(const T* inst) {
    const int n = InstAccess<T>::state_count(inst);
    return n > 0 ? InstAccess<T>::score(inst, n - 1) : -FLT_MAX;
  }

  struct Keyed {
    float score;  // exit score when the frame's list was walked
    T* inst;
  };

  std::vector<Keyed> passed_;  // instances above the threshold, reused every frame
};

}  // namespace DX_SR
