#pragma once

// Plain arc lines of a transducer, for the network builder: per state in id order,
// "src dst ilabel olabel" per arc, or the state id alone for a state without arcs.
// Weights and final weights are not written.

#include <ostream>

#include "recognizer/decoding/wfst_fst.h"

namespace wfst {

/// Writes fst to out and flushes. Returns 0, or -1 after "Print: name fst is empty"
/// on standard error for a transducer without states (nothing written).
int print_name_wfst(const Fst<LogWeight>& fst, std::ostream& out);

}  // namespace wfst
