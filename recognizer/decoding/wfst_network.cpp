/*
 * Loads a decoding network from either binary form, checks it, writes it back as version 1, and
 * changes its weights or labels in place. Both read paths fill a local network, run verify on it
 * and only then swap it in with take, so a failed read leaves the current tables alone. The
 * lookups index the tables on the strength of what verify has checked. The weights already contain
 * lmScale and insPenalty, so the rescaling method has to undo the stored pair before it applies a
 * new one.
 */
#include "recognizer/decoding/wfst_network.h"

#include <cmath>
#include <cstdio>
#include <istream>
#include <ostream>
#include <utility>
#include <vector>

#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/arc_ranges.h"
#include "recognizer/decoding/binary_io.h"
#include "recognizer/decoding/record_source.h"
#include "recognizer/frame/sr_report.h"
#include "recognizer/frame/torch.h"

// The line is a parameter because some callers pass a fixed number instead of __LINE__.
#define WFST_REPORT(line, ...) SR_REPORT_AT("src/WFSTNetwork", (line), __VA_ARGS__)

namespace Juicer {

using DX_SR::record_source::read_records;
using DX_SR::record_source::read_value;
using DX_SR::record_source::to_array;

namespace {

// Reads one field; a short read reports what was being read.
template <class Source, class T>
bool read_field(Source& src, T& value, const char* what) {
  if (read_value(src, value)) return true;
  Torch::error("%s", what);
  return false;
}

}  // namespace

// The three tables are released with delete[], so whatever fills them has to allocate with new[].
// Null pointers, as in a network that was never filled, need no test.
WFSTNetwork::~WFSTNetwork() {
  delete[] states;
  delete[] finalStates;
  delete[] transitions;
}

// Swaps every field, including the table pointers, so after a successful read the local network
// holds the old tables and its destructor frees them. A field added to the class has to be swapped
// here too, or it would keep its old value after a read.
void WFSTNetwork::take(WFSTNetwork& o) {
  std::swap(initState, o.initState);
  std::swap(maxState, o.maxState);
  std::swap(nStates, o.nStates);
  std::swap(nStatesAlloc, o.nStatesAlloc);
  std::swap(states, o.states);
  std::swap(nFinalStates, o.nFinalStates);
  std::swap(nFinalStatesAlloc, o.nFinalStatesAlloc);
  std::swap(finalStates, o.finalStates);
  std::swap(nTransitions, o.nTransitions);
  std::swap(nTransitionsAlloc, o.nTransitionsAlloc);
  std::swap(transitions, o.transitions);
  std::swap(maxOutTransitions, o.maxOutTransitions);
  std::swap(lmScale, o.lmScale);
  std::swap(insPenalty, o.insPenalty);
  std::swap(stateTableSize_, o.stateTableSize_);
}

// Reads the version 1 layout from either kind of source. The fields carry no tags, so the order of
// the reads is the format and has to match writeBinary word for word. version_line serves only the
// reports.
template <class Source>
int WFSTNetwork::read_v1(Source& src, const DX_SR::Alphabet* alphabet, int version_line) {
  std::int32_t version = 0;
  if (!read_value(src, version)) {
    WFST_REPORT(version_line, "network truncated before its version");
    return -1;
  }
  if (version != 1) {
    WFST_REPORT(version_line, "file_version == wfst_version");
    return -1;
  }
  WFSTNetwork net;
  std::vector<WFSTState> st;
  std::vector<WFSTFinalState> fin;
  std::vector<WFSTTransition> arcs;
  // Once a read fails, ok stops all later ones, so a record count is used only after it has itself
  // been read.
  bool ok = read_value(src, net.lmScale) && read_value(src, net.insPenalty) && read_value(src, net.initState) &&
            read_value(src, net.maxState) && read_value(src, net.nStates) && read_value(src, net.nStatesAlloc);
  ok = ok && read_records(src, net.nStates, st);
  ok = ok && read_value(src, net.nFinalStates) && read_value(src, net.nFinalStatesAlloc);
  ok = ok && read_records(src, net.nFinalStates, fin);
  ok = ok && read_value(src, net.nTransitions) && read_value(src, net.nTransitionsAlloc);
  ok = ok && read_records(src, net.nTransitions, arcs);
  ok = ok && read_value(src, net.maxOutTransitions);
  if (!ok) {
    WFST_REPORT(version_line, "network truncated or its counts exceed the data");
    return -1;
  }
  // Set before verify runs, because verify bounds every state number by stateTableSize_ and
  // rejects a table of size 0.
  net.stateTableSize_ = net.nStates;
  net.states = to_array(st);
  net.finalStates = to_array(fin);
  net.transitions = to_array(arcs);
  // On failure the destructor of net frees the tables just built.
  if (net.verify(alphabet) != 0) return -1;
  take(net);
  return 0;
}

int WFSTNetwork::readBinary(std::istream& in, const DX_SR::Alphabet* alphabet) {
  DX_SR::record_source::StreamSource src(in);
  return read_v1(src, alphabet, 166);
}

int WFSTNetwork::readBinary(std::FILE* file, const DX_SR::Alphabet* alphabet) {
  if (file == nullptr) {
    WFST_REPORT(197, "no file to read");
    return -1;
  }
  DX_SR::record_source::FileSource src(file);
  return read_v1(src, alphabet, 197);
}

int WFSTNetwork::read_istream(std::istream& in, const DX_SR::Alphabet* alphabet) {
  if (!in) {
    WFST_REPORT(225, " error reading wfst from istream ");
    return -1;
  }
  DX_SR::record_source::StreamSource src(in);
  std::int32_t version = 0;
  if (!read_value(src, version) || version != 2) WFST_REPORT(231, "wfst version incorrect ");

  WFSTNetwork net;
  // The scale and penalty held now are applied to the raw arc weights below, and take later swaps
  // them back into this object. Without the copy they would fall back to the defaults 1 and 0.
  net.lmScale = lmScale;
  net.insPenalty = insPenalty;
  std::int32_t n_states = 0;
  if (!read_field(src, net.initState, "WFSTNetwork::read_istream - error reading initState")) return -1;
  if (!read_field(src, net.maxState, "WFSTNetwork::read_istream - error reading maxState")) return -1;
  if (!read_field(src, n_states, "WFSTNetwork::read_istream - error reading nStates")) return -1;
  // A state takes at least 8 bytes, its finalInd and nTrans, since trans is present only when
  // there are arcs; maxState 9 therefore needs 80 bytes or more. The upper bound also keeps
  // maxState + 1 from overflowing.
  if (net.maxState < 0 || net.maxState >= WFSTState::kMaxTrans ||
      !src.may_hold(8ull * (static_cast<std::uint64_t>(net.maxState) + 1))) {
    WFST_REPORT(__LINE__, "maxState %d out of range", net.maxState);
    return -1;
  }
  const std::uint32_t count = static_cast<std::uint32_t>(net.maxState) + 1;
  // Behind a descrambling stream the size is unknown: the table grows as records
  // arrive instead of taking maxState on trust.
  std::vector<WFSTState> st;
  for (std::uint32_t i = 0; i < count; ++i) {
    st.emplace_back();
    std::int32_t final_ind = 0, n_trans = 0;
    if (!read_field(src, final_ind, "WFSTNetwork::read_istream - error reading states[i].finalInd")) return -1;
    if (!read_field(src, n_trans, "WFSTNetwork::read_istream - error reading states[i].nTrans")) return -1;
    // set_n_trans masks its arguments to 4 and 28 bits, so larger values would wrap without
    // notice: final index 16 would be stored as 0. Index 15 is excluded because it marks a state
    // that is not final.
    if (final_ind > 14 || n_trans < 0 || n_trans > WFSTState::kMaxTrans) {
      WFST_REPORT(__LINE__, "state %u: final index %d or arc count %d out of range", i, final_ind, n_trans);
      return -1;
    }
    st[i].set_n_trans(final_ind, n_trans);
    if (n_trans > 0 && !read_value(src, st[i].trans)) {
      Torch::error("WFSTNetwork::read_istream - error reading states[i].trans array");
      return -1;
    }
    if (n_trans == 0) st[i].trans = 0xFFFFFFFFu;
    // n_trans is known to be non-negative here, so the cast keeps its value.
    if (static_cast<std::uint32_t>(n_trans) > net.maxOutTransitions) net.maxOutTransitions = n_trans;
  }
  if (!read_field(src, net.nFinalStates, "WFSTNetwork::readBinary - error reading nFinalStates")) return -1;
  // Each final record is a single 4-byte weight in this form; its state number is not in the
  // stream and is worked out below.
  if (!src.may_hold(4ull * net.nFinalStates)) {
    Torch::error("WFSTNetwork::readBinary - error reading finalStates wt");
    return -1;
  }
  std::vector<WFSTFinalState> fin;
  for (std::uint32_t f = 0; f < net.nFinalStates; ++f) {
    WFSTFinalState rec;
    if (!read_field(src, rec.weight, "WFSTNetwork::readBinary - error reading finalStates wt")) return -1;
    rec.state = 0xFFFFFFFFu;
    // Finds the first state whose finalInd is f. If several states share an index, the record
    // names the lowest, while getFinalStateWeight still finds the weight for all of them through
    // their own finalInd. No state can hold an index above 14, so a sixteenth record always fails
    // here, which also limits how often the table is scanned.
    for (std::uint32_t i = 0; i < count; ++i) {
      if (st[i].finalInd() == static_cast<int>(f)) {
        rec.state = i;
        break;
      }
    }
    if (rec.state == 0xFFFFFFFFu) {
      WFST_REPORT(__LINE__, "final record %u belongs to no state", f);
      return -1;
    }
    fin.push_back(rec);
  }
  if (!read_field(src, net.nTransitions, "WFSTNetwork::readBinary - error reading nTransitions")) return -1;
  // An arc is four 32-bit words, hence 16 bytes each.
  if (!src.may_hold(16ull * net.nTransitions)) {
    Torch::error("WFSTNetwork::readBinary - error reading transitions ts");
    return -1;
  }
  std::vector<WFSTTransition> arcs;
  for (std::uint32_t a = 0; a < net.nTransitions; ++a) {
    WFSTTransition t;
    if (!read_field(src, t.toState, "WFSTNetwork::readBinary - error reading transitions ts")) return -1;
    if (!read_field(src, t.weight, "WFSTNetwork::readBinary - error reading transitions wt")) return -1;
    if (!read_field(src, t.inLabel, "WFSTNetwork::readBinary - error reading transitions il")) return -1;
    if (!read_field(src, t.outLabel, "WFSTNetwork::readBinary - error reading transitions ol")) return -1;
    // The scale goes on before the penalty, so the penalty itself is not scaled. With lmScale 10
    // and insPenalty -5, a raw weight of -2 becomes -25 on an arc with an output label and -20 on
    // one without.
    t.weight *= net.lmScale;
    if (t.outLabel != 0) t.weight += net.insPenalty;
    arcs.push_back(t);
  }
  // nStates is only carried along; the table's real size is count, and bounds checks have to use
  // stateTableSize_. nFinalStatesAlloc and nTransitionsAlloc stay 0, as the stream has no words
  // for them.
  net.nStates = static_cast<std::uint32_t>(n_states);
  net.nStatesAlloc = count;
  net.stateTableSize_ = count;
  net.states = to_array(st);
  net.finalStates = to_array(fin);
  net.transitions = to_array(arcs);
  if (net.verify(alphabet) != 0) return -1;
  take(net);
  return 0;
}

// Writes the fields in the order read_v1 expects. The records go out as they lie in memory, so a
// change to their structs changes the file format.
int WFSTNetwork::writeBinary(std::ostream& out) const {
  using DX_SR::binary_io::write_f32;
  using DX_SR::binary_io::write_i32;
  write_i32(out, 1);
  write_f32(out, lmScale);
  write_f32(out, insPenalty);
  write_i32(out, initState);
  write_i32(out, maxState);
  // The layout sizes the state block by nStates; a version-2 table holds
  // nStatesAlloc records, so the written count is what the table holds.
  const std::uint32_t records = stateTableSize_;
  write_i32(out, static_cast<std::int32_t>(records));
  write_i32(out, static_cast<std::int32_t>(nStatesAlloc));
  if (records > 0) out.write(reinterpret_cast<const char*>(states), static_cast<std::streamsize>(records) * 8);
  write_i32(out, static_cast<std::int32_t>(nFinalStates));
  write_i32(out, static_cast<std::int32_t>(nFinalStatesAlloc));
  if (nFinalStates > 0)
    out.write(reinterpret_cast<const char*>(finalStates), static_cast<std::streamsize>(nFinalStates) * 8);
  write_i32(out, static_cast<std::int32_t>(nTransitions));
  write_i32(out, static_cast<std::int32_t>(nTransitionsAlloc));
  if (nTransitions > 0)
    out.write(reinterpret_cast<const char*>(transitions), static_cast<std::streamsize>(nTransitions) * 16);
  write_i32(out, static_cast<std::int32_t>(maxOutTransitions));
  // A stream error persists, so one test at the end covers all the writes above.
  return out ? 0 : -1;
}

// Runs from the scalars to the tables, because each check relies on those before it: the state
// table has to exist before it is walked, and a state's arc range has to be accepted before its
// arcs are read.
int WFSTNetwork::verify(const DX_SR::Alphabet* alphabet) const {
  const std::uint32_t table = stateTableSize_;
  if (table == 0 || states == nullptr || initState < 0 || static_cast<std::uint32_t>(initState) >= table ||
      maxState < 0 || static_cast<std::uint32_t>(maxState) >= table) {
    WFST_REPORT(__LINE__, "bad state counts: nStates %u, initState %d, maxState %d", table, initState, maxState);
    return -1;
  }
  if (!std::isfinite(lmScale) || !std::isfinite(insPenalty)) {
    WFST_REPORT(__LINE__, "bad lm scale %g or insertion penalty %g", lmScale, insPenalty);
    return -1;
  }
  if (nTransitions > 0 && transitions == nullptr) {
    WFST_REPORT(__LINE__, "no arc table for %u arcs", nTransitions);
    return -1;
  }
  // Without an alphabet the limit is 2^31, above any 32-bit label, so only the tests for negative
  // labels can fail.
  const long long label_limit = alphabet != nullptr ? alphabet->entry_count() : (1LL << 31);
  DX_SR::ArcRangeCheck ranges(nTransitions);
  for (std::uint32_t s = 0; s < table; ++s) {
    const WFSTState& state = states[s];
    const int n = state.nTrans();
    // getFinalStateWeight uses this index on finalStates without a bounds check of its own.
    if (state.finalInd() >= 0 && static_cast<std::uint32_t>(state.finalInd()) >= nFinalStates) {
      WFST_REPORT(__LINE__, "state %u: final index %d out of range", s, state.finalInd());
      return -1;
    }
    // Only a maximum that is too low is refused; one larger than needed passes.
    if (static_cast<std::uint32_t>(n) > maxOutTransitions) {
      WFST_REPORT(__LINE__, "state %u: %d arcs above maxOutTransitions %u", s, n, maxOutTransitions);
      return -1;
    }
    // Has to come before the arc loop, which indexes transitions by this range. Two states with 2
    // and 3 arcs, for example, start at arcs 0 and 2 and fill a table of 5.
    if (!ranges.next_state(state.trans, static_cast<std::uint64_t>(n), state.finalInd() >= 0)) {
      WFST_REPORT(__LINE__, "state %u: arcs %u+%d do not follow the previous state's (expected first arc %llu of %u)",
                  s, state.trans, n, static_cast<unsigned long long>(ranges.expected_first()), nTransitions);
      return -1;
    }
    if (n == 0) continue;
    for (std::uint32_t i = state.trans; i < state.trans + static_cast<std::uint32_t>(n); ++i) {
      const WFSTTransition& arc = transitions[i];
      if (arc.toState >= table || arc.inLabel < 0 || arc.outLabel < 0 || arc.inLabel >= label_limit ||
          arc.outLabel >= label_limit) {
        WFST_REPORT(__LINE__, "state %u: arc to %u with labels %d:%d out of range", s, arc.toState, arc.inLabel,
                    arc.outLabel);
        return -1;
      }
    }
  }
  // Catches arcs left over after the last state's range, which the test on each state cannot see.
  if (!ranges.complete()) {
    WFST_REPORT(__LINE__, "the states' arcs end at %llu but the table holds %u arcs",
                static_cast<unsigned long long>(ranges.expected_first()), nTransitions);
    return -1;
  }
  for (std::uint32_t f = 0; f < nFinalStates; ++f) {
    if (finalStates[f].state >= table) {
      WFST_REPORT(__LINE__, "final state %u out of range", finalStates[f].state);
      return -1;
    }
  }
  return 0;
}

// Undoes the reading steps in reverse for each arc, then applies the new pair. Going from scale 10
// and penalty -5 to 5 and -1, a labelled arc at -25 becomes -20, then -2, then -10, and ends at
// -11.
int WFSTNetwork::reset_lmscale_inspenlaty(float lm_scale, float ins_penalty) {
  // Comes before the validity tests, so asking for the stored pair succeeds even at scale 0, and
  // the weights pick up no rounding from a needless round trip.
  if (lm_scale == lmScale && ins_penalty == insPenalty) return 0;
  if (lm_scale == 0.0f || !std::isfinite(lm_scale) || !std::isfinite(ins_penalty)) return -1;
  if (lmScale == 0.0f) return -1;
  for (std::uint32_t i = 0; i < nTransitions; ++i) {
    WFSTTransition& arc = transitions[i];
    float w = arc.weight;
    if (arc.outLabel != 0) w -= insPenalty;
    w /= lmScale;
    w *= lm_scale;
    if (arc.outLabel != 0) w += ins_penalty;
    arc.weight = w;
  }
  // The stored pair has to change together with the weights, since the next call uses it to
  // recover the raw values.
  lmScale = lm_scale;
  insPenalty = ins_penalty;
  return 0;
}

// The first pass only checks, so a bad label is found before anything has changed, and the second
// can index map directly. With the map {0, 7, 4}, label 2 becomes 4 and label 3 makes the call
// fail.
int WFSTNetwork::transfer_label(const int* map, std::size_t map_size) {
  const auto ok = [&](std::int32_t l) {
    // Label 0 is exempt and never looked up, so a null map is accepted when every label is 0.
    return l == 0 || (map != nullptr && l > 0 && static_cast<std::size_t>(l) < map_size && map[l] >= 0);
  };
  for (std::uint32_t i = 0; i < nTransitions; ++i)
    if (!ok(transitions[i].inLabel) || !ok(transitions[i].outLabel)) return -1;
  for (std::uint32_t i = 0; i < nTransitions; ++i) {
    WFSTTransition& arc = transitions[i];
    if (arc.inLabel != 0) arc.inLabel = map[arc.inLabel];
    if (arc.outLabel != 0) arc.outLabel = map[arc.outLabel];
  }
  return 0;
}

float WFSTNetwork::getFinalStateWeight(const WFSTTransition* arc) const {
  // Besides giving the result for other arcs, this keeps toState inside the state table and rules
  // out a finalInd of -1 as an index.
  if (!transGoesToFinalState(arc)) return 0.0f;
  return finalStates[states[arc->toState].finalInd()].weight;
}

}  // namespace Juicer
