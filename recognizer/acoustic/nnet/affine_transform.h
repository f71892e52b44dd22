#pragma once

#include "recognizer/acoustic/nnet/component.h"
#include "recognizer/acoustic/nnet/vector.h"

namespace yk_decoder {

/// out = in × transpose(linearity_) + bias_. The 16-bit form multiplies int16 inputs by
/// the weights quantised so that the largest |weight| w maps to ±2048 (magnitude
/// 2048 / w) and leaves its int32 output at that magnitude.
class AffineTransform : public Component {
public:
    AffineTransform(int32_t input_dim, int32_t output_dim) : Component(input_dim, output_dim) {}
    ComponentType GetType() const override { return kAffineTransform; }

    using Component::PropagateFnc;
    void PropagateFnc(const Matrix<float>& in, Matrix<float>& out) const override;
    void PropagateFnc(const Matrix<int16_t>& in, Matrix<int32_t>& out) const override;
    /// Optional learning-rate coefficients and maximum norm, then linearity_ (output ×
    /// input) and bias_ (output); a shape other than the record's fails. Quantises.
    bool ReadData(std::istream& is, bool binary) override;

    /// Builds linearity_short and bias_int from the float weights.
    void Float2Short();
    const Matrix<int16_t>& GetLinearityShort() const { return linearity_short; }
    const Vector<float>& GetBias() const { return bias_; }
    const Matrix<float>& GetLinearity() const { return linearity_; }
    const Vector<int32_t>& GetBiasInt() const { return bias_int; }

private:
    Matrix<float> linearity_;         // weights, one row per output
    Vector<float> bias_;              // one per output
    float learn_rate_coef = 1.0f;     // read when present; unused
    float bias_learn_rate_coef = 1.0f;
    float max_norm = 0.0f;
    Vector<int32_t> bias_int;         // bias_ at magnitude 2048 / w
    Matrix<int16_t> linearity_short;  // linearity_ at magnitude 2048 / w
};

}  // namespace yk_decoder
