#pragma once

#include <string>

#include "recognizer/acoustic/gmm_model_set.h"

namespace sphinx2jmbi {

struct Options {
    float var_floor = 1e-4f;   // variances below this are raised to it
    float mixw_floor = 1e-7f;  // mixture weights below this are raised to it, then renormalised
};

/// Converts a single-stream continuous CMU Sphinx model directory (text "mdef", binary
/// "means", "variances", "mixture_weights", "transition_matrices") into a finished
/// model set: one mixture and one GMM per tied state (senone), one transition matrix
/// per Sphinx matrix with an entry and an exit state added, one HMM per mdef phone
/// (named after the phone; triphones "lft-base+rt/pos"), emitting states using their
/// senones and entry/exit states -1. Returns 0, or -1 with the reason in `error`.
int convert_model_dir(const std::string& dir, const Options& options, DX_SR::GmmModelSet& out, std::string& error);

}  // namespace sphinx2jmbi
