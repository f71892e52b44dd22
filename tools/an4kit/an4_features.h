#pragma once

// Features for the converted an4 model (CMU Sphinx test data: 13 mel cepstra over 40
// filters, CMN over the utterance, deltas c[t+2] - c[t-2] and delta-deltas
// d[t+1] - d[t-1]) made by the engine's own pipeline: 40 log mel channels and the log
// energy, regression deltas of two orders, whole-recording mean and variance
// normalisation, and a projection matrix that takes the 123 normalised values to the
// model's 39. The projection is a DCT (which commutes with differences and mean
// removal) per block, with
//  - per input column a typical utterance deviation, undoing the variance
//    normalisation as far as one fixed factor can;
//  - per cepstrum a factor from the regression delta to the model's delta, and from
//    the regression delta-delta to the model's delta-delta, least-squares over speech.
// Both are estimated on recordings that the recognition checks do not use.
//
// The plain model front end (sphinx_cepstra, sphinx_features) is written out here as
// the reference the pipeline's output is measured against.

#include <cstdint>
#include <string>
#include <vector>

#include "feature_files.h"
#include "frontend/extractor_config.h"

namespace an4kit {

constexpr int kChannels = 40;
constexpr int kCepstra = 13;
constexpr int kStaticDim = kChannels + 1;   // channels, then log energy
constexpr int kPipelineDim = 3 * kStaticDim; // 123 values reach the projection
constexpr int kModelDim = 3 * kCepstra;     // 39

using Frames = std::vector<std::vector<float>>;

/// 16-bit mono 16 kHz samples of a ".raw" (headerless little-endian) or ".wav" (RIFF
/// PCM) file. Returns 0, or -1 with the reason in `error`.
int read_pcm16(const std::string& path, std::vector<int16_t>& pcm, std::string& error);

/// The model's 40 log filter outputs per frame (the first steps of sphinx_cepstra).
Frames sphinx_log_spectra(const std::vector<int16_t>& pcm);

/// The model's front end, plainly: frames of 410 samples every 160 from sample 1,
/// pre-emphasis 0.97 against the previous sample, Hamming window, 512-point power
/// spectrum, 40 triangles (in Hz) evenly spaced in mel over 133.33 to 6855.50 Hz,
/// natural log, DCT-II c_i = sum_j log_j cos(pi i (j + 0.5) / 40) / 40, 13 cepstra.
Frames sphinx_cepstra(const std::vector<int16_t>& pcm);

/// Utterance mean removed, then [c, c(t+2) - c(t-2), d(t+1) - d(t-1)], edges repeated.
Frames sphinx_features(Frames cepstra);

/// Settings of the extractor section for the an4 model (filter bank matched to the
/// model's front end, no head remover, offline normalisation, projection on).
DX_SR::ExtractorConfig extractor_config();

/// The 123 values per frame before normalisation: the filter-bank stage and the
/// delta stage of the pipeline, run over the whole recording.
Frames pipeline_raw(const std::vector<int16_t>& pcm);

/// Pipeline columns (of the static part) that stand in for the model's first channel.
constexpr int kLowChannelInputs[] = {0, 1, 2, kChannels};

/// Everything the projection is made of, and the matrix itself.
struct Projection {
    std::vector<double> deviation;  ///< 123: typical utterance deviation per pipeline column
    std::vector<double> delta_gain; ///< 13: model delta per regression delta, per cepstrum
    std::vector<double> accel_gain; ///< 13: model delta-delta per regression delta-delta
    /// The pipeline's first channel also takes FFT bins below its low edge (with weights
    /// below 0), so the model's first channel is rebuilt from the pipeline's columns
    /// kLowChannelInputs (static part) by these least-squares weights.
    std::vector<double> low_channel;
    std::vector<double> cms_mean;   ///< 123: mean of the raw columns (normalisation file)
    std::vector<double> cms_var;    ///< 123: variance of the raw columns (normalisation file)
    /// 39 x 123 row-major: output j = row j times the normalised frame.
    std::vector<double> matrix() const;
};

/// Estimates the projection from recordings (paths readable by read_pcm16).
/// Returns 0, or -1 with the reason in `error`.
int estimate_projection(const std::vector<std::string>& recordings, Projection& out, std::string& error);

/// Recordings the projection is estimated on: the LibriVox utterances of the test data,
/// a reader and vocabulary the recognition checks do not use.
std::vector<std::string> estimation_recordings();

using enkit::write_hlda_file;
using enkit::write_cms_file;

}  // namespace an4kit
