#pragma once

// The decoding network the grammar decoder searches: a weighted transducer whose arcs
// carry an input label (HMM, phone or other symbol), an output label (a word, or 0), a
// natural-log weight (higher is better) and a destination; the arcs of a state are
// contiguous in one table.
//
// Binary form, version 1 (little-endian, no padding; S states, F finals, A arcs):
// i32 version 1, f32 lmScale, f32 insPenalty, i32 initState, i32 maxState, u32
// nStates, u32 nStatesAlloc, S state records, u32 nFinalStates, u32 nFinalStatesAlloc,
// F final records {u32 state, f32 weight}, u32 nTransitions, u32 nTransitionsAlloc,
// A arc records, u32 maxOutTransitions. Weights are stored already scaled.
//
// Stream form, version 2 (little-endian 32-bit words): i32 version 2, i32 initState,
// i32 maxState, i32 nStates; maxState + 1 states {i32 finalInd (negative: not final),
// i32 nTrans, u32 trans only when nTrans > 0}; u32 nFinalStates and that many f32
// weights; u32 nTransitions and that many arcs {u32 toState, f32 raw weight, i32
// inLabel, i32 outLabel}. Raw weights are scaled on reading.
//
// Weights hold score * lmScale, plus insPenalty on arcs whose output label is not 0.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iosfwd>

namespace DX_SR {
class Alphabet;
class WFSTNetworkBuild;
}

namespace Juicer {

/// State record: the first arc (all bits set for a version-2 state without arcs) and a
/// word with nTrans in bits 0-27 and finalInd in bits 28-31 (15: not final).
struct WFSTState {
  std::uint32_t trans = 0xFFFFFFFFu;
  std::uint32_t info = 0xF0000000u;

  static constexpr int kMaxTrans = (1 << 28) - 1;

  int nTrans() const { return static_cast<int>(info & 0x0FFFFFFFu); }
  /// Index into the final records, or -1 when not final.
  int finalInd() const {
    const std::uint32_t f = info >> 28;
    return f == 15 ? -1 : static_cast<int>(f);
  }
  /// A negative final index marks a state that is not final.
  void set_n_trans(int final_ind, int n_trans) {
    const std::uint32_t f = final_ind < 0 ? 15u : static_cast<std::uint32_t>(final_ind) & 0xFu;
    info = (f << 28) | (static_cast<std::uint32_t>(n_trans) & 0x0FFFFFFFu);
  }
};

struct WFSTTransition {
  std::uint32_t toState = 0;
  float weight = 0.0f;
  std::int32_t inLabel = 0;
  std::int32_t outLabel = 0;

  /// Index of this arc relative to base.
  long id(const WFSTTransition* base) const { return static_cast<long>(this - base); }
};

struct WFSTFinalState {
  std::uint32_t state = 0;
  float weight = 0.0f;
};

static_assert(sizeof(WFSTState) == 8 && sizeof(WFSTTransition) == 16 && sizeof(WFSTFinalState) == 8,
              "records are the file layout");

class WFSTNetwork {
 public:
  WFSTNetwork() = default;
  virtual ~WFSTNetwork();
  WFSTNetwork(const WFSTNetwork&) = delete;
  WFSTNetwork& operator=(const WFSTNetwork&) = delete;

  /// Read version 1. Counts are checked against the data that follows and the
  /// result against verify(alphabet) (alphabet may be null). The state table holds
  /// nStates records; nStatesAlloc is kept as read, so writeBinary gives the same
  /// bytes back. Returns 0, or -1 after a message on standard error with the network
  /// left as it was.
  int readBinary(std::istream& in, const DX_SR::Alphabet* alphabet = nullptr);
  int readBinary(std::FILE* file, const DX_SR::Alphabet* alphabet = nullptr);
  /// Reads version 2, scaling raw weights with the scale and penalty held now. The
  /// state table holds maxState + 1 records (nStatesAlloc); nStates is kept as the
  /// stream gives it. Tables grow as records arrive, so a stream of unknown size
  /// costs memory for what it holds, not for what it announces. maxOutTransitions is
  /// computed; a final record's state is the state whose finalInd names it. Returns
  /// 0, or -1 after a message (network unchanged).
  int read_istream(std::istream& in, const DX_SR::Alphabet* alphabet = nullptr);
  /// Writes version 1 (the nStatesAlloc word as held). Returns 0, or -1 when the
  /// stream failed.
  int writeBinary(std::ostream& out) const;

