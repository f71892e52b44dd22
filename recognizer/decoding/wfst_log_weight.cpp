/*
 * Does float arithmetic on costs, where a lower cost is the better weight and infinity is the
 * semiring's zero. Plus, Times and Divide each handle zero before any arithmetic, and Divide
 * reports a zero divisor through fail, which prints and then throws.
 */
#include "recognizer/decoding/wfst_log_weight.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "recognizer/decoding/wfst_error.h"

namespace wfst {

void fail(const std::string& message) {
  std::fputs(message.c_str(), stderr);
  throw WfstError(message);
}

const LogWeight& LogWeight::One() {
  static const LogWeight one(0.0f);
  return one;
}

const LogWeight& LogWeight::Zero() {
  static const LogWeight zero(std::numeric_limits<float>::infinity());
  return zero;
}

LogWeight LogWeight::quantize(float delta) const {
  // Infinity has to survive unchanged, as it is the zero that the other operations compare
  // against.
  if (std::isinf(value_) || std::isnan(value_)) return *this;
  return LogWeight(std::floor(value_ / delta + 0.5f) * delta);
}

std::uint32_t LogWeight::Hash() const {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value_, sizeof bits);
  return bits;
}

float LogExp(float x) { return std::log(std::exp(-x) + 1.0f); }

LogWeight Plus(const LogWeight& a, const LogWeight& b) {
  if (a == LogWeight::Zero()) return b;
  if (b == LogWeight::Zero()) return a;
  const float x = a.Value(), y = b.Value();
  // Starting from the smaller cost keeps LogExp's argument non-negative, so exp cannot overflow.
  // Costs 2 and 2 give 2 - ln 2, about 1.307.
  return x > y ? LogWeight(y - LogExp(x - y)) : LogWeight(x - LogExp(y - x));
}

LogWeight Times(const LogWeight& a, const LogWeight& b) {
  if (a == LogWeight::Zero() || b == LogWeight::Zero()) return LogWeight::Zero();
  return LogWeight(a.Value() + b.Value());
}

LogWeight Divide(const LogWeight& a, const LogWeight& b) {
  if (b == LogWeight::Zero()) fail("LogWeight: divide by zero\n");
  if (a == LogWeight::Zero()) return LogWeight::Zero();
  return LogWeight(a.Value() - b.Value());
}

}  // namespace wfst
