#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

#include "recognizer/acoustic/dnn_matrix.h"

namespace DX_SR::DNN {

/// One layer of the DNN model file.
struct Component {
    Matrix<float> weights;  // one row per output unit, one column per input value
    Matrix<float> bias;     // one row, one value per output unit
    int32_t type = 0;       // 0 sigmoid hidden layer, 1 softmax output layer
};

/// int32 type, weights, bias; 0 or −1 (short stream or bad matrix size).
int read_component(std::istream& is, Component& layer);
int write_component(std::ostream& os, const Component& layer);

}  // namespace DX_SR::DNN
