#pragma once

// The teacher's own densities as prior data. pocketsphinx-en-us is a phonetically tied
// model trained on real speech: one codebook of Gaussians per phone and feature stream,
// and per tied state one weight per Gaussian and stream. Frames drawn from a tied state's
// densities in the teacher's feature space are carried into the model's features by an
// affine map fitted on frames both front ends made of the same recordings, and join
// that state's training data.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model_features.h"

namespace enkit_train {

struct TeacherDensities {
    int32_t n_codebooks = 0, n_density = 0, n_senones = 0;
    std::vector<int32_t> veclen;                  ///< per stream
    std::vector<std::vector<float>> means, vars;  ///< per stream: codebook x density x veclen
    /// Per stream, density and tied state (stream x density x senone) the quantised
    /// weight as stored: w = 1.0001^(-1024 v), before normalisation.
    std::vector<uint8_t> mixw;
    std::vector<int32_t> codebook;  ///< per tied state

    int32_t dim() const;
    size_t streams() const { return veclen.size(); }
    /// Normalised weight of density `d` of stream `f` in tied state `s`. Needs prepare().
    double weight(size_t f, size_t d, size_t s) const;

    /// Draws one frame of tied state `senone` (per stream a Gaussian by its weight, then a
    /// point from it) into `out` (dim() values). Needs prepare().
    void draw(int32_t senone, std::mt19937_64& random, float* out) const;
    /// Cumulative weights per tied state and stream, for draw().
    void prepare();

private:
    std::vector<double> cumulative_;  ///< senone x stream x density
};

/// Reads "means", "variances" and "sendump" of a phonetically tied model folder;
/// `codebook` gives each of the model definition's tied states its codebook. Returns 0,
/// or -1 with the reason in `error`.
int read_teacher_densities(const std::string& dir, const std::vector<int32_t>& codebook, TeacherDensities& out,
                           std::string& error);

/// The teacher's front end on 16 kHz PCM (its feat.params): 25 mel filters over
/// 130-6800 Hz, the "dct" transform, lifter 22, 13 cepstra, batch mean removal, then
/// the two difference orders: 39 values per 10 ms frame.
FeatureMatrix teacher_features(const std::vector<int16_t>& pcm);

/// y = A x + b + e with e ~ N(0, diag(residual)), fitted by least squares.
struct FeatureMap {
    int32_t in = 0, out = 0;
    std::vector<double> a;          ///< out x (in + 1), the last column the offset
    std::vector<double> residual;   ///< per output, variance the map leaves
    std::vector<double> explained;  ///< per output, share of its variance the map explains
    /// y = A x + b plus a draw of e.
    void apply(const float* x, std::mt19937_64& random, float* y) const;
};

/// Fits the map on the pairs (xs[k] frame t, ys[k] frame t), t below both frame counts.
/// Returns 0, or -1 with the reason in `error` (too few pairs, dimensions that differ,
/// singular input scatter).
int fit_feature_map(const std::vector<const FeatureMatrix*>& xs, const std::vector<const FeatureMatrix*>& ys,
                    FeatureMap& out, std::string& error);

}  // namespace enkit_train
