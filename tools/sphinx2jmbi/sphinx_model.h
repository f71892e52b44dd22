#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recognizer/acoustic/gmm_model_set.h"

namespace sphinx2jmbi {

struct Options {
    float var_floor = 1e-4f;   // variances below this are raised to it
    float mixw_floor = 1e-7f;  // mixture weights below this are raised to it, then renormalised
};

/// Reads the converters' "[-varfloor F] [-mixwfloor F]" pairs from argv[first] on into
/// `options`: each value must be a whole argument reading as a finite number of at least 0.
/// Returns 0, or 2 (the command-line status) after naming the fault on stderr.
int parse_floor_options(int argc, char** argv, int first, const char* program, Options& options);

/// One mdef phone line: its name (triphones "lft-base+rt/pos"), transition matrix and
/// the senones of its emitting states.
struct Phone {
    std::string name;
    int32_t tmat = 0;
    std::vector<int32_t> senones;
};

/// A single-stream continuous model directory as read, checked for consistent counts.
struct SphinxModel {
    int32_t n_tied = 0;     ///< senones, one codebook each
    int32_t n_density = 0;  ///< Gaussians per senone
    int32_t veclen = 0;     ///< feature dimension
    std::vector<float> means, vars;  ///< n_tied x n_density x veclen
    std::vector<float> mixw;         ///< n_tied x n_density, as stored (not floored)
    int32_t n_tmat = 0, n_rows = 0;  ///< matrices of n_rows x (n_rows + 1): emitting states plus exit
    std::vector<float> tmat;
    std::vector<Phone> phones;
};

/// Reads a text model definition (version 0.3): every phone line in file order, base
/// phones first. Returns false with the reason in `error`.
bool read_mdef(const std::string& path, int32_t& n_tied_state, std::vector<Phone>& phones, std::string& error);

/// A binary Gaussian parameter file ("means" or "variances") of any number of feature
/// streams: per stream, n_mgau x n_density x veclen values (codebook, Gaussian, dimension).
struct GaudenStreams {
    int32_t n_mgau = 0, n_density = 0;
    std::vector<int32_t> veclen;             ///< per stream
    std::vector<std::vector<float>> values;  ///< per stream
};

/// Reads one, checking every count against the data. Returns false with the reason in `error`.
bool read_gauden_streams(const std::string& path, GaudenStreams& g, std::string& error);

/// Reads a binary transition-matrix file: n_tmat matrices of n_rows x (n_rows + 1)
/// values as stored (probabilities or counts). Returns false with the reason in `error`.
bool read_tmat(const std::string& path, int32_t& n_tmat, int32_t& n_rows, std::vector<float>& t, std::string& error);

/// Reads "mdef", "means", "variances", "mixture_weights" and "transition_matrices" of
/// `dir`. Returns 0, or -1 with the reason in `error`.
int read_model_dir(const std::string& dir, SphinxModel& out, std::string& error);

/// Converts a single-stream continuous CMU Sphinx model directory (text "mdef", binary
/// "means", "variances", "mixture_weights", "transition_matrices") into a finished
/// model set: one mixture and one GMM per tied state (senone), one transition matrix
/// per Sphinx matrix with an entry and an exit state added, one HMM per mdef phone
/// (named after the phone; triphones "lft-base+rt/pos"), emitting states using their
/// senones and entry/exit states -1. Returns 0, or -1 with the reason in `error`.
int convert_model_dir(const std::string& dir, const Options& options, DX_SR::GmmModelSet& out, std::string& error);

}  // namespace sphinx2jmbi
