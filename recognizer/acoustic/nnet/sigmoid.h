#pragma once

#include "recognizer/acoustic/nnet/component.h"

namespace yk_decoder {

/// Element-wise logistic layer. The 16-bit network pass skips it.
class Sigmoid : public Component {
public:
    Sigmoid(int32_t input_dim, int32_t output_dim) : Component(input_dim, output_dim) {}
    ComponentType GetType() const override { return kSigmoid; }
    using Component::PropagateFnc;
    void PropagateFnc(const Matrix<float>& in, Matrix<float>& out) const override;
    /// int32 in, int8 out at magnitude 127.
    void PropagateFnc(const Matrix<int32_t>& in, Matrix<int8_t>& out) const override;
};

}  // namespace yk_decoder
