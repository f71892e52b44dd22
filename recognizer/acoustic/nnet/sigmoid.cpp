/*
 * Forwards both layer passes to element-wise kernels, which take the destination first; the
 * integer pass sizes its output before calling its kernel.
 */
#include "recognizer/acoustic/nnet/sigmoid.h"

#include "recognizer/acoustic/nnet/float_kernels.h"
#include "recognizer/acoustic/nnet/int8_kernels.h"

namespace yk_decoder {

void Sigmoid::PropagateFnc(const Matrix<float>& in, Matrix<float>& out) const { ApplySigmoid(out, in); }

void Sigmoid::PropagateFnc(const Matrix<int32_t>& in, Matrix<int8_t>& out) const {
    out.Resize(in.NumRows(), in.NumCols());
    ApplySigmoid(out, in);
}

}  // namespace yk_decoder