  /// Checks what the decoder trusts, in time linear in the tables: at least one state
  /// record, initState and maxState below state_table_size(), the arc ranges of the
  /// states in state order one after the other (see ArcRangeCheck) and covering the
  /// arc table, finalInd below nFinalStates, destinations and final states below
  /// state_table_size(), maxOutTransitions not below any state's count, labels not
  /// negative, finite lmScale and insPenalty; with an alphabet, labels below its entry
  /// count. Returns 0, or -1 after a message.
  int verify(const DX_SR::Alphabet* alphabet = nullptr) const;

  /// Rescales from the stored scale and penalty (penalty only on arcs with an output
  /// label); nothing changes when both equal the stored ones. -1 (no change) for a
  /// new scale of 0, values that are not finite, or a stored scale of 0 (weights
  /// stored at scale 0 cannot be brought back).
  int reset_lmscale_inspenlaty(float lm_scale, float ins_penalty);
  /// Replaces every non-zero label l by map[l]; -1 (no change) when a label is not
  /// below map_size or a mapped value is negative.
  int transfer_label(const int* map, std::size_t map_size);

  /// Arcs of the arc's destination, or of initState for a null arc: sets *first to
  /// the first arc when there are any (left untouched otherwise) and returns the count.
  /// (Inline: the search calls both for every token that leaves an HMM.)
  int getTransitions(const WFSTTransition* arc, const WFSTTransition** first) const {
    const std::int64_t state = arc == nullptr ? initState : static_cast<std::int64_t>(arc->toState);
    if (state < 0 || static_cast<std::uint64_t>(state) >= stateTableSize_) return 0;
    const WFSTState& s = states[state];
    const int n = s.nTrans();
    if (n > 0) *first = transitions + s.trans;
    return n;
  }
  std::uint32_t getNumTransitions() const { return nTransitions; }
  /// Hint: the arc's destination state record is read soon.
  void prefetch_dest(const WFSTTransition* arc) const {
    if (arc->toState < stateTableSize_) __builtin_prefetch(&states[arc->toState]);
  }
  /// Hint: the first arcs leaving the arc's destination are read soon (reads its state record).
  void prefetch_dest_arcs(const WFSTTransition* arc) const {
    if (arc->toState >= stateTableSize_) return;
    const WFSTState& s = states[arc->toState];
    if (s.nTrans() > 0) __builtin_prefetch(transitions + s.trans);
  }
  bool transGoesToFinalState(const WFSTTransition* arc) const {
    return arc->toState < stateTableSize_ && states[arc->toState].finalInd() >= 0;
  }
  /// Final weight of the arc's destination; 0.0 when it is not final.
  float getFinalStateWeight(const WFSTTransition* arc) const;
  /// Whether the arc lies in this network's arc table (a null arc does not).
  bool owns(const WFSTTransition* arc) const {
    const std::less<const WFSTTransition*> before;
    return arc != nullptr && !before(arc, transitions) && before(arc, transitions + nTransitions);
  }

  /// Records in the state table: nStates after a version-1 read or a build,
  /// nStatesAlloc (maxState + 1) after a version-2 read. Every state number the
  /// network uses is below it.
  std::uint32_t state_table_size() const { return stateTableSize_; }

  std::int32_t initState = -1;           // start state
  std::int32_t maxState = -1;            // largest state number
  std::uint32_t nStates = 0;             // state records (version 2: as the stream says)
  std::uint32_t nStatesAlloc = 0;        // size of the state table (version 1: as read)
  WFSTState* states = nullptr;           // owned
  std::uint32_t nFinalStates = 0;        // final records
  std::uint32_t nFinalStatesAlloc = 0;   // carried, not used
  WFSTFinalState* finalStates = nullptr; // owned
  std::uint32_t nTransitions = 0;        // arcs
  std::uint32_t nTransitionsAlloc = 0;   // carried, not used
  WFSTTransition* transitions = nullptr; // all arcs grouped by source; owned
  std::uint32_t maxOutTransitions = 0;   // largest arc count of a state
  float lmScale = 1.0f;                  // scale applied to the weights
  float insPenalty = 0.0f;               // penalty added on arcs with an output label

 private:
  friend class DX_SR::WFSTNetworkBuild;

  template <class Source>
  int read_v1(Source& src, const DX_SR::Alphabet* alphabet, int version_line);
  void take(WFSTNetwork& other);

  std::uint32_t stateTableSize_ = 0;     // records in states
};

}  // namespace Juicer
