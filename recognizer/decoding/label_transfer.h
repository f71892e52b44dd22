#pragma once

// Splits the single label of a name-network arc into its input (HMM) and output (word)
// side: labels up to the boundary are input labels, labels above it output labels.

namespace DX_SR {

class LabelTransfer {
 public:
  void init(int boundary) { boundary_ = boundary; }
  int ilabel(int label) const { return label <= boundary_ ? label : 0; }
  int olabel(int label) const { return label > boundary_ ? label : 0; }

 private:
  int boundary_ = 0;  // last input label
};

}  // namespace DX_SR
