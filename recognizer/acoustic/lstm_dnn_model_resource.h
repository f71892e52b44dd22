#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recognizer/acoustic/dnn_matrix.h"
#include "recognizer/acoustic/hmm_dnn_map.h"
#include "recognizer/acoustic/nnet/component_group.h"

namespace DX_SR::DNN {

/// The map of an LSTM model: the layout and accessors of HmmDnnMap.
class LstmHmmDnnMap : public HmmDnnMap {};

/// An LSTM acoustic model ("lstm" in the engine configuration), loaded once and shared
/// read-only by every channel: the network layers and log prior, the frame jump, and
/// the side file's transition matrices and HMM-to-network map.
///
/// Side file (little-endian, matrix coding): int32 T, T transition matrices (n × n log
/// probabilities for an HMM of n states), the map. When every matrix has at most 4 rows
/// the decoder jumps too (is_jump_wfst) and every transition log probability is
/// multiplied by jp_frame.
class LSTMDnnModelResource {
public:
    LSTMDnnModelResource();
    LSTMDnnModelResource(const LSTMDnnModelResource&) = delete;
    LSTMDnnModelResource& operator=(const LSTMDnnModelResource&) = delete;

    /// Reads the network file (through the descrambling stream when key ≠ 0) and the
    /// prior file, and stores the frame jump. 0, or −1 (reported on standard error)
    /// when a file cannot be read, jp_frame is below 1, or the network cannot run: its
    /// layers must be LSTM layers, one affine and one softmax layer, and the prior must
    /// hold one log value per output.
    int loadModel(const std::string& dnn_file, const std::string& prior_file, int jp_frame, uint64_t key);
    /// Reads the side file; needs loadModel first. 0, or −1: "config file not exist "
    /// when it cannot be opened, or what is wrong when it is truncated, a matrix is not
    /// square or the map points past the outputs or the transition matrices.
    int read_config(const std::string& config_file);

    float scale = 1.0f;           // acoustic scale of the scores
    int32_t calc_confidence = 0;  // set by the factory
    std::string prior_path;       // the prior file name given to loadModel
    std::unique_ptr<yk_decoder::ComponentGroup> group;  // layers and prior
    int32_t jp_frame = 1;         // frame jump
    bool is_jump_wfst = false;    // every transition matrix has at most 4 rows
    LstmHmmDnnMap map;
    std::vector<std::vector<const float*>> transition_rows;  // row pointers per matrix
    std::vector<Matrix<float>> transition_matrices;          // log probabilities

    int32_t transition_count() const { return static_cast<int32_t>(transition_matrices.size()); }
};

}  // namespace DX_SR::DNN
