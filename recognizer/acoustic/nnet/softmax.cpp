#include "recognizer/acoustic/nnet/softmax.h"

#include "recognizer/acoustic/nnet/float_kernels.h"
#include "recognizer/acoustic/nnet/int16_kernels.h"

namespace yk_decoder {

void Softmax::PropagateFnc(const Matrix<float>& in, Matrix<float>& out) const {
    // The float kernel shifts its source in place; the layer's input stays the caller's.
    Matrix<float> work(in);
    ApplySoftmax(out, work);
}

void Softmax::PropagateFnc(const Matrix<int32_t>& in, Matrix<float>& out) const { ApplySoftmax(out, in); }

}  // namespace yk_decoder
