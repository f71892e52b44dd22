#include "frontend/fmpe_log_math.h"

#include <algorithm>
#include <cmath>

namespace Fmpe {

double LOGMath::Add(double a, double b) {
    const double r = a + b;
    return r < kLogZeroFloor ? kLogZero : r;
}

double LOGMath::Sub(double a, double b) {
    const double r = a - b;
    return r < kLogZeroFloor ? kLogZero : r;
}

double LOGMath::Log(double x) { return x <= kMinValue ? kLogZero : std::log(x); }

double LOGMath::Exp(double x) { return x <= -708.3 ? 0.0 : std::exp(x); }

double LOGMath::LogAdd(double a, double b) {
    const double h = std::max(a, b);
    // d is at most 0, so std::exp cannot overflow. Two equal inputs of 0 give ln 2, about 0.693.
    const double d = std::min(a, b) - h;
    if (d < kMinLogExp) return h < kLogZeroFloor ? kLogZero : h;
    return h + std::log(1.0 + std::exp(d));
}

double LOGMath::LogSub(double a, double b) {
    const double d = b - a;
    if (d < kMinLogExp) return a < kLogZeroFloor ? kLogZero : a;
    // With b equal to or above a this is zero or negative, and the result is log zero.
    const double diff = 1.0 - std::exp(d);
    if (diff <= kMinValue) return kLogZero;
    return a + std::log(diff);
}

}  // namespace Fmpe
