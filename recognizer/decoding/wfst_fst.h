#pragma once

// A small weighted transducer over a semiring W (the library uses the log semiring):
// states 0 .. count-1 in creation order, each with a final weight (W::Zero() when not
// final) and its arcs in insertion order. Callers pass valid state ids.

#include <cstddef>
#include <memory>
#include <vector>

#include "recognizer/decoding/wfst_log_weight.h"

namespace wfst {

constexpr float kDelta = 1.0f / 1024.0f;  // quantisation step of the determiniser
constexpr int kLineLen = 8096;            // compiler line buffer of the older tools
constexpr int kNoStateId = -1;

template <class W>
struct Arc {
  Arc() = default;
  Arc(int il, int ol, W w, int next) : ilabel(il), olabel(ol), weight(w), nextstate(next) {}

  int ilabel = 0;
  int olabel = 0;
  W weight = W::Zero();
  int nextstate = kNoStateId;
};

template <class W>
struct State {
  W final_weight = W::Zero();
  std::vector<Arc<W>> arcs;
};

template <class W>
class Fst {
 public:
  Fst() = default;
  Fst(const Fst&) = delete;
  Fst& operator=(const Fst&) = delete;

  int add_state() {
    states_.push_back(std::make_unique<State<W>>());
    return num_states_++;
  }
  void add_arc(int state, const Arc<W>& arc) {
    states_[static_cast<std::size_t>(state)]->arcs.push_back(arc);
    ++num_arcs_;
  }
  void set_weight(int state, const W& weight) { states_[static_cast<std::size_t>(state)]->final_weight = weight; }
  const W& get_weight(int state) const { return states_[static_cast<std::size_t>(state)]->final_weight; }
  const std::vector<Arc<W>>& get_arcs(int state) const { return states_[static_cast<std::size_t>(state)]->arcs; }
  void reserve_arcs(int state, std::size_t n) { states_[static_cast<std::size_t>(state)]->arcs.reserve(n); }
  void set_start(int state) { start_ = state; }
  int start() const { return start_; }
  int num_states() const { return num_states_; }
  int num_arcs() const { return num_arcs_; }
  void clear() {
    std::vector<std::unique_ptr<State<W>>>().swap(states_);
    num_states_ = 0;
    num_arcs_ = 0;
    start_ = kNoStateId;
  }

 private:
  int num_states_ = 0;                             // states created
  int num_arcs_ = 0;                               // arcs added
  int start_ = kNoStateId;                         // start state, kNoStateId when unset
  std::vector<std::unique_ptr<State<W>>> states_;  // owned, by id
};

}  // namespace wfst
