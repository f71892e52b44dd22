#pragma once

// Statistics shared by the normalisers of both feature front ends. Sums are kept in
// double: in float, a dimension holding a large constant (the log energy -1e10 of digital
// silence) gets a mean thousands away from its value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace DX_SR::FeatExtractors {

/// Mean and deviation per dimension over the first `n` frames of `dim` floats stored back
/// to back in `frames`; a dimension without spread gets deviation 1.
void offline_cms_stats(const std::string& frames, std::size_t n, int32_t dim, std::vector<double>& mean,
                       std::vector<double>& dev);

/// How many of the first `n` frames the offline statistics cover: every frame up to the
/// last one of speech, the last whose mean over the static dimensions [0, static_dim) (for
/// filter-bank features a log energy) lies within kSpeechDrop of the loudest frame's, and
/// `margin` frames after it; so the silence a recording ends with, however long, leaves
/// the statistics alone. The silence before the speech stays in, as in the whole
/// recordings a model is trained on. `n` when `margin` < 0, `static_dim` is not in
/// [1, dim], or fewer than two frames would remain.
std::size_t speech_end(const std::string& frames, std::size_t n, int32_t dim, int32_t static_dim, int32_t margin);
/// How far below the loudest frame's static mean a frame still counts as speech: 7 in
/// natural-log filter-bank energies, about 30 dB.
constexpr double kSpeechDrop = 7.0;

/// Mean and deviation of one dimension of the half-online normaliser from its running sum
/// and sum of squares over `count` frames (at least 1); the deviation is 1 below two
/// frames or below 1e-5.
void half_online_cms_stats(double sum, double sq, int64_t count, double& mean, double& dev);

}  // namespace DX_SR::FeatExtractors
