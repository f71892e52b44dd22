#pragma once

#include <string>

#include "recognizer/acoustic/aligner/hmm_model_set.h"
#include "sphinx_model.h"

namespace sphinx2hseg {

/// Rounds a transition row as the text form stores it ("%e") and nudges its largest
/// entry until the row sums to 1 within one float epsilon in float, as the reader
/// checks. False when no nudge within 256 ulps passes.
bool settle_row(float* row, int n);

/// Converts a single-stream continuous CMU Sphinx model directory into an aligner HMM
/// set: one HMM per base phone (context-dependent phones are left out), named as in the
/// model ("SIL" becomes "sil", the aligner's silence), with an entry state, one emitting state per senone (its
/// mixture, variances floored and weights floored and renormalised as sphinx2jmbi does)
/// and an exit state. The aligner moves only to the same or the next state, so each
/// row's forward jumps (skips) are folded into the next-state move; rows are normalised
/// so that they sum to 1 in float, also after a trip through the text form. Returns 0,
/// or -1 with the reason in `error`.
int convert_model_dir(const std::string& dir, const sphinx2jmbi::Options& options, HmmModelSet& out,
                      std::string& error);

}  // namespace sphinx2hseg
