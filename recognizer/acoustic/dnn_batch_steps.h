#pragma once

#include <cstdint>

#include "recognizer/acoustic/dnn_component.h"
#include "recognizer/acoustic/dnn_matrix.h"
#include "recognizer/acoustic/i_models.h"

// Batch steps shared by the feed-forward DNN models (fixed-point and float): which
// frames of a batch are computed, the float first layer over the frame window, and
// how a batch that cannot be scored is marked.
namespace DX_SR::DNN {

/// The computed frames of one batch: computed frame k stands for array indices
/// s + 2k and s + 2k + 1 and reads the window entries s − half + 2k … + window − 1.
struct BatchPlan {
    int32_t half = 0;      // context frames on each side
    int32_t start = 0;     // s, the array index of the first frame to score
    int32_t frames = 0;    // array indices start … start + frames − 1 may be scored
    int32_t computed = 0;  // computed frames (pairs)
};

/// Fills `plan` for a batch of a model with that window. False, with a line on standard
/// error naming `who`, when the batch lacks left context or its arrays are missing; then
/// nothing may be computed. Frames at the end whose window leaves the arrays are left
/// out of the computed frames (reported); their scores must be log zero.
bool plan_batch(const IModels::Batch& batch, int32_t window, const char* who, BatchPlan& plan);

/// Sets every output of the score buffers of array entries [first, last) to the lowest
/// float (log zero), so a frame that could not be scored is never read as a perfect 0.
void mark_unscored(const IModels::Batch& batch, int32_t first, int32_t last, int32_t outputs);

/// out := computed × outputs; row k = bias + Σ_j W[:, jD … (j+1)D − 1] · frame(s − half
/// + 2k + j), window sums added in order j = 0, 1, …; then the sigmoid when the layer's
/// type is 0. `input_vec_size` must be a multiple of 4.
void first_layer_forward(const Component& layer, const IModels::Batch& batch, const BatchPlan& plan,
                         int32_t window, int32_t input_vec_size, Matrix<float>& out);

/// The array index of the buffers that receive the scores of array index `frame`, or
/// −1 when the frame is outside the batch's scored range; k receives the computed frame.
int32_t scored_entry(const IModels::Batch& batch, const BatchPlan& plan, int32_t frame, int32_t& k);

}  // namespace DX_SR::DNN
