/*
 * Formats console messages and adds or subtracts numbers held as natural logs. The variadic
 * printers share emit, which does the formatting, the output and the flush.
 */
#include "recognizer/frame/torch.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace Torch {
namespace {

// Terms below this (natural log, about ln 1e-8) do not change a float sum.
constexpr double kMinLogExp = -18.42;

void emit(const char* prefix, const char* suffix, const char* format, va_list args) {
  char text[kMessageLimit];
  std::vsnprintf(text, sizeof text, format, args);
  std::printf("%s%s%s", prefix, text, suffix);
  std::fflush(stdout);
}

}  // namespace

void error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The va_list is used up by this one call, so each printer starts and ends its own.
  emit("\n$ Error: ", "\n\n", format, args);
  va_end(args);
}

void warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  emit("! Warning: ", "\n", format, args);
  va_end(args);
}

void message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  emit("# ", "\n", format, args);
  va_end(args);
}

void print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  emit("", "", format, args);
  va_end(args);
}

void controlBar(int level, int max_level) {
  if (level == -1) {
    print("[");
    return;
  }
  // Below 10, max_level / 10 is 0 and the remainder in the other branch would divide by zero. With
  // max_level 25 the step is 2, so even levels print a dot.
  if (max_level < 10) {
    print(".");
  } else if (level % (max_level / 10) == 0) {
    print(".");
  }
  if (level == max_level - 1) print("]\n");
}

float logAdd(float log_a, float log_b) {
  if (log_b > log_a) {
    const float t = log_a;
    log_a = log_b;
    log_b = t;
  }
  // After the swap d is zero or negative, so exp(d) stays within 0..1. Equal inputs of 0 give
  // log1p(1), about 0.693.
  const float d = log_b - log_a;
  if (static_cast<double>(d) < kMinLogExp) return log_a;
  return log_a + static_cast<float>(std::log1p(std::exp(d)));
}

float logSub(float log_a, float log_b) {
  if (log_b > log_a) {
    error("LogSub: log_a (%f) should be greater than log_b (%f)", log_a, log_b);
    return std::numeric_limits<float>::lowest();
  }
  // Equal inputs would reach log1p(-1), which is minus infinity; the lowest float keeps the result
  // finite.
  if (log_a == log_b) return std::numeric_limits<float>::lowest();
  const float d = log_b - log_a;
  if (static_cast<double>(d) < kMinLogExp) return log_a;
  return log_a + static_cast<float>(std::log1p(-std::exp(d)));
}

}  // namespace Torch
