#include "recognizer/decoding/wfst_determinize.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>

#include "recognizer/decoding/wfst_error.h"

namespace wfst {
namespace {

// Spreads every input bit over the whole word (splitmix64's finaliser).
std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

}  // namespace

template <class W>
std::size_t DeterminizeImpl<W>::SubsetKey::operator()(const Subset* s) const {
  // Each residual is mixed on its own and the results summed, so the order of the
  // residuals does not matter while their parts still reach every bit: subsets that
  // differ only in their weights (a loop that keeps shifting them) must not collide.
  std::uint64_t h = 0;
  for (const Residual& r : *s) {
    const auto state = static_cast<std::uint64_t>(static_cast<std::uint32_t>(r.state));
    h += mix(mix(mix(state) ^ r.weight.Hash()) ^ r.labels.Hash());
  }
  return static_cast<std::size_t>(h);
}

template <class W>
bool DeterminizeImpl<W>::SubsetEqual::operator()(const Subset* a, const Subset* b) const {
  if (a->size() != b->size()) return false;
  std::vector<const Residual*>& slot = impl->equal_slot_;
  for (const Residual& r : *a) slot[static_cast<std::size_t>(r.state)] = &r;
  bool equal = true;
  for (const Residual& r : *b) {
    const Residual* p = slot[static_cast<std::size_t>(r.state)];
    if (p == nullptr || p->weight != r.weight || p->labels != r.labels) {
      equal = false;
      break;
    }
  }
  for (const Residual& r : *a) slot[static_cast<std::size_t>(r.state)] = nullptr;
  return equal;
}

template <class W>
DeterminizeImpl<W>::DeterminizeImpl(const Fst<W>& input, std::size_t max_states)
    : input_(input),
      max_states_(max_states),
      budget_(kDeterminizeBaseBudget +
              kDeterminizeBudgetPerItem * (static_cast<std::uint64_t>(input.num_states()) +
                                           static_cast<std::uint64_t>(input.num_arcs()))),
      // Pending labels stay within the longest path of an acyclic input, and within
      // the pairs of states the twins property ties together in a cyclic one.
      max_pending_(2 * static_cast<std::uint64_t>(input.num_states()) * static_cast<std::uint64_t>(input.num_states()) +
                   1),
      ids_(16, SubsetKey(), SubsetEqual{this}),
      merge_slot_(static_cast<std::size_t>(input.num_states()), 0),
      equal_slot_(static_cast<std::size_t>(input.num_states()), nullptr) {}

template <class W>
void DeterminizeImpl<W>::charge(const Olabels& pending) {
  const auto length = static_cast<std::uint64_t>(pending.size()) + 1;
  if (length > max_pending_) fail("determinize: pending output labels exceed the budget\n");
  if (length > budget_) fail("determinize: work exceeds the budget\n");
  budget_ -= length;
}

template <class W>
int DeterminizeImpl<W>::find_state(std::unique_ptr<Subset> subset) {
  const auto it = ids_.find(subset.get());
  if (it != ids_.end()) return it->second;
  if (subsets_.size() >= max_states_) fail("determinize: too many states\n");
  const int id = static_cast<int>(subsets_.size());
  subsets_.push_back(std::move(subset));
  ids_.emplace(subsets_.back().get(), id);
  return id;
}

template <class W>
void DeterminizeImpl<W>::run(Fst<W>& output) {
  if (input_.start() < 0 || input_.start() >= input_.num_states()) fail("determinize: input fst has no start state\n");
  auto initial = std::make_unique<Subset>();
  initial->push_back({input_.start(), W::One(), Olabels::One()});
  find_state(std::move(initial));

  for (std::size_t s = 0; s < subsets_.size(); ++s) {
    const int out_state = output.add_state();
    // Lists per input label; each new residual goes to the front of its list.
    std::map<int, Subset> by_label;
    for (const Residual& r : *subsets_[s]) {
      for (const Arc<W>& a : input_.get_arcs(r.state)) {
        charge(r.labels);
        by_label[a.ilabel].push_back(
            {a.nextstate, Times(r.weight, a.weight), Times(r.labels, a.olabel != 0 ? Olabels(a.olabel) : Olabels::One())});
      }
    }
    for (auto& [ilabel, pending] : by_label) {
      std::reverse(pending.begin(), pending.end());
      W w = W::Zero();
      Olabels d = Olabels::Zero();
      auto list = std::make_unique<Subset>();
      for (Residual& r : pending) {
        w = Plus(w, r.weight);
        d = OlabelsCommonDivisor(d, r.labels);
        int& slot = merge_slot_[static_cast<std::size_t>(r.state)];
        if (slot != 0) {
          Residual& earlier = (*list)[static_cast<std::size_t>(slot - 1)];
          earlier.weight = Plus(earlier.weight, r.weight);
          earlier.labels = Plus(earlier.labels, r.labels);
        } else {
          list->push_back(std::move(r));
          slot = static_cast<int>(list->size());
        }
      }
      // Minus infinity (an overflowed weight) or NaN is outside the semiring: every
      // residual would divide to NaN, no subset would equal another and the search would
      // never close.
      if (!(w.Value() > -std::numeric_limits<float>::infinity())) fail("determinize: weight out of range\n");
      for (Residual& r : *list) {
        merge_slot_[static_cast<std::size_t>(r.state)] = 0;
        r.weight = Divide(r.weight, w).quantize(kDelta);
        r.labels = Divide(r.labels, d);
      }
      const int olabel = d.size() > 0 ? d.first() : 0;
      output.add_arc(out_state, Arc<W>(ilabel, olabel, w, find_state(std::move(list))));
    }
  }

  for (std::size_t s = 0; s < subsets_.size(); ++s) {
    W final_weight = W::Zero();
    Olabels labels = Olabels::Zero();
    for (const Residual& r : *subsets_[s]) {
      const W& f = input_.get_weight(r.state);
      final_weight = Plus(final_weight, Times(f, r.weight));
      if (f != W::Zero()) labels = Plus(labels, r.labels);
    }
    if (final_weight != W::Zero() && labels != Olabels::Zero() && labels.size() > 0)
      std::fputs("determinize: final state has non-empty olabels\n", stderr);
    output.set_weight(static_cast<int>(s), final_weight);
  }
  output.set_start(0);
}

template class DeterminizeImpl<LogWeight>;

void determinize(Fst<LogWeight>& input, Fst<LogWeight>& output, std::size_t max_states) {
  if (input.num_states() == 0) fail("determinize: input fst is empty\n");
  try {
    DeterminizeImpl<LogWeight>(input, max_states).run(output);
  } catch (...) {
    output.clear();
    throw;
  }
  input.clear();
}

}  // namespace wfst
