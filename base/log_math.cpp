#include "base/log_math.h"

#include <cmath>

#include "base/logger.h"

namespace base_tools {

namespace {

// Shared by both precisions; the float forms only narrow the result.
double add(double a, double b) {
    double s = a + b;
    return s < LogMath::LOGSMALL ? LogMath::LOGZERO : s;
}

double sub(double a, double b) {
    double s = a - b;
    return s < LogMath::LOGSMALL ? LogMath::LOGZERO : s;
}

double log_of(double x, const char* negative_message) {
    if (x < 0) {
        // A negative probability is a caller's fault; report it and answer "zero"
        // rather than take the host process down.
        YK_LOG(3, "%s", negative_message);
        return LogMath::LOGZERO;
    }
    if (x <= LogMath::MINLARG) return LogMath::LOGZERO;
    return std::log(x);
}

double exp_of(double x) { return x <= LogMath::MINEARG ? 0.0 : std::exp(x); }

double log_add(double a, double b) {
    double hi = a > b ? a : b;
    // Equal infinities (two log zeros from std::log) have no gap, not a NaN one.
    double d = a == b ? 0.0 : -std::fabs(a - b);
    if (d < LogMath::MINLOGEXP) return hi < LogMath::LOGSMALL ? LogMath::LOGZERO : hi;
    double r = hi + std::log1p(std::exp(d));
    // Two near-zero probabilities stay zero rather than creep above LOGZERO.
    return r < LogMath::LOGSMALL ? LogMath::LOGZERO : r;
}

double log_sub(double a, double b) {
    double d = a == b ? 0.0 : b - a;
    if (d < LogMath::MINLOGEXP) return a < LogMath::LOGSMALL ? LogMath::LOGZERO : a;
    double t = 1.0 - std::exp(d);
    if (t < 0) {
        YK_LOG(3, "%s", "LogSub error diff < 0");
        return LogMath::LOGZERO;
    }
    if (t <= LogMath::MINLARG) return LogMath::LOGZERO;
    double r = a + std::log(t);
    return r < LogMath::LOGSMALL ? LogMath::LOGZERO : r;
}

}  // namespace

double LogMath::Add(double a, double b) { return add(a, b); }
float LogMath::Add(float a, float b) { return static_cast<float>(add(a, b)); }
double LogMath::Sub(double a, double b) { return sub(a, b); }
float LogMath::Sub(float a, float b) { return static_cast<float>(sub(a, b)); }
double LogMath::Log(double x) { return log_of(x, "Log error : x < 0"); }
float LogMath::Log(float x) { return static_cast<float>(log_of(x, "Log error x < 0")); }
double LogMath::Exp(double x) { return exp_of(x); }
float LogMath::Exp(float x) { return static_cast<float>(exp_of(x)); }
double LogMath::LogAdd(double a, double b) { return log_add(a, b); }
float LogMath::LogAdd(float a, float b) { return static_cast<float>(log_add(a, b)); }
double LogMath::LogSub(double a, double b) { return log_sub(a, b); }
float LogMath::LogSub(float a, float b) { return static_cast<float>(log_sub(a, b)); }

}  // namespace base_tools
