#pragma once

// Arc list of a name network and its bridge to the transducer library: printed as
// compiler text, compiled, determinised and printed again as network arc lines.
// Fixed states of every name network: 0 start, 1 name start, 2 and 3 the ends of the
// pronunciation chains, 4 the final state; new states are numbered from 5.

#include <iosfwd>
#include <vector>

namespace DX_SR {

class NameWfst {
 public:
  struct Arc {
    int from = 0;
    int to = 0;
    int label = 0;
    int second_label = 0;
    float weight = 0.0f;
  };

  static constexpr int START_STATE = 0;
  static constexpr int NAME_START_STATE = 1;
  static constexpr int EPS_START_STATE = 2;
  static constexpr int EPS_END_STATE = 3;
  static constexpr int END_STATE = 4;

  /// No arcs; state counter 5.
  void reset();
  /// The counter, then incremented.
  int newState() { return state_count_++; }
  int stateCount() const { return state_count_; }
  void newArc(const int& from, const int& to, const int& label, const int& second_label, float weight);
  const std::vector<Arc>& arcs() const { return arcs_; }

  /// One line per arc: "from to label second_label", then " weight" when its absolute
  /// value is at least 1e-12; a last line "4".
  void wfst_print(std::ostream& out) const;
  /// Compiles the printed arcs, determinises them and writes the result's arc lines.
  /// Throws wfst::WfstError when the text cannot be compiled (a negative label) or
  /// determinised.
  void determinize(std::ostream& out) const;

 private:
  std::vector<Arc> arcs_;
  int state_count_ = 5;  // next new state
};

}  // namespace DX_SR
