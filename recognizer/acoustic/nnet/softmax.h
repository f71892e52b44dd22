#pragma once

#include "recognizer/acoustic/nnet/component.h"

namespace yk_decoder {

/// Output layer: natural-log softmax of each row (a log posterior, not a probability).
class Softmax : public Component {
public:
    Softmax(int32_t input_dim, int32_t output_dim) : Component(input_dim, output_dim) {}
    ComponentType GetType() const override { return kSoftmax; }
    using Component::PropagateFnc;
    /// Float rows.
    void PropagateFnc(const Matrix<float>& in, Matrix<float>& out) const override;
    /// int32 rows divided by their magnitude first (the network's form).
    void PropagateFnc(const Matrix<int32_t>& in, Matrix<float>& out) const override;
};

}  // namespace yk_decoder
