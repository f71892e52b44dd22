#pragma once

// Real speech carried into the kit build as a small file: the recordings themselves
// cannot ship, so each tied state keeps a few Gaussians fitted on the real frames
// aligned to it, in the model features of a fixed projection. The trainer then draws
// frames from them beside the synthetic recordings and the teacher's draws.
//
// File layout, little-endian: "ENRSPK01", int32 raw dimension, int32 dimension, int32
// tied states, the projection (dimension x raw dimension float64, row after row), then
// per tied state int32 frames and int32 components, and per component float32 weight,
// int16 means (x kMeanScale) and int16 log variances (x kLogVarScale).

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gmm.h"

namespace enkit_train {

struct RealSpeech {
    int32_t raw_dim = 0, dim = 0;
    std::vector<double> projection;  ///< dim x raw_dim, row-major
    std::vector<int32_t> frames;     ///< per tied state: real frames its mixture was fitted on
    std::vector<DiagGmm> gmms;       ///< per tied state; size 0 when it had no frames
};

constexpr double kMeanScale = 512.0;     // means within +-64, steps of 0.002
constexpr double kLogVarScale = 2048.0;  // log variances within +-16

/// Writes `stats` (means and log variances rounded to the file's steps). Returns 0, or
/// -1 with the reason (a value outside the file's range, a count mismatch, no file).
int write_real_speech(const std::string& path, const RealSpeech& stats, std::string& error);

/// Reads a file written for `tied_states` states, `raw_dim` raw values and `dim` model
/// values, checking every count against the file's size. Returns 0, or -1 with the reason.
int read_real_speech(const std::string& path, int32_t tied_states, int32_t raw_dim, int32_t dim, RealSpeech& out,
                     std::string& error);

/// Draws `n` frames of `gmm` (a component by weight, then a point) into `out` (n x dim).
void draw_frames(const DiagGmm& gmm, size_t n, std::mt19937_64& random, float* out);

}  // namespace enkit_train
