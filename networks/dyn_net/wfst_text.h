#pragma once

// String front ends of the transducer text compiler and printer, for the reference
// network builder. The network text written here differs from the stream printer's
// only in its line ends: a blank before each line feed ("%d %d %d %d \n", "%d \n"),
// the form the decoding channel's network reader has always been given.

#include <string>

#include "recognizer/decoding/tokenizer.h"
#include "recognizer/decoding/wfst_compile.h"
#include "recognizer/decoding/wfst_fst.h"

namespace wfst {

/// The line tokenizer of the transducer library (tokens are strings, so no caller
/// buffer can be too short).
using tokenizer = DX_SR::tokenizer;

/// Compiles text into fst (expected empty) under the source name "name_wfst": lines end
/// at "\r" or "\n"; 1, 2, 4 or 5 columns; states renumbered densely in order of first
/// mention, the first line's state being the start. An empty text leaves fst as it is.
/// Throws WfstError (fst then empty) on malformed text, with the message of
/// CompileImpl ("compile: bad number of columns, source = name_wfst, line = 1\n", ...).
void compile(Fst<LogWeight>& fst, const std::string& text);

/// Replaces out with the network text of fst: for each state from 0 up, one line
/// "src dst ilabel olabel \n" per arc in arc order, or "state \n" for a state without
/// arcs (so a state is final exactly when it has no arc). Weights are not written.
/// Returns 0, or -1 with out empty (and "Print: name fst is empty" on standard error)
/// for a transducer without states.
int print_name_wfst(const Fst<LogWeight>& fst, std::string& out);

}  // namespace wfst
