#pragma once

// A weight of the log semiring: a cost in the negative natural-log domain. One is
// 0.0, zero is +infinity; Plus is the log sum, Times the addition.

#include <cstdint>

namespace wfst {

class LogWeight {
 public:
  LogWeight() = default;
  LogWeight(float value) : value_(value) {}  // NOLINT: weights convert from costs

  static const LogWeight& One();
  static const LogWeight& Zero();

  float Value() const { return value_; }
  /// -inf, +inf and NaN stay; any other v becomes floor(v / delta + 0.5) * delta.
  LogWeight quantize(float delta) const;
  /// The float's 32 bits.
  std::uint32_t Hash() const;

 private:
  float value_ = 0.0f;  // cost
};

/// Exact float comparison (NaN is unequal to everything).
inline bool operator==(const LogWeight& a, const LogWeight& b) { return a.Value() == b.Value(); }
inline bool operator!=(const LogWeight& a, const LogWeight& b) { return !(a == b); }

/// log(exp(-x) + 1), in float arithmetic.
float LogExp(float x);
/// -log(exp(-a) + exp(-b)); either zero gives the other.
LogWeight Plus(const LogWeight& a, const LogWeight& b);
/// a + b; zero when either is zero.
LogWeight Times(const LogWeight& a, const LogWeight& b);
/// a - b; zero when a is zero. Throws WfstError "LogWeight: divide by zero" when b is zero.
LogWeight Divide(const LogWeight& a, const LogWeight& b);

}  // namespace wfst
