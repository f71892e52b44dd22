#pragma once

// The recogniser front end the model is trained on: 40 log mel channels and the log
// energy per 10 ms frame, regression deltas of two orders (123 values), whole-recording
// mean and variance normalisation, then a linear projection to 39 values (an LDA
// estimated from the state labels) applied by the pipeline's HLDA stage.

#include <cstdint>
#include <string>
#include <vector>

#include "feature_files.h"
#include "frontend/extractor_config.h"

namespace enkit_train {

constexpr int kChannels = 40;
constexpr int kRawDim = 3 * (kChannels + 1);  // 123
constexpr int kDim = 39;

/// Frames as one flat array, `dim` values per frame.
struct FeatureMatrix {
    int32_t dim = 0;
    std::vector<float> data;
    size_t frames() const { return dim > 0 ? data.size() / static_cast<size_t>(dim) : 0; }
    const float* row(size_t t) const { return data.data() + t * static_cast<size_t>(dim); }
};

/// Cut-offs of the vocal tract length warp (Hz): the mel filters' centres between them
/// move by the factor, those outside are stretched so that the band edges stay put.
constexpr float kWarpLowerCutOff = 300.0f;
constexpr float kWarpUpperCutOff = 6000.0f;

/// Extractor settings; with `projection` false the HLDA stage is off and the
/// pipeline ends at the normalised 123 values. `warp` != 1 warps the filter bank's
/// frequency axis (training only: the runtime pipeline never warps).
DX_SR::ExtractorConfig extractor_config(bool projection, float warp = 1.0f);

/// The extractor section's "key = value" lines, naming "en.cms" and "en.hlda".
std::string extractor_conf_text();

/// 16-bit mono 16 kHz PCM of a RIFF WAVE file. Returns 0, or -1 with the reason.
int read_wav(const std::string& path, std::vector<int16_t>& pcm, std::string& error);

/// The normalised 123 values per frame, through the engine's own pipeline, its filter
/// bank warped by `warp` (1: none; the frames stay the same). Returns 0, or -1 with the reason.
int raw_features(const std::vector<int16_t>& pcm, FeatureMatrix& out, std::string& error, float warp = 1.0f);

/// Warp factors of an utterance's `copies` extra feature copies: [1 - spread, 1 + spread]
/// cut into `copies` equal parts, one factor drawn in each, from a generator seeded by
/// `seed` and the utterance id (the same id gives the same factors). Never exactly 1: a
/// copy at 1 would be the recording itself.
std::vector<float> warp_factors(const std::string& id, int32_t copies, double spread, uint64_t seed);

/// Applies a kDim x kRawDim row-major projection as the pipeline's HLDA stage does
/// (per output a float accumulator of row[i] * x[i], in order).
FeatureMatrix project(const FeatureMatrix& raw, const std::vector<double>& matrix, int32_t out_dim);

/// LDA from class-labelled frames: `labels[t]` in 0..classes-1 (-1: skip). Returns the
/// out_dim x dim matrix (rows: directions of most between-class over within-class
/// spread, scaled so that the within-class variance is 1), or empty when the
/// within-class scatter is singular.
std::vector<double> estimate_lda(const std::vector<const FeatureMatrix*>& feats,
                                 const std::vector<const std::vector<int32_t>*>& labels, int32_t classes,
                                 int32_t out_dim, int32_t jobs = 1);

using enkit::write_hlda_file;
using enkit::write_cms_file;

}  // namespace enkit_train
