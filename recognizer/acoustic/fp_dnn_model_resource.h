#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recognizer/acoustic/dnn_component.h"
#include "recognizer/acoustic/dnn_matrix.h"
#include "recognizer/acoustic/dnn_model_resource.h"
#include "recognizer/acoustic/hmm_dnn_map.h"

namespace DX_SR::DNN {

/// One quantised layer: weights w as the low byte of roundf(w / range × 127), bias b as
/// roundf(b / range × 32385) (32385 = 255 × 127).
struct FixPointComponent {
    Matrix<int8_t> weights;  // one row per output unit, zero padding
    Matrix<int32_t> bias;    // one row
    float weight_range = 1.0f;  // largest |w| of the float layer (1 for an all-zero layer)
    int32_t type = 0;           // 0 sigmoid hidden layer, 1 softmax output layer
};

/// The quantised feed-forward model shared read-only by every FixPointDnnModel: the
/// first layer stays float, every later layer is quantised to 8 bits.
class FPDnnModelResource {
public:
    /// "" when `source` can be quantised and scored: at least 3 layers, hidden layers of
    /// type 0, an output layer of type 1, layer sizes that chain, an input_vec_size that
    /// is a positive multiple of 4 and a frame window of at least 1; otherwise the reason.
    static std::string check(const DnnModelResource& source);

    /// Quantises `source` (which should pass check(); the models refuse to score a
    /// resource with fewer than 2 quantised layers). The source may be freed afterwards.
    explicit FPDnnModelResource(const DnnModelResource& source);
    FPDnnModelResource(const FPDnnModelResource&) = delete;
    FPDnnModelResource& operator=(const FPDnnModelResource&) = delete;

    /// Network outputs: rows of the last quantised layer's weights (0 without any).
    int dnn_output_cnt() const;

    int32_t calc_confidence = 0;                    // 1: models hand log posteriors out
    Component first_layer;                          // float copy of layer 0
    std::vector<FixPointComponent> layers;          // quantised layers 1 … N − 1
    int32_t layer_count = 0;                        // quantised layers: components − 1
    std::vector<Matrix<float>> transition_matrices;  // n × n log probabilities
    std::vector<std::vector<const float*>> transition_rows;  // row pointers per matrix
    Matrix<float> state_output;                     // one row of log priors
    HmmDnnMap hmm_dnn_map;
    int32_t input_vec_size = 0;                     // feature values per frame
    int32_t frame_window = 0;                       // frames of context of the first layer
    float scale = 1.0f;                             // acoustic scale of the final scores
};

/// Quantises one float layer.
FixPointComponent quantize_component(const Component& layer);

}  // namespace DX_SR::DNN
