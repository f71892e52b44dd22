#pragma once

// Determinisation in the log semiring. Output state i stands for subset i of
// residuals (input state, residual weight, pending output labels) in creation order;
// state 0 is the start. Arcs leave each output state in ascending input label order,
// each with at most one output label: the first label common to every path, if any;
// the rest stays pending. Residual weights are quantised to kDelta so that subsets
// reached along paths of nearly equal weight meet. Input label 0 is an ordinary
// label (no epsilon removal).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "recognizer/decoding/wfst_fst.h"
#include "recognizer/decoding/wfst_olabels.h"

namespace wfst {

/// Default cap on output states, so that a transducer that cannot be determinised
/// (its subsets never repeat) fails instead of growing without end.
constexpr std::size_t kMaxDeterminizedStates = 1u << 20;

/// Work allowed for an input of S states and A arcs, in residuals created, each
/// counted with its pending output labels: kDeterminizeBaseBudget +
/// kDeterminizeBudgetPerItem * (S + A). It bounds both time and memory, so an input
/// whose subsets never repeat (each new state carrying pending labels one longer than
/// the last) fails within a few megabytes.
constexpr std::uint64_t kDeterminizeBaseBudget = 1u << 16;
constexpr std::uint64_t kDeterminizeBudgetPerItem = 64;

template <class W>
class DeterminizeImpl {
 public:
  struct Residual {
    int state;        // input state
    W weight;         // weight not yet emitted
    Olabels labels;   // output labels not yet emitted
  };
  using Subset = std::vector<Residual>;

  /// Hash over the residuals, independent of their order.
  struct SubsetKey {
    std::size_t operator()(const Subset* s) const;
  };
  /// Same residuals (state, exact weight, labels) in any order.
  struct SubsetEqual {
    DeterminizeImpl* impl;
    bool operator()(const Subset* a, const Subset* b) const;
  };

  DeterminizeImpl(const Fst<W>& input, std::size_t max_states);
  /// Fills output (expected empty); throws WfstError on failure.
  void run(Fst<W>& output);

 private:
  int find_state(std::unique_ptr<Subset> subset);

  /// Takes the cost of one new residual from the budget; throws past it.
  void charge(const Olabels& pending);

  const Fst<W>& input_;
  std::size_t max_states_;
  std::uint64_t budget_;        // work left, see kDeterminizeBaseBudget
  std::uint64_t max_pending_;   // longest pending label string a determinisable input needs
  std::vector<std::unique_ptr<Subset>> subsets_;                       // subset i is output state i
  std::unordered_map<const Subset*, int, SubsetKey, SubsetEqual> ids_;  // subset -> output state
  std::vector<int> merge_slot_;                                        // input state -> 1 + index in the list being built
  std::vector<const Residual*> equal_slot_;                            // input state -> residual, during equality tests
};

/// Determinises input into output (expected empty), then clears input. Throws
/// WfstError: "determinize: input fst is empty", an input without a start state,
/// "determinize: Unequal olabels in plus", a division by zero, more than max_states
/// output states ("determinize: too many states"), a pending output string longer
/// than 2 * S^2 labels, which no determinisable input of S states needs
/// ("determinize: pending output labels exceed the budget"), or more work than the
/// budget above ("determinize: work exceeds the budget"); output is then left empty
/// and input untouched.
void determinize(Fst<LogWeight>& input, Fst<LogWeight>& output,
                 std::size_t max_states = kMaxDeterminizedStates);

}  // namespace wfst
