/*
 * Runs one fully connected layer either in float or in 16-bit fixed point, both from the same
 * weights. ReadData parses and checks the float values and then calls Float2Short, which derives
 * the integer copies, so both forms are ready once it returns true. Propagation afterwards only
 * reads these members.
 */
#include "recognizer/acoustic/nnet/affine_transform.h"

#include <algorithm>
#include <cmath>

#include "recognizer/acoustic/nnet/float_kernels.h"
#include "recognizer/acoustic/nnet/int16_kernels.h"
#include "recognizer/acoustic/nnet/matrix_util.h"
#include "recognizer/acoustic/nnet/nnet_error.h"
#include "recognizer/acoustic/nnet/nnet_io.h"

namespace yk_decoder {

namespace {
constexpr const char* kSource = "nnet/affine_transform.cpp";
}  // namespace

void AffineTransform::PropagateFnc(const Matrix<float>& in, Matrix<float>& out) const {
    AddMatMat(out, in, linearity_, 0);
    AddVecToRows(out, bias_, 1);
}

// Weights and bias were quantised with the same w, which lets the bias be added to the products
// without a rescale in between.
void AffineTransform::PropagateFnc(const Matrix<int16_t>& in, Matrix<int32_t>& out) const {
    AddMatMat(out, in, linearity_short, 0, 0);
    AddVecToRows(out, bias_int, 1);
}

bool AffineTransform::ReadData(std::istream& is, bool binary) {
    if (Peek(is, binary) == '<') {
        if (!ExpectToken(is, binary, "<LearnRateCoef>") || !ReadBasicType(is, binary, &learn_rate_coef) ||
            !ExpectToken(is, binary, "<BiasLearnRateCoef>") || !ReadBasicType(is, binary, &bias_learn_rate_coef))
            return false;
    }
    // This check is separate from the one above, so the norm may be present without the
    // coefficients; the two coefficients, however, come as a pair.
    if (Peek(is, binary) == '<') {
        if (!ExpectToken(is, binary, "<MaxNorm>") || !ReadBasicType(is, binary, &max_norm)) return false;
    }
    if (!ReadMatrix(is, binary, linearity_) || !ReadVec(is, binary, bias_)) return false;
    if (linearity_.NumRows() != output_dim_ || linearity_.NumCols() != input_dim_ || bias_.Dim() != output_dim_) {
        nnet_report(kSource, __LINE__,
                    "affine shape " + std::to_string(linearity_.NumRows()) + "x" +
                        std::to_string(linearity_.NumCols()) + " bias " + std::to_string(bias_.Dim()) +
                        " does not match the record " + std::to_string(output_dim_) + "x" +
                        std::to_string(input_dim_));
        return false;
    }
    // One infinite weight would make w infinite and the scale 2048 / w zero, wiping out the whole
    // layer in its 16-bit form.
    if (!AllFinite(linearity_) || !AllFinite(bias_)) {
        nnet_report(kSource, __LINE__, "affine weights or bias hold a value that is not finite");
        return false;
    }
    Float2Short();
    return true;
}

// With w = 0.5 the scale is 4096: a weight of 0.25 becomes 1024 and a bias of 1.0 becomes 4096.
// The bias can pass 2048 because w normally comes from the weights alone.
void AffineTransform::Float2Short() {
    float w = linearity_.MaxAbs();
    // All-zero weights would give the bias an infinite scale; the bias then sets it, so
    // the layer still outputs its bias.
    if (!(w > 0.0f)) {
        for (int32_t i = 0; i < bias_.Dim(); ++i) w = std::max(w, std::fabs(bias_.Data()[i]));
        // With weights and bias all zero, 1 keeps 2048 / w finite and every quantised value is 0.
        if (!(w > 0.0f)) w = 1.0f;
    }
    LinearQuantize(linearity_short, linearity_, w, 2048.0f);
    LinearQuantize(bias_int, bias_, w, 2048.0f);
}

}  // namespace yk_decoder
