#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

#include "recognizer/acoustic/dnn_component.h"
#include "recognizer/acoustic/dnn_matrix.h"
#include "recognizer/acoustic/hmm_dnn_map.h"

namespace DX_SR::DNN {

constexpr int32_t dnn_file_version = 1;

/// The float feed-forward model of a DNN model file (little-endian): version 1; layer
/// count N; N layers (int32 type, weights, bias); transition count T; T transition
/// matrices; the state output (one row of log priors, one per network output); the
/// HMM-to-DNN map; input_vec_size; frame window. The model factory reads one, sets its
/// confidence flag and scale, and hands it to the quantiser.
class DnnModelResource {
public:
    DnnModelResource() = default;
    DnnModelResource(const DnnModelResource&) = delete;
    DnnModelResource& operator=(const DnnModelResource&) = delete;

    /// Reads a model file. 0, or −1 with one line on standard error: "Dnn model version
    /// not match!" for a version other than 1; otherwise what is wrong when the stream
    /// ends early or a shape does not fit (layer sizes must chain, the first layer take
    /// window × input_vec_size values, each bias have one value per output, transition
    /// matrices be square, the state output have one value per network output and the
    /// map point at existing outputs and matching transition matrices).
    int read_istream(std::istream& is);
    /// Writes the file in the order above with version 1. Returns 0.
    int write_ostream(std::ostream& os) const;
    /// Rows of the last layer's weights (0 without layers).
    int dnn_output_cnt() const;

    int32_t calc_confidence = 0;          // 1: models hand log posteriors out
    std::vector<Component> components;    // input layer first
    std::vector<Matrix<float>> transition_matrices;      // n × n log probabilities
    std::vector<std::vector<const float*>> transition_rows;  // row pointers per matrix
    Matrix<float> state_output;           // one row of log priors
    HmmDnnMap hmm_dnn_map;
    int32_t input_vec_size = 0;           // feature values per frame
    int32_t frame_window = 0;             // frames of context given to the first layer
    float scale = 1.0f;                   // acoustic scale of the final scores

    int32_t component_count() const { return static_cast<int32_t>(components.size()); }
    int32_t transition_count() const { return static_cast<int32_t>(transition_matrices.size()); }
};

/// Row pointers of each transition matrix.
std::vector<std::vector<const float*>> build_transition_rows(const std::vector<Matrix<float>>& matrices);

}  // namespace DX_SR::DNN
