#pragma once

// A string of output labels waiting to be emitted by the determiniser. Label 0 never
// starts a string (the empty string is first label 0); zero is the one-label string
// (-1).

#include <cstdint>
#include <vector>

namespace wfst {

constexpr int kStringInfinity = -1;

class Olabels {
 public:
  Olabels() = default;
  explicit Olabels(int label) { push_back(label); }

  static const Olabels& One();
  static const Olabels& Zero();

  /// Into the first position when empty (so 0 onto an empty string leaves it empty),
  /// else appended.
  void push_back(int label);
  int size() const { return first_ == 0 ? 0 : 1 + static_cast<int>(rest_.size()); }
  void init() {
    first_ = 0;
    rest_.clear();
  }
  int first() const { return first_; }
  /// h := h ^ ((h << 1) ^ v) over the labels, 64-bit, v sign-extended.
  std::uint64_t Hash() const;

  friend bool operator==(const Olabels& a, const Olabels& b);
  friend class OlabelsIterator;

 private:
  int first_ = 0;           // first label; 0 when the string is empty
  std::vector<int> rest_;   // the labels after the first
};

inline bool operator!=(const Olabels& a, const Olabels& b) { return !(a == b); }

class OlabelsIterator {
 public:
  explicit OlabelsIterator(const Olabels& labels) : labels_(labels) {}
  bool done() const { return pos_ >= labels_.size(); }
  int value() const { return pos_ == 0 ? labels_.first_ : labels_.rest_[static_cast<std::size_t>(pos_ - 1)]; }
  void next() { ++pos_; }

 private:
  const Olabels& labels_;
  int pos_ = 0;
};

/// b if a is zero, a if b is zero, a when equal; throws WfstError "determinize:
/// Unequal olabels in plus" otherwise.
Olabels Plus(const Olabels& a, const Olabels& b);
/// a's labels followed by b's; zero when either is zero.
Olabels Times(const Olabels& a, const Olabels& b);
/// a without its first size(b) labels (b taken as a prefix of a); zero when a is
/// zero; throws WfstError "determinize: divide by zero in olabels" when b is zero.
Olabels Divide(const Olabels& a, const Olabels& b);
/// The common first label as a string of at most one label: empty when either is
/// empty; the other's first label when one is zero; empty when the first labels differ.
Olabels OlabelsCommonDivisor(const Olabels& a, const Olabels& b);

}  // namespace wfst
