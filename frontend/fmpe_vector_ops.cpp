/*
 * Plain scalar loops over float arrays supply diagonal Gaussian log-likelihoods, log addition and
 * element-wise arithmetic. The functions keep no state between calls and do not check lengths, so
 * the caller's buffers must hold as many elements as the call names.
 */
#include "frontend/fmpe_vector_ops.h"

#include <cmath>

namespace Fmpe {

namespace {

float own_log_add(float a, float b) {
    const float h = a > b ? a : b;
    const float d = (a > b ? b : a) - h;
    // At this gap the smaller term adds less than about 1e-10 of the larger, too little for a
    // float to show, so the larger is returned alone: 0 and -30 give 0.
    if (d < -23.0258509299405f) return h < -9.0e9f ? -1.0e10f : h;
    return h + std::log(1.0f + std::exp(d));
}

}  // namespace

int ippsLogGaussSingle_32f(const float* x, const float* mean, const float* inv_var, int len, float* result,
                           double constant) {
    double sum = 0.0;
    for (int d = 0; d < len; ++d) {
        // Differences and the sum stay in double and narrow to float once. For x = 3, mean 1,
        // inverse variance 0.5 and constant -1, sum is 2 and the result -2.
        const double diff = static_cast<double>(x[d]) - mean[d];
        sum += diff * diff * inv_var[d];
    }
    *result = static_cast<float>(constant - 0.5 * sum);
    return 0;
}

int ippsLogGauss_32f_D2(const float* x, int step, const float* mean, const float* inv_var, int len, float* results,
                        int count, double constant) {
    // The step counts floats, not bytes: with step 40 the third vector starts at x + 80.
    for (int i = 0; i < count; ++i) ippsLogGaussSingle_32f(x + static_cast<long>(i) * step, mean, inv_var, len, results + i, constant);
    return 0;
}

int ippsLogAdd_32f(const float* a, float* b, int len, int /*hint*/) {
    for (int i = 0; i < len; ++i) b[i] = own_log_add(a[i], b[i]);
    return 0;
}

int ippsCopy_32f(const float* src, float* dst, int len) {
    for (int i = 0; i < len; ++i) dst[i] = src[i];
    return 0;
}

int ippsSum_32f(const float* src, int len, float* sum, int /*hint*/) {
    // Summed in float from the first element on, so rounding depends on element order; length 0
    // stores 0.
    float s = 0.0f;
    for (int i = 0; i < len; ++i) s += src[i];
    *sum = s;
    return 0;
}

int ippsSub_32f_I(const float* a, float* b, int len) {
    for (int i = 0; i < len; ++i) b[i] -= a[i];
    return 0;
}

int ippsSub_32f(const float* a, const float* b, float* dst, int len) {
    for (int i = 0; i < len; ++i) dst[i] = b[i] - a[i];
    return 0;
}

int ippsExp_32f_I(float* x, int len) {
    for (int i = 0; i < len; ++i) x[i] = std::exp(x[i]);
    return 0;
}

int ippsMulC_32f_I(float c, float* x, int len) {
    for (int i = 0; i < len; ++i) x[i] *= c;
    return 0;
}

int ippsMulC_32f(const float* x, float c, float* dst, int len) {
    for (int i = 0; i < len; ++i) dst[i] = c * x[i];
    return 0;
}

int ippsAdd_32f_I(const float* a, float* b, int len) {
    for (int i = 0; i < len; ++i) b[i] += a[i];
    return 0;
}

int ippsZero_32f(float* x, int len) {
    for (int i = 0; i < len; ++i) x[i] = 0.0f;
    return 0;
}

}  // namespace Fmpe
